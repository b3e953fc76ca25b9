#pragma once

#include "motion.h"
#include "period_set.h"
#include "refusal.h"
#include "run_options.h"
#include "kernel.h"

// For every damping ratio of the run, the response of the prepared motion at every period: the times
// pages and the progress line while it computes, then the spectral table with its maxima, and the
// spectral data file when WRT is "W". IEQ is the motion's number in the deck. A damping ratio whose
// spectral values are not all finite is refused once its periods are computed, before its table.
DeckOutcome COMPUTE_SPECTRA(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods);

// True when the period is computed by CMPMAX: a uniform step no longer than a tenth of the period,
// the product DT x 10.0 compared in extended precision.
bool TAKES_CMPMAX(int IEQDT, float PER, float DT);

// The fast kernel's responses of the prepared motion at every period and damping ratio DAMPS[1..NDAMP],
// kept for COMPUTE_SPECTRA to report; the motion needs at least one step. Counts the kernel's work in
// `counters` when given.
void COMPUTE_RESPONSES_FAST(const float DAMPS[], int NDAMP, const Motion& motion, const PeriodSet& periods,
                            KernelCounters* counters);

// A bound on the oscillator steps of a run (CMPMAX steps, UCMPMX substeps, over every period and
// damping ratio), for harnesses that run the program on arbitrary decks: a valid deck can ask for days
// of computing. With a bound, a motion whose spectra would take the run past it ends the run as a
// fatal failure before they are computed. Zero, the default, sets none; the program never sets one.
// Setting a bound starts the count of the run afresh.
void SET_WORK_LIMIT(double steps);

// The oscillator of period PER and damping ratio DAMP as the assembly hands it to the routines: its
// circular frequencies OMEGA (2 pi / PER, with pi from asin(1.0)), OMEGA2, OMEGA3 and OMEGAD.
OscillatorTask OSCILLATOR_OF(float PER, float DAMP);
