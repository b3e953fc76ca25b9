#pragma once

#include "motion.h"
#include "period_set.h"
#include "run_options.h"

// For every damping ratio of the run, the response of the prepared motion at every period: the times
// pages and the progress line while it computes, then the spectral table with its maxima, and the
// spectral data file when WRT is "W". IEQ is the motion's number in the deck.
void COMPUTE_SPECTRA(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods);

// True when the period is computed by CMPMAX: a uniform step no longer than a tenth of the period,
// the product DT x 10.0 compared in extended precision.
bool TAKES_CMPMAX(int IEQDT, float PER, float DT);
