#pragma once

#include "motion.h"
#include "period_set.h"
#include "refusal.h"
#include "run_options.h"

// Prepares the motion just read: its time axis, the integration to ground velocity and displacement
// with the peaks and their times, the summary and notes in the report, and the accelerations scaled
// to cm/sec**2. Afterwards NPTS is the number of points used.
void PREPARE_MOTION(Motion& motion, const PeriodSet& periods);

// Refuses a prepared motion the spectra cannot be computed for: a peak ground acceleration of zero
// (the ratio column would divide by it), or a period so short against the longest interval that
// the substep count would not fit a 32-bit integer.
DeckOutcome CHECK_PREPARED_MOTION(const RunOptions& run, const Motion& motion, const PeriodSet& periods);
