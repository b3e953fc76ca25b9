#pragma once

// The run: connects the deck (unit 5) and the report (unit 6), naming them from the first two
// arguments or asking on the console, reads the options and the period set, and processes every
// motion. Returns the exit status: 0 at the normal end, 2 after an input error or a refusal.
// A fatal failure ends the process from inside with status 1.
int RUN_KORVAB(int argc, const char* const* argv);
