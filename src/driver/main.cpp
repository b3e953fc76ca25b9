#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "fatal.h"
#include "options.h"
#include "run.h"
#include "static_storage.h"
#include "thread_pool.h"
#include "unit.h"

#ifndef KORVAB_VERSION
#define KORVAB_VERSION "unknown"
#endif
#ifndef KORVAB_GUIDE
#define KORVAB_GUIDE "docs/guide.md"
#endif
#ifndef KORVAB_GUIDE_FROM_BINDIR
#define KORVAB_GUIDE_FROM_BINDIR "../share/doc/korvab/guide.md"
#endif
#ifndef KORVAB_GUIDE_SOURCE
#define KORVAB_GUIDE_SOURCE ""
#endif
#ifndef KORVAB_EXAMPLES
#define KORVAB_EXAMPLES "examples"
#endif
#ifndef KORVAB_EXAMPLES_FROM_BINDIR
#define KORVAB_EXAMPLES_FROM_BINDIR "../share/doc/korvab/examples"
#endif
#ifndef KORVAB_EXAMPLES_SOURCE
#define KORVAB_EXAMPLES_SOURCE ""
#endif

namespace {

// A file or folder that comes with the program: beside an installed program first (so that a moved
// installation still finds its own), then where the build installs it, then in the source tree the
// program was built from; the installed place when none is there.
std::string ShippedPath(const char* fromBindir, const char* installed, const char* source) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    if (char* slash = std::strrchr(self, '/')) {
      *slash = '\0';
      const std::string beside = std::string(self) + "/" + fromBindir;
      char path[PATH_MAX];
      if (realpath(beside.c_str(), path)) return path;
    }
  }
  if (access(installed, R_OK) == 0) return installed;
  if (source[0] && access(source, R_OK) == 0) return source;
  return installed;
}

// A word of a shell command: quoted unless it is made of characters no shell treats specially.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                           std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program as a command: the name it was called by, or its own path when that name has a
// directory in it (which a change of directory would make wrong).
std::string ProgramCommand(const char* argv0) {
  if (argv0 && *argv0 && !std::strchr(argv0, '/')) return argv0;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "korvab";
  self[n] = '\0';
  return self;
}

void Usage(const char* argv0) {
  const std::string example =
      ShippedPath(KORVAB_EXAMPLES_FROM_BINDIR, KORVAB_EXAMPLES, KORVAB_EXAMPLES_SOURCE) + "/elcentro";
  std::printf("%s\n", KorvabUsageLine().c_str());
  // The shipped example, run on a copy in the current directory (an installed one may not be writable).
  std::printf("example: cp -R %s . && cd elcentro && %s elcentro.inp elcentro.lst\n", ShellWord(example).c_str(),
              ShellWord(ProgramCommand(argv0)).c_str());
  std::printf(
      "\n"
      "Computes the elastic response spectra (relative displacement, relative and pseudo velocity,\n"
      "absolute and pseudo acceleration) of the strong-motion accelerograms that the input deck DECK\n"
      "describes, and writes the paged report to REPORT. The report and the spectral data files are\n"
      "written beside their names and replace existing files only when the run ends.\n"
      "\n"
      "  DECK      the input deck of 80-column cards; it must exist\n"
      "  REPORT    the report file; it must not be a file the run reads\n"
      "\n"
      "Options, wherever they stand (after a lone -- every argument is a name):\n"
      "%s"
      "A name that is missing or blank is asked for on the console (\"UNIT 5? \", \"UNIT 6? \").\n"
      "CON names the console (standard input for the deck, standard output for the report) and NUL\n"
      "discards the report.\n"
      "\n"
      "Files are looked for in the current directory: FREQ.DAT (the standard periods, unless the deck\n"
      "gives its own) and the data files the deck names. With option W the spectral data files\n"
      "STEM.nnn (nnn: the damping ratio in thousandths) are written there too. When the current\n"
      "directory holds no FREQ.DAT, the one that comes with the program is read (a note on standard\n"
      "error names it): DIR/../share/korvab/FREQ.DAT, or DIR/share/korvab/FREQ.DAT in a build tree,\n"
      "DIR being the directory of the program itself.\n"
      "\n"
      "KORVAB_KERNEL=exact in the environment computes with the reference extended-precision routines\n"
      "only (the results are the same bit for bit; the default kernel, fast, is several times faster);\n"
      "KORVAB_KERNEL=sse2, avx2, ... chooses the fast kernel's instruction set (--version names the kernel\n"
      "in use).\n"
      "\n"
      "Exit status: 0 normal end; 1 the run could not go on (a file that cannot be opened, read or\n"
      "written; the message on standard error says which); 2 an error in the input deck, or a value\n"
      "the program refuses (the report and standard error say which); 128+n stopped by signal n\n"
      "(SIGINT, SIGTERM, SIGHUP: the files the run was replacing are left as they were).\n"
      "\n"
      "A deck from accelerogram files (PEER .AT2, COSMOS, SMC, plain columns): korvab-deck --help\n"
      "\n"
      "User guide (the deck card by card, the report, every message and what to do):\n"
      "  %s\n",
      OptionHelp(KorvabOptions(), 16).c_str(),
      ShippedPath(KORVAB_GUIDE_FROM_BINDIR, KORVAB_GUIDE, KORVAB_GUIDE_SOURCE).c_str());
}

int BadUsage(const std::string& message) {
  std::fprintf(stderr, "korvab: %s\n%s\n", message.c_str(), KorvabUsageLine().c_str());
  return 2;
}

// The kernel KORVAB_KERNEL names (unset or empty: fast); none for a name this processor runs no kernel of.
std::optional<KernelChoice> KernelOfEnvironment() {
  const char* name = std::getenv("KORVAB_KERNEL");
  return name && *name ? KernelNamed(name) : FastKernel();
}

int BadKernel() {
  const std::string what =
      std::string("KORVAB_KERNEL=") + std::getenv("KORVAB_KERNEL") + ": this processor runs " + KernelNames();
  return BadUsage(what);
}

// A benchmark build's figures of the pool (ThreadPool::Busy), as one line in the file that
// KORVAB_BUSY_REPORT names: threads, wall seconds, the workers' and the calling thread's seconds inside jobs.
void WriteBusyTime(const ThreadPool& pool) {
  const char* name = std::getenv("KORVAB_BUSY_REPORT");
  if (!name || !*name) return;
  const ThreadPool::BusyTime t = pool.Busy();
  if (FILE* f = std::fopen(name, "w")) {
    std::fprintf(f, "threads %d wall %.6f workers %.6f caller %.6f\n", pool.Threads(), t.wall, t.workers, t.caller);
    std::fclose(f);
  }
}

}  // namespace

// A run may need more memory than the process may have: a failed allocation, wherever it was asked
// for, ends the run through the fatal stop.
int main(int argc, char** argv) try {
  // Before any thread starts: see PrefaultStaticStorage and GrowStack.
  PrefaultStaticStorage();
  GrowStack();
  // A standard descriptor closed at start would be taken by the first file opened, and the progress
  // lines or a message would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return 1;
  }
  const CommandLine line = ParseCommandLine(argc, argv, std::getenv("KORVAB_THREADS"));
  switch (line.stop) {
    case CommandLine::Stop::Help:
      Usage(argv[0]);
      return 0;
    case CommandLine::Stop::Version: {
      const std::optional<KernelChoice> kernel = KernelOfEnvironment();
      if (!kernel) return BadKernel();
      std::printf("korvab %s\nkernel %s\n", KORVAB_VERSION, KernelName(*kernel));
      return 0;
    }
    case CommandLine::Stop::BadUsage:
      return BadUsage(line.message);
    case CommandLine::Stop::None:
      break;
  }
  const std::optional<KernelChoice> kernel = KernelOfEnvironment();
  if (!kernel) return BadKernel();
  const int threads = line.threads;
  std::vector<const char*> names{argv[0]};
  for (const std::string& name : line.names) names.push_back(name.c_str());
  // The pool lives until the process ends: EndRun exits without joining its workers, idle by then,
  // which the end of the process takes with it (a run's end waits for no thread), so that not even a
  // failed allocation's unwinding destroys it. The end first closes the pool, wherever EndRun is
  // called from, so that no worker is being made as the process ends.
  static ThreadPool& pool = *new ThreadPool(threads ? threads : std::min(AvailableProcessors(), 1024));
  std::atexit([] {
    pool.Close();
    if (ThreadPool::COUNTS_BUSY) WriteBusyTime(pool);
  });
  // The workers start when the first motion that pays for them is read (RunKorvab).
  RunSettings settings;
  if (const char* steps = std::getenv("KORVAB_THREAD_STEPS"); steps && *steps) {
    char* end = nullptr;
    const long long n = std::strtoll(steps, &end, 10);
    if (*end || n < 0) return BadUsage(std::string("KORVAB_THREAD_STEPS wants a whole number of steps, not '") + steps + "'");
    settings.threadSteps = n;
  }
  settings.pool = &pool;
  settings.csv = line.csv.empty() ? nullptr : line.csv.c_str();
  settings.kernel = *kernel;
  // A closed pipe on standard output is a write error like any other, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  HandleStopSignals();
  int status = RunKorvab(static_cast<int>(names.size()), names.data(), settings);
  EndRun(status);
} catch (const std::bad_alloc&) {
  FatalStop("%s", OUT_OF_MEMORY);
}
