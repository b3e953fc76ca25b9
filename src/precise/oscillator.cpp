/*
 * Steps one oscillator through a record interval by interval and finds its peaks, both at the
 * points and between them. The public functions are thin wrappers over one pass, differing in
 * whether they ask for work counts or the full history. During the pass, intervals that might hide
 * a larger peak between their ends are set aside with their starting state; a final stage then
 * refines them, starting from the peaks at the points.
 */
#include "oscillator.h"

#include <cmath>
#include <vector>

#include "peaks.h"
#include "step_matrix.h"

using namespace precise;

namespace {

// The scalar pass over the record, writing the state at every point into `out` where it is given.
void Respond(const PreciseRecord& record, PreciseOscillator& o, PeakSearchCounts* counts,
             const PreciseHistoryArrays* out) {
  const int n = static_cast<int>(record.acc.size());
  const int total = n + (n > 0 ? record.freeSteps : 0);
  const bool uniform = record.times.empty();
  const Shape k = ShapeOf(o.period, o.zeta);
  o.rd = o.rv = o.aa = o.rdPoints = o.rvPoints = o.aaPoints = Peak{};
  // Without two points there is no interval to step: the peaks stay zero, and a single point gives
  // only the state at rest.
  if (total < 2) {
    if (out && total == 1) {
      out->time[0] = uniform ? 0.0 : record.times[0];
      out->rd[0] = out->rv[0] = out->aa[0] = 0.0;
    }
    return;
  }
  Peak* points[3] = {&o.rdPoints, &o.rvPoints, &o.aaPoints};
  auto accAt = [&](int i) { return i < n ? record.acc[static_cast<std::size_t>(i)] : 0.0; };
  // Past the given times the clock runs on from the last one: with three times ending at 0.5 and
  // dt 0.01, index 3 gives 0.51.
  auto timeAt = [&](int i) {
    if (uniform) return static_cast<double>(i) * record.dt;
    if (i < n) return record.times[static_cast<std::size_t>(i)];
    return record.times[static_cast<std::size_t>(n - 1)] + static_cast<double>(i - n + 1) * record.dt;
  };
  CandidateList candidates;
  double x = 0.0, v = 0.0;
  double lastH = -1.0, invH = 0.0;
  StepMatrix m{};
  for (int q = 0; q < 3; ++q) TakePeak(*points[q], 0.0, timeAt(0));
  if (out) {
    out->time[0] = timeAt(0);
    out->rd[0] = out->rv[0] = out->aa[0] = 0.0;
  }
  long long stepped = 0;
  for (int i = 0; i + 1 < total; ++i) {
    const double t0 = timeAt(i), t1 = timeAt(i + 1);
    const double h = uniform ? record.dt : t1 - t0;
    // The impossible step of -1 forces a matrix on the first interval; later ones rebuild it only
    // when the step changes.
    if (h != lastH) {
      m = uniform && o.matrix ? *o.matrix : StepMatrixOf(k.omega, o.zeta, h);
      lastH = h;
      invH = 1.0 / h;
    }
    const double a0 = accAt(i), a1 = accAt(i + 1);
    const double x1 = std::fma(m.A11, x, std::fma(m.A12, v, std::fma(m.B0X, a0, m.B1X * a1)));
    const double v1 = std::fma(m.A21, x, std::fma(m.A22, v, std::fma(m.B0V, a0, m.B1V * a1)));
    const double slope = (a1 - a0) * invH;
    const Jet j0 = JetOf(k, x, v, a0, slope), j1 = JetOf(k, x1, v1, a1, slope);
    if (out) {
      const std::size_t at = static_cast<std::size_t>(i) + 1;
      out->time[at] = t1;
      out->rd[at] = x1;
      out->rv[at] = v1;
      out->aa[at] = j1.q[AA];
    }
    const bool short_ = k.beta * h < PI;
    for (int q = 0; q < 3; ++q) {
      TakePeak(*points[q], std::fabs(j1.q[q]), t1);
      // A proved bound of |q| over the interval where it may have an interior extremum.
      double bound;
      // Over less than half a period q'' has at most one zero, so equal signs at both ends mean
      // none and q' is monotone. Unless q' then changes sign, the largest |q| is at an end,
      // already taken.
      if (short_ && j0.dd[q] * j1.dd[q] > 0.0) {
        if (!(j0.d[q] * j1.d[q] < 0.0)) continue;
        bound = MonotoneBound(j0.q[q], j0.d[q], j1.q[q], j1.d[q], h);
      } else {
        bound = GeneralBound(k, x, v, a0, slope, h, static_cast<Quantity>(q), j0);
      }
      // An equal bound is kept, since of equal peaks the later one wins.
      if (bound < points[q]->value) continue;
      candidates.Add({i, static_cast<Quantity>(q), bound, x, v, a0, slope, h, t0});
    }
    // Replaced only now, because the bounds and candidates above need the state at the interval's
    // start.
    x = x1;
    v = v1;
    ++stepped;
  }
  FinishPeaks(k, candidates, o, counts, stepped);
}

}  // namespace

void PreciseResponse(const PreciseRecord& record, PreciseOscillator& o) { Respond(record, o, nullptr, nullptr); }

void PreciseResponse(const PreciseRecord& record, PreciseOscillator& o, PeakSearchCounts* counts) {
  Respond(record, o, counts, nullptr);
}

// Must agree with the total in Respond, which writes that many entries to each history array.
long long PreciseHistoryLength(const PreciseRecord& record) {
  const long long n = static_cast<long long>(record.acc.size());
  return n + (n > 0 ? record.freeSteps : 0);
}

void PreciseHistory(const PreciseRecord& record, PreciseOscillator& o, const PreciseHistoryArrays& out) {
  Respond(record, o, nullptr, &out);
}
