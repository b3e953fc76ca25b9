// The peaks of the double-precision oscillator between its points: the closed form of the response
// over an interval, the bounds that decide which intervals are refined, and the refinement. Shared by
// the scalar pass and the lane kernels, so that both take the same peaks.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "oscillator.h"

namespace precise {

inline constexpr double PI = 3.14159265358979323846;

// A running peak: a value greater than or equal to the one held, and its time, replace it (of equal
// peaks the later is taken).
[[gnu::always_inline]] inline void TakePeak(Peak& p, double value, double time) {
  if (value >= p.value) {
    p.value = value;
    p.time = time;
  }
}

// The oscillator's constants for the peaks: omega^2, zeta omega, the damped frequency.
struct Shape {
  double omega, omega2, alpha, beta;
  double invOmega2, invBeta;
};

Shape ShapeOf(double period, double zeta);

// The three quantities whose peaks are taken: x, x' and the absolute acceleration A = -(2 zeta omega x'
// + omega^2 x) = x'' + a.
enum Quantity { RD = 0, RV = 1, AA = 2 };

// The values of each quantity q, of q' and of q'' at a point, from the state (x, v), the ground
// acceleration a there and the slope of the load over the interval.
struct Jet {
  double q[3], d[3], dd[3];
};

[[gnu::always_inline]] inline Jet JetOf(const Shape& k, double x, double v, double a, double slope) {
  const double twoAlpha = 2.0 * k.alpha;
  const double xdd = -std::fma(twoAlpha, v, std::fma(k.omega2, x, a));
  const double x3 = -std::fma(twoAlpha, xdd, std::fma(k.omega2, v, slope));
  const double x4 = -std::fma(twoAlpha, x3, k.omega2 * xdd);
  Jet j;
  j.q[RD] = x;
  j.d[RD] = v;
  j.dd[RD] = xdd;
  j.q[RV] = v;
  j.d[RV] = xdd;
  j.dd[RV] = x3;
  j.q[AA] = xdd + a;
  j.d[AA] = x3 + slope;
  j.dd[AA] = x4;
  return j;
}

// Rounding margin on every bound.
inline constexpr double BOUND_MARGIN = 1.0 + 1e-12;

// Where q' is monotone over the interval (q'' keeps its sign and the interval is shorter than pi /
// beta): an interior extremum only where q' changes sign, at some t, and then |q(t)| <= |q(0)| + t
// |q'(0)| and |q(t)| <= |q(h)| + (h - t) |q'(h)|, whose smaller is largest where the two meet.
[[gnu::always_inline]] inline double MonotoneBound(double q0, double d0, double q1, double d1, double h) {
  d0 = std::fabs(d0);
  d1 = std::fabs(d1);
  return (std::fabs(q0) * d1 + std::fabs(q1) * d0 + d0 * d1 * h) / (d0 + d1) * BOUND_MARGIN;
}

// Elsewhere: the smaller of Taylor's bound from the start (|q''| is at most its sinusoid's amplitude)
// and the sinusoid's amplitude plus the largest of the linear part.
double GeneralBound(const Shape& k, double x0, double v0, double a0, double slope, double h, Quantity q,
                    const Jet& j0);

// An interval kept for refinement.
struct Candidate {
  int interval;
  Quantity q;
  double bound;
  double x0, v0, a0, slope, h, t0;
};

// The candidates of one oscillator. Its members are out of line, so that the lane kernels, which are
// built for instruction sets of their own, instantiate no library code that the rest would share.
class CandidateList {
 public:
  CandidateList();
  ~CandidateList();
  CandidateList(const CandidateList&) = delete;
  CandidateList& operator=(const CandidateList&) = delete;
  void Add(const Candidate& c);
  const std::vector<Candidate>& Items() const { return items_; }

 private:
  std::vector<Candidate> items_;
};

// A candidate refined alone: the largest |q| at an interior zero of q' over its interval and where
// it is (from the interval's start), as FinishPeaks takes it; false where q' has no zero there.
bool RefineCandidate(const Shape& k, const Candidate& c, double& value, double& at);
// Storage that a lane kernel reuses from batch to batch, out of line for the same reason.
class LaneScratch {
 public:
  LaneScratch();
  ~LaneScratch();
  LaneScratch(const LaneScratch&) = delete;
  LaneScratch& operator=(const LaneScratch&) = delete;
  // At least count doubles, aligned to 64 bytes, not initialised (what it held before is lost): a
  // batch of a call of one record reuses the storage, and a new one is not written over in advance.
  double* Doubles(std::size_t count);

 private:
  std::unique_ptr<double[]> items_;
  std::size_t size_ = 0;
};

// The continuous peaks from the peaks at the points and the candidates: those whose bound is below
// the final peak at the points are dropped, the others refined in order.
void FinishPeaks(const Shape& k, const CandidateList& candidates, PreciseOscillator& o, PeakSearchCounts* counts,
                 long long stepped);

}  // namespace precise
