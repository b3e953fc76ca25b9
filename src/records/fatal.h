#pragma once

#include <csignal>

#include "statement.h"

// The one way a run ends on a fatal failure: one line on standard error (when the failure is an
// output's own write, with what that leaves: the earlier file kept, or the file incomplete), every
// unit closed so that nothing written is lost, exit status 1.
[[noreturn]] void FatalStop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fatal failure held instead of ending the run: while HoldFatalStops(true) is in force, FatalStop
// keeps its message (HeldFatalMessage) and throws HeldFatal, and the hold ends. For a run that reads
// ahead of the output it has yet to write: it raises the failure later, where the failure comes in the
// run's order, with FatalStop("%s", HeldFatalMessage()). Only the run's thread calls these.
struct HeldFatal {};
void HoldFatalStops(bool hold);
const char* HeldFatalMessage();

// The fatal end of a failed statement: its message names the statement, the unit's file, the line
// and column, and the fault.
[[noreturn]] void FatalStatement(const Statement& st);

// "deck.inp:5:1: bad character 'O' in I5 field": where a statement failed and why; with a verb,
// "deck.inp:5:1: READ: bad character ...".
void DescribeCondition(const Statement& st, char* out, int size, const char* verb = nullptr);

// One line "korvab: ..." on standard error.
void ErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process with `status` after closing every unit and putting the run's outputs in place (a
// failure to do so makes the status 1). Tests and the fuzzing harness may replace the exit with a
// handler of their own.
using ExitHandler = void (*)(int status);
void SetExitHandler(ExitHandler handler);
[[noreturn]] void EndRun(int status);

// The stop signals: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGIO, SIGPWR, SIGSYS, SIGTRAP, SIGSTKFLT and the real-time signals a program may catch.
// Each ends the run as soon as the run's files are not being changed (HoldStopSignals).
void StopSignals(sigset_t* set);

// The stop signals (unless ignored when the program started) remove the run's temporary files, say
// so on standard error (naming the outputs written in place, which they leave incomplete) and end
// the process by the same signal; one that reaches another thread is passed to the thread that
// called this. A synchronous fault (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) cannot wait: it removes
// the temporary files the table holds at that moment and ends the process as it would have. SIGXFSZ
// is ignored, so that a write beyond a file size limit fails like any other.
void HandleStopSignals();
