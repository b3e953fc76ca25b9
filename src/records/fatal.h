#pragma once

#include "statement.h"

// The one way a run ends on a fatal failure: one line on standard error, every unit closed so that
// nothing written is lost, exit status 1.
[[noreturn]] void FatalStop(const char* format, ...) __attribute__((format(printf, 1, 2)));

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

// SIGINT, SIGTERM and SIGHUP (unless ignored when the program started) remove the run's temporary
// files, say so on standard error and end the process by the same signal; SIGXFSZ is ignored, so
// that a write beyond a file size limit fails like any other.
void HandleStopSignals();
