#pragma once

// The run: connects the deck (unit 5) and the report (unit 6), naming them from the first two
// arguments or asking on the console, reads the options and the period set, and processes every
// motion. Returns the exit status: 0 at the normal end, 2 after an input error or a refusal.
// A fatal failure ends the process from inside with status 1.
// With a pool of more than one thread (the caller's, made and started once for the run), its workers compute the
// motions' oscillators; every byte the run writes is the same. With a work limit (harnesses that run the program on arbitrary decks: a valid deck can ask for days
// of computing), a motion whose spectra would take the run past that many oscillator steps ends the
// run as a fatal failure before they are computed. The program sets none.
#include "kernel.h"

class ThreadPool;
struct RunSettings {
  ThreadPool* pool = nullptr;  // the threads that compute a motion's oscillators; none: the run's own
  double workLimit = 0.0;      // oscillator steps the run may take; 0: no bound
  const char* csv = nullptr;   // the CSV table of every spectral value (--csv); none: not written
  KernelChoice kernel = FastKernel();  // the routines that compute the oscillators (KORVAB_KERNEL)
  // The oscillator steps from which a motion is computed on the pool's threads (KORVAB_THREAD_STEPS);
  // -1: where the threads pay, by the cost model of run.cpp.
  long long threadSteps = -1;
};
int RunKorvab(int argc, const char* const* argv, const RunSettings& settings = {});
