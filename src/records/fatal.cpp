#include "fatal.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "run_files.h"

namespace {

ExitHandler EXIT_HANDLER = nullptr;

// The signals that end a run as SIGTERM does, besides the real-time ones.
constexpr int STOPS[] = {SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                         SIGPROF,   SIGXCPU, SIGIO,  SIGPWR,  SIGSYS,  SIGTRAP, SIGSTKFLT};
// The faults of the program itself, which come while anything may be half done.
constexpr int FAULTS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

constexpr int MAXSIGNAL = 65;
struct sigaction STARTED_WITH[MAXSIGNAL];  // the dispositions a fault restores before it ends the process
int RT_FIRST = 0;                          // SIGRTMIN, read once: the handler cannot ask for it
long RUN_THREAD = 0;                       // the thread that handles the stop signals
alignas(16) char ALTERNATE_STACK[1 << 16]; // a fault of a stack that overflowed is handled here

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

constexpr int MESSAGE = 3 * PATH_MAX + 800;

constexpr char PREFIX[] = "korvab: ";

void FormatMessage(char (&line)[MESSAGE], const char* format, va_list args) {
  int n = std::snprintf(line, sizeof line, "%s", PREFIX);
  std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n) - 1, format, args);
}

// The fatal failure held (HoldFatalStops): its message as FatalStop's line would hold it after the
// prefix, cut where that line would be cut.
bool HOLDING = false;
char HELD[MESSAGE - (sizeof PREFIX - 1) - 1];

void WriteLine(char (&line)[MESSAGE]) {
  std::strcat(line, "\n");
  SendHeldOutput();
  WriteError(line);
}

// "SIGTERM", "SIGRTMIN+3": the signal's name, for the handler.
void WriteSignalName(int signal) {
  static const struct {
    int number;
    const char* name;
  } NAMES[] = {{SIGINT, "SIGINT"},       {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
               {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
               {SIGPROF, "SIGPROF"},     {SIGXCPU, "SIGXCPU"}, {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
               {SIGSYS, "SIGSYS"},       {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"},
               {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},   {SIGSTKFLT, "SIGSTKFLT"}};
  for (const auto& n : NAMES) {
    if (n.number == signal) return WriteError(n.name);
  }
  WriteError("SIGRTMIN");
  const int offset = signal - RT_FIRST;
  if (offset > 0) {
    char digits[4] = {'+', static_cast<char>('0' + offset / 10), static_cast<char>('0' + offset % 10), '\0'};
    if (offset < 10) {
      digits[1] = digits[2];
      digits[2] = '\0';
    }
    WriteError(digits);
  }
}

void EndBySignal(int signal, bool fault, const siginfo_t* info) {
  RemoveTemporaryFiles();
  SendHeldOutputAtStop();
  WriteError("korvab: stopped by ");
  WriteSignalName(signal);
  WriteError(": ");
  if (WriteIncompleteOutputs(2)) {
    WriteError("; the other new files were removed, and the files they were to replace are as they were\n");
  } else {
    WriteError("the new report and data files were removed; the files they were to replace are as they were\n");
  }
  // A fault of the program's own comes again as the handler returns, to the disposition the process
  // started with (a sanitizer's report of it, or the end by default); a signal sent by a process, and
  // every stop signal, ends the process by default.
  const bool sent = info == nullptr || info->si_code <= 0;
  if (fault && !sent) {
    sigaction(signal, &STARTED_WITH[signal], nullptr);
    return;
  }
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void OnStopSignal(int signal, siginfo_t* info, void*) {
  // The run's thread holds the signals while its files change: another thread passes the signal on.
  if (syscall(SYS_gettid) != RUN_THREAD) {
    const int code = errno;  // the thread goes on with what it was doing
    syscall(SYS_tgkill, static_cast<long>(getpid()), RUN_THREAD, static_cast<long>(signal));
    errno = code;
    return;
  }
  EndBySignal(signal, false, info);
}

void OnFault(int signal, siginfo_t* info, void*) { EndBySignal(signal, true, info); }

}  // namespace

void StopSignals(sigset_t* set) {
  sigemptyset(set);
  for (int s : STOPS) sigaddset(set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(set, s);
}

void SetExitHandler(ExitHandler handler) { EXIT_HANDLER = handler; }

void EndRun(int status) {
  CloseAllUnits();
  char cause[200];
  if (!FinishHeldOutput(cause, sizeof cause) && status == 0) {
    // Standard output's held bytes could not be sent: the run fails as at the record that held them.
    char line[MESSAGE];
    std::snprintf(line, sizeof line, "korvab: the console: WRITE: %s", cause);
    WriteLine(line);
    status = 1;
  }
  status = PlaceOutputFiles(status);
  if (EXIT_HANDLER) {
    HoldStopSignals(false);
    EXIT_HANDLER(status);
  }
  std::exit(status);
}

void ErrorMessage(const char* format, ...) {
  char line[MESSAGE];
  va_list args;
  va_start(args, format);
  FormatMessage(line, format, args);
  va_end(args);
  WriteLine(line);
}

void HoldFatalStops(bool hold) { HOLDING = hold; }

const char* HeldFatalMessage() { return HELD; }

void FatalStop(const char* format, ...) {
  va_list args;
  if (HOLDING) {
    HOLDING = false;
    va_start(args, format);
    std::vsnprintf(HELD, sizeof HELD, format, args);
    va_end(args);
    throw HeldFatal{};
  }
  char line[MESSAGE];
  va_start(args, format);
  FormatMessage(line, format, args);
  va_end(args);
  DescribeFailedOutput(line, static_cast<int>(sizeof line) - 1);
  WriteLine(line);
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
  RT_FIRST = SIGRTMIN;
  RUN_THREAD = syscall(SYS_gettid);
  sigset_t stops;
  StopSignals(&stops);
  for (int s = 1; s < MAXSIGNAL && s <= SIGRTMAX; ++s) {
    if (!sigismember(&stops, s)) continue;
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // as under nohup
    struct sigaction action {};
    action.sa_sigaction = OnStopSignal;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
  // A sanitizer's stack is kept; without one, a fault of an overflowing stack still finds room.
  stack_t current {};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t alternate {};
    alternate.ss_sp = ALTERNATE_STACK;
    alternate.ss_size = sizeof ALTERNATE_STACK;
    sigaltstack(&alternate, nullptr);
  }
  for (int s : FAULTS) {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    sigaction(s, &action, &STARTED_WITH[s]);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}
