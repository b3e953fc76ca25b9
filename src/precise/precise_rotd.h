// Orientation-independent spectra (RotD) in double precision. At the angle a the ground acceleration
// is a1(t) cos a + a2(t) sin a; by linearity the oscillator's relative displacement is then
// x(t, a) = x1(t) cos a + x2(t) sin a, from the two components' states of the double-precision step
// (oscillator.h), and between the points it is the closed form of the response to the rotated record
// (linear between its points). The peak over time of |x(t, a)| is that of the continuous response,
// found as the oscillator's own peaks are (peaks.h: proved bounds, then refinement), at each angle
// a_k = k * 180 / angles degrees. At 0 and 90 degrees the inputs of that search are the components'
// own, so the peaks there are the components' continuous rd bit for bit.
//
// The record is streamed twice per oscillator: once for each angle's peak at the points (in blocks
// of points), once for the intervals whose bound reaches an angle's peak so far, each refined as it
// comes. Nothing is kept that grows with the record.
#pragma once

#include <span>

#include "../response/workers.h"

namespace precise {

// Two horizontal components on one time axis: accelerations (cm/s^2) of the same length, at 0, dt,
// 2 dt, ... or at the given times (increasing, one per point); then freeSteps further intervals of
// dt over which both ramp to zero and stay there (free vibration after the record). The points and
// the free steps together number below INT_MAX.
struct RotDPair {
  std::span<const double> acc1, acc2;
  double dt = 0.0;
  std::span<const double> times;  // empty for a uniform step
  int freeSteps = 0;
};

struct RotDRequest {
  std::span<const double> periods;      // s, each > 0
  std::span<const double> damping;      // each 0 <= zeta < 1
  int angles = 180;                     // at least 1
  std::span<const double> percentiles;  // 0 to 100
};

// For every damping ratio K and period J (NDAMP = damping.size(), NPER = periods.size()), in arrays
// of the caller:
//   D[(p * NDAMP + K) * NPER + J]   the percentile p of the angles' continuous peaks (cm), by linear
//                                   interpolation between the sorted peaks (numpy's default rule);
//   angleMin[K * NPER + J], angleMax[K * NPER + J]   the angles (degrees) of the smallest and the
//                                   largest peak, the first on a tie.
// One job per oscillator, on the workers when given; the bits do not depend on them.
void ComputeRotD(const RotDPair& pair, const RotDRequest& request, double D[], double angleMin[], double angleMax[],
                 Workers* workers = nullptr);

// Counts of the work of the continuous peaks over the angles, for the benchmark and the tests.
struct AngleSearchCounts {
  long long intervals = 0;   // intervals stepped (each twice)
  long long screened = 0;    // intervals whose bound over every angle reached the smallest peak
  long long tested = 0;      // (interval, angle) pairs given an angle's own bound
  long long refined = 0;     // of those, refined
};

// One oscillator: continuous[k] and points[k], k < angles, the peaks of |x(t, a_k)| (cm) over the
// continuous response and at the points. plain: with std::fma through the library even where the
// processor fuses in hardware (the same bits; for the tests that compare the two).
void PeaksOverAngles(const RotDPair& pair, double period, double zeta, int angles, std::span<double> continuous,
                     std::span<double> points, AngleSearchCounts* counts = nullptr, bool plain = false);

// The cosine and sine of a_k: exactly (1, 0) at 0 degrees and (0, 1) at 90.
void RotationOf(int k, int angles, double& c, double& s);

// The q-th percentile (0 to 100) of sorted values by linear interpolation between the neighbouring
// values, in numpy's default rule and its order of operations.
double Percentile(std::span<const double> sorted, double q);

}  // namespace precise
