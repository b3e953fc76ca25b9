#pragma once

#include <span>

#include "kernel.h"
#include "motion_prep.h"

// The response of one oscillator through the motion, at every step of the routine that computes its
// spectral values: at every point of a uniform-step motion where CMPMAX takes the period, at every
// substep where UCMPMX does. The values come from the routines' own step formulas, so that the
// largest |value| of each is the routine's RMAX, and the last time it is reached its TMAX.

// The values of the history: the start (the oscillator at rest at the first point) and one per step
// or substep. The motion has at least one step and has passed CheckPreparedMotion for the period.
long long HistoryLength(const PreparedMotion& motion, float PER);

// Fills T, RD, RV and AA[0 .. HistoryLength) for the oscillator t (made by OscillatorOf): the times,
// as the routine computes its TMAX; the relative displacement (cm), the relative velocity (cm/sec)
// and the absolute acceleration (cm/sec**2), with their signs.
void ResponseHistory(const PreparedMotion& motion, const OscillatorTask& t, float T[], float RD[], float RV[],
                     float AA[]);

// RD alone, the same values.
void DisplacementHistory(const PreparedMotion& motion, const OscillatorTask& t, float RD[]);

// RD of two motions of one step or one set of times and one length, for the same oscillator: the
// values of DisplacementHistory for each, computed side by side.
void PairDisplacementHistory(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask& t, float RD1[],
                             float RD2[]);
// The same for count (1 or 2) oscillators at once, of one routine (all of CMPMAX, or all of UCMPMX):
// RD1[o] and RD2[o] hold oscillator o's, each of its own HistoryLength.
void PairDisplacementHistories(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[], int count,
                               float* RD1[], float* RD2[]);

// The same values handed over in blocks as they are computed, so that no whole history is held: for
// oscillator o, Take(o, RD1, RD2) with its next values of each motion (at most BLOCK of them, the
// last block shorter), in order from the first value (at rest).
class DisplacementBlocks {
 public:
  static constexpr int BLOCK = 4096;
  virtual ~DisplacementBlocks() = default;
  virtual void Take(int o, std::span<const float> RD1, std::span<const float> RD2) = 0;
};
void PairDisplacementBlocks(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[], int count,
                            DisplacementBlocks& sink);
