/*
 * Ends a run, by a status or by a stop signal, and writes the messages that go with it. Fatal
 * failures pass through FatalStop into EndRun, which closes the units before the outputs are put
 * in place, a step that can change the exit status. A stop signal takes its own path: temporary
 * files are removed and the process ends by that same signal.
 */
#include "fatal.h"

#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "run_files.h"

namespace {

ExitHandler EXIT_HANDLER = nullptr;

void WriteError(const char* text) {
  std::size_t n = std::strlen(text);
  // write may accept only part of the text, so the loop offers the rest; an error or a zero return
  // drops what remains.
  while (n > 0) {
    ssize_t w = write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void WriteMessage(const char* format, va_list args) {
  char line[3 * PATH_MAX];
  int n = std::snprintf(line, sizeof line, "korvab: ");
  // One byte is held back for the newline, so strcat still fits after a message that was cut to
  // the line's size.
  std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n) - 1, format, args);
  std::strcat(line, "\n");
  WriteError(line);
}

void OnStopSignal(int signal) {
  RemoveTemporaryFiles();
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  WriteError("korvab: stopped by ");
  WriteError(name);
  WriteError(": the new report and data files were removed; the files they were to replace are as they were\n");
  // The signal is blocked while its handler runs, so raise alone would leave it pending. Restoring
  // the default action and unblocking it first makes the process end at raise.
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

}  // namespace

void SetExitHandler(ExitHandler handler) { EXIT_HANDLER = handler; }

void EndRun(int status) {
  CloseAllUnits();
  status = PlaceOutputFiles(status);
  if (EXIT_HANDLER) {
    HoldStopSignals(false);
    // If the handler returns, control goes on to std::exit, so EndRun never returns to its caller.
    EXIT_HANDLER(status);
  }
  std::exit(status);
}

void ErrorMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessage(format, args);
  va_end(args);
}

void FatalStop(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteMessage(format, args);
  va_end(args);
  EndRun(1);
}

void DescribeCondition(const Statement& st, char* out, int size, const char* verb) {
  const char* name = st.unit ? st.unit->name : "?";
  const char* v = verb ? verb : "";
  const char* sep = verb ? ": " : "";
  if (st.status == IoStatus::End || (st.line > 0 && st.column <= 0)) {
    std::snprintf(out, size, "%s:%ld: %s%s%s", name, st.line, v, sep, st.message);
  } else if (st.line > 0) {
    std::snprintf(out, size, "%s:%ld:%d: %s%s%s", name, st.line, st.column, v, sep, st.message);
  } else {
    std::snprintf(out, size, "%s: %s%s%s", name, v, sep, st.message);
  }
}

void FatalStatement(const Statement& st) {
  char where[MAXNAME + MAXMESSAGE + 40];
  DescribeCondition(st, where, sizeof where, st.direction == Direction::Read ? "READ" : "WRITE");
  FatalStop("%s", where);
}

void HandleStopSignals() {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // as under nohup
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigfillset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}
