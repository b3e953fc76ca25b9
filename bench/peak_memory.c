/* Runs a command and writes its peak resident memory, for bench/spectra_bench.py:
 *
 *   peak_memory FILE COMMAND [ARGUMENT ...]
 *
 * FILE receives the peak resident set in KiB (ru_maxrss of wait4: of the command, or of the largest
 * of the processes it waited for). The command is started from this small process, not from the
 * Python interpreter, whose pages a process started from it would count as its own. The exit
 * status is the command's (128 + n after signal n), or 127 when it cannot be started. */
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak_memory FILE COMMAND [ARGUMENT ...]\n");
    return 2;
  }
  pid_t pid;
  if (posix_spawnp(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) {
    perror(argv[2]);
    return 127;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("wait4");
    return 127;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0) {
    perror(argv[1]);
    return 127;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
