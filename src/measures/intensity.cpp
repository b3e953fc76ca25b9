#include "intensity.h"

#include <algorithm>
#include <cmath>

namespace {

double TimeAt(const MeasureRecord& r, std::size_t i) {
  return r.times.empty() ? static_cast<double>(i) * r.dt : r.times[i];
}

// The integral of a^2 over an interval of length h, a linear from a0 to a1.
double SquareIntegral(double a0, double a1, double h) { return h * (a0 * a0 + a0 * a1 + a1 * a1) / 3.0; }

// The integral of |a| over an interval of length h, split where a changes sign.
double AbsIntegral(double a0, double a1, double h) {
  if ((a0 >= 0.0) == (a1 >= 0.0) || a0 == 0.0 || a1 == 0.0) return h * (std::fabs(a0) + std::fabs(a1)) / 2.0;
  return h * (a0 * a0 + a1 * a1) / (2.0 * (std::fabs(a0) + std::fabs(a1)));
}

// The Arias factor: pi / (2 g) with a in m/s^2, for a in g.
constexpr double ARIAS_FACTOR = 3.14159265358979323846 * MEASURES_G / 2.0;

}  // namespace

AriasResult AriasOf(const MeasureRecord& r) {
  AriasResult out;
  const std::size_t n = r.acc.size();
  std::vector<double> cumulative(n, 0.0);
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    sum += SquareIntegral(r.acc[i], r.acc[i + 1], TimeAt(r, i + 1) - TimeAt(r, i));
    cumulative[i + 1] = sum;
  }
  out.arias = ARIAS_FACTOR * sum;
  if (sum > 0.0) {
    out.husid.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.husid[i] = cumulative[i] / sum;
  }
  out.cumulative = std::move(cumulative);
  return out;
}

bool HusidTime(const MeasureRecord& r, const AriasResult& arias, double fraction, double& time) {
  if (arias.husid.empty() || !(fraction > 0.0 && fraction <= 1.0)) return false;
  const std::vector<double>& C = arias.cumulative;
  const double target = fraction * C.back();
  // The first interval whose end reaches the target.
  std::size_t k = static_cast<std::size_t>(std::lower_bound(C.begin(), C.end(), target) - C.begin());
  if (k == 0) {
    time = TimeAt(r, 0);
    return true;
  }
  k = std::min(k, C.size() - 1);
  const std::size_t i = k - 1;
  const double t0 = TimeAt(r, i), h = TimeAt(r, i + 1) - t0;
  const double a0 = r.acc[i], s = (r.acc[i + 1] - a0) / h;
  // The cumulative is C[i] + a0^2 tau + a0 s tau^2 + s^2 tau^3 / 3 at t0 + tau, increasing in tau:
  // Newton's method kept inside the bracket, from the chord.
  const double want = target - C[i];
  auto J = [&](double tau) { return tau * (a0 * a0 + tau * (a0 * s + tau * s * s / 3.0)); };
  double lo = 0.0, hi = h, tau = h * want / (C[i + 1] - C[i]);
  for (int it = 0; it < 100; ++it) {
    const double f = J(tau) - want;
    if (f == 0.0) break;
    if (f < 0.0) {
      lo = tau;
    } else {
      hi = tau;
    }
    const double slope = (a0 + s * tau) * (a0 + s * tau);
    double next = slope > 0.0 ? tau - f / slope : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const bool done = std::fabs(next - tau) <= 1e-15 * h || hi - lo <= 1e-15 * h;
    tau = next;
    if (done) break;
  }
  time = t0 + tau;
  return true;
}

bool SignificantDuration(const MeasureRecord& r, const AriasResult& arias, double from, double to, double& seconds) {
  double t0, t1;
  if (!HusidTime(r, arias, from, t0) || !HusidTime(r, arias, to, t1)) return false;
  seconds = t1 - t0;
  return true;
}

bool BracketedDuration(const MeasureRecord& r, double threshold, double& seconds) {
  seconds = 0.0;
  const std::size_t n = r.acc.size();
  std::size_t first = n, last = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::fabs(r.acc[i]) >= threshold) {
      if (first == n) first = i;
      last = i;
    }
  }
  if (first == n) return false;
  // Where |a| rises to the threshold before the first point at or above it, and falls from it after
  // the last.
  double start = TimeAt(r, first), end = TimeAt(r, last);
  if (first > 0) {
    const double b0 = std::fabs(r.acc[first - 1]), b1 = std::fabs(r.acc[first]);
    const double t0 = TimeAt(r, first - 1);
    start = t0 + (start - t0) * (threshold - b0) / (b1 - b0);
  }
  if (last + 1 < n) {
    const double b0 = std::fabs(r.acc[last]), b1 = std::fabs(r.acc[last + 1]);
    const double t1 = TimeAt(r, last + 1);
    end = end + (t1 - end) * (b0 - threshold) / (b0 - b1);
  }
  seconds = end - start;
  return true;
}

double CavOf(const MeasureRecord& r) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 1 < r.acc.size(); ++i) sum += AbsIntegral(r.acc[i], r.acc[i + 1], TimeAt(r, i + 1) - TimeAt(r, i));
  return sum;
}

double StandardizedCavOf(const MeasureRecord& r, double threshold) {
  const std::size_t n = r.acc.size();
  if (n < 2) return 0.0;
  const double start = TimeAt(r, 0);
  double total = 0.0, window = 0.0, peak = std::fabs(r.acc[0]);
  int windows = 1;
  double edge = start + 1.0;  // the end of the current window
  for (std::size_t i = 0; i + 1 < n; ++i) {
    double t0 = TimeAt(r, i), a0 = r.acc[i];
    const double t1 = TimeAt(r, i + 1), a1 = r.acc[i + 1];
    // The interval split at every window edge inside it.
    while (edge < t1) {
      const double ae = a0 + (a1 - a0) * (edge - t0) / (t1 - t0);
      window += AbsIntegral(a0, ae, edge - t0);
      peak = std::max(peak, std::fabs(ae));
      if (peak >= threshold) total += window;
      window = 0.0;
      peak = std::fabs(ae);
      t0 = edge;
      a0 = ae;
      edge = start + ++windows;
    }
    window += AbsIntegral(a0, a1, t1 - t0);
    peak = std::max(peak, std::fabs(a1));
  }
  if (peak >= threshold) total += window;
  return total;
}
