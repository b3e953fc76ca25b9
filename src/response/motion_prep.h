#pragma once

#include "motion.h"
#include "period_set.h"
#include "refusal.h"
#include "run_options.h"

// A motion made ready for the response computation. The motion as read stays as it was: the
// accelerations in cm/sec**2 and the time axis live in storage of the caller's.
struct PreparedMotion {
  int NPTS = 0;                // points in the accelerogram, as read
  int NUSED = 0;               // points used in the response computation
  int IEQDT = 1;               // 1: uniform step; 0: time-value pairs
  float DT = 0.0f;             // the step; for a variable-step motion the last interval used
  float FACTOR = 1.0f;         // normalisation factor
  const float* ACC = nullptr;  // ACC[1..NPTS], cm/sec**2
  const float* TIM = nullptr;  // TIM[1..NPTS], seconds

  // Ground-motion summary.
  float PGD = 0.0f, TPGD = 0.0f;  // peak displacement (cm) and its time
  float PGV = 0.0f, TPGV = 0.0f;  // peak velocity (cm/sec)
  float PGA = 0.0f, TPGA = 0.0f;  // peak acceleration (cm/sec**2)
  float PGAG = 0.0f;              // peak acceleration in g
  float PERLIM = 0.0f;            // shortest reliable period, 2 DT
  bool warning = false;           // the period set reaches below PERLIM
};

// A motion's values wherever they are kept, of any length: the deck's Motion or a caller's arrays.
struct MotionValues {
  int NPTS = 0;
  int NUSED = 0;
  int IEQDT = 1;
  float DT = 0.0f;
  float FACTOR = 1.0f;
  const float* ACC = nullptr;  // ACC[1..NPTS]: in g, or in cm/sec**2 with `scaled`
  const float* TIM = nullptr;  // TIM[1..NPTS] of a variable-step motion
  // The accelerations are already in cm/sec**2 (times FACTOR, without 981.0): the ground velocity
  // and displacement are integrated from them in cm/sec and cm, and PGAG is PGA / 981.0. No deck
  // gives such a motion.
  bool scaled = false;
};

// Prepares a motion: its time axis (for a uniform step written into TIMES[1..NPTS]; a variable-step
// motion uses its own times), the integration to ground velocity and displacement with the peaks and
// their times, and the accelerations scaled to cm/sec**2 into ACCCM[1..NPTS]. `warning` is left
// false: it depends on the period set.
PreparedMotion PrepareValues(const MotionValues& values, float ACCCM[], float TIMES[]);

// The same for the motion as read, with the warning of the period set.
PreparedMotion PrepareMotion(const Motion& motion, const PeriodSet& periods, float ACCCM[], float TIMES[]);

// Refuses a prepared motion the spectra cannot be computed for: accelerations or peaks that are not
// finite; with spectra to compute, a peak ground acceleration of zero (the ratio column would divide
// by it), or a period so short against the longest interval that the substep count would not fit a
// 32-bit integer.
DeckOutcome CheckPreparedMotion(const RunOptions& run, const PreparedMotion& motion, const PeriodSet& periods);
// The same for NDAMP damping ratios and any number of periods PER[1..NPER].
// withRatio false: a motion at rest (PGAG zero) passes, for callers that divide nothing by its peak.
DeckOutcome CheckPreparedMotion(const PreparedMotion& motion, const float PER[], int NPER, int NDAMP,
                                bool withRatio = true);
