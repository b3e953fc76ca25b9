#include "precise_rotd.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "angle_steps.h"
#include "oscillator.h"
#include "peaks.h"

namespace precise {

AnglePass PlainAnglePass() { return {PointsOf, ScreenOf}; }

void RotationOf(int k, int angles, double& c, double& s) {
  if (k == 0) {
    c = 1.0;
    s = 0.0;
  } else if (2 * k == angles) {
    c = 0.0;
    s = 1.0;
  } else {
    const double a = static_cast<double>(k) * PI / static_cast<double>(angles);
    c = std::cos(a);
    s = std::sin(a);
  }
}

double Percentile(std::span<const double> sorted, double q) {
  const double n = static_cast<double>(sorted.size());
  const double quantile = q / 100.0;
  // numpy: n * q + (alpha + q * (1 - alpha - beta)) - 1 with alpha = beta = 1.
  const double virtualIndex = n * quantile + (1.0 + quantile * (1.0 - 1.0 - 1.0)) - 1.0;
  const double previous = std::floor(virtualIndex);
  const double gamma = virtualIndex - previous;
  const auto last = static_cast<double>(sorted.size() - 1);
  const auto at = [&](double index) { return sorted[static_cast<std::size_t>(std::clamp(index, 0.0, last))]; };
  const double a = at(previous), b = at(previous + 1.0);
  const double difference = b - a;
  return gamma >= 0.5 ? b - difference * (1.0 - gamma) : a + difference * gamma;
}

namespace {

// Points of the two components' displacements taken at a time.
constexpr std::size_t BLOCK = 4096;

struct Angles {
  std::vector<double> c, s;
  explicit Angles(int angles) : c(static_cast<std::size_t>(angles)), s(static_cast<std::size_t>(angles)) {
    for (int k = 0; k < angles; ++k) RotationOf(k, angles, c[static_cast<std::size_t>(k)], s[static_cast<std::size_t>(k)]);
  }
  int size() const { return static_cast<int>(c.size()); }
};

// peaks[k] becomes the largest of itself and |x1 c_k + x2 s_k| over the points given: the points
// nearer the origin than the smallest peak are skipped (none can reach a peak), and at each angle the
// rest are taken farthest first until one is nearer than that angle's peak so far.
void AddPointPeaks(std::span<const double> x1, std::span<const double> x2, const Angles& a, std::span<double> peaks,
                   std::vector<int>& kept) {
  const std::size_t n = x1.size();
  const int angles = a.size();
  if (n == 0) return;
  // The farthest points along the axes and the diagonals raise every peak first, for a lower bound.
  constexpr int DIRECTIONS = 4;
  std::size_t extreme[DIRECTIONS] = {};
  double best[DIRECTIONS] = {-1.0, -1.0, -1.0, -1.0};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = x1[i], y = x2[i];
    const double along[DIRECTIONS] = {std::fabs(x), std::fabs(y), std::fabs(x + y), std::fabs(x - y)};
    for (int d = 0; d < DIRECTIONS; ++d) {
      if (along[d] > best[d]) {
        best[d] = along[d];
        extreme[d] = i;
      }
    }
  }
  double bound = INFINITY;
  for (int k = 0; k < angles; ++k) {
    const std::size_t K = static_cast<std::size_t>(k);
    double p = peaks[K];
    for (std::size_t i : extreme) p = std::max(p, std::fabs(x1[i] * a.c[K] + x2[i] * a.s[K]));
    peaks[K] = p;
    bound = std::min(bound, p);
  }
  // The margins cover the roundings of a point's distance and of its projections.
  const double below = bound * (1.0 - 1e-9), below2 = below * below;
  auto radius2 = [&](int i) {
    const double x = x1[static_cast<std::size_t>(i)], y = x2[static_cast<std::size_t>(i)];
    return x * x + y * y;
  };
  kept.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const double r2 = radius2(static_cast<int>(i));
    // A point at the origin (r2 == 0 exactly) projects to zero, below or at every peak.
    if (r2 >= below2 && r2 > 0.0) kept.push_back(static_cast<int>(i));
  }
  auto farther = [&](int p, int q) { return radius2(p) > radius2(q) || (radius2(p) == radius2(q) && p < q); };
  constexpr std::size_t FIRST = 256;
  const std::size_t first = std::min(FIRST, kept.size());
  if (first < kept.size()) std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end(), farther);
  std::sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(first), farther);
  for (int k = 0; k < angles; ++k) {
    const std::size_t K = static_cast<std::size_t>(k);
    const double c = a.c[K], s = a.s[K];
    double p = peaks[K];
    bool settled = false;
    for (std::size_t j = 0; j < first && !settled; ++j) {
      const int i = kept[j];
      if (radius2(i) * (1.0 + 1e-8) < p * p) {
        settled = true;
      } else {
        p = std::max(p, std::fabs(x1[static_cast<std::size_t>(i)] * c + x2[static_cast<std::size_t>(i)] * s));
      }
    }
    if (!settled && first < kept.size() && !(radius2(kept[first - 1]) * (1.0 + 1e-8) < p * p)) {
      for (std::size_t j = first; j < kept.size(); ++j) {
        const int i = kept[j];
        p = std::max(p, std::fabs(x1[static_cast<std::size_t>(i)] * c + x2[static_cast<std::size_t>(i)] * s));
      }
    }
    peaks[K] = p;
  }
}

// The plain passes, or those with the processor's fused multiply-add: the same bits.
const AnglePass& PassOfThisProcessor() {
  static const AnglePass pass =
      __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma") ? FusedAnglePass() : PlainAnglePass();
  return pass;
}

void AnglePeaks(const RotDPair& pair, double period, double zeta, const Angles& a, std::span<double> continuous,
                std::span<double> points, AngleSearchCounts* counts, const AnglePass& pass) {
  const int angles = a.size();
  const std::size_t A = static_cast<std::size_t>(angles);
  std::fill(points.begin(), points.begin() + angles, 0.0);
  std::fill(continuous.begin(), continuous.begin() + angles, 0.0);
  AnglePassRecord r;
  r.acc1 = pair.acc1.data();
  r.acc2 = pair.acc2.data();
  r.n = static_cast<int>(pair.acc1.size());
  r.total = r.n + (r.n > 0 ? pair.freeSteps : 0);
  r.dt = pair.dt;
  r.times = pair.times.empty() ? nullptr : pair.times.data();
  r.k = ShapeOf(period, zeta);
  r.omega = r.k.omega;
  r.zeta = zeta;
  if (r.total < 2) return;

  // The peaks at the points, block by block (the first point, at rest, is zero at every angle).
  {
    std::vector<double> u1(BLOCK), u2(BLOCK);
    std::vector<int> kept;
    AnglePassState st;
    while (st.next + 1 < r.total) {
      const int count = static_cast<int>(std::min<long long>(static_cast<long long>(BLOCK), r.total - 1 - st.next));
      pass.points(r, st, count, u1.data(), u2.data());
      const std::size_t n = static_cast<std::size_t>(count);
      AddPointPeaks(std::span(u1).first(n), std::span(u2).first(n), a, points, kept);
    }
  }

  // The angles by their peaks at the points, smallest first: an interval whose bound over every
  // angle is below an angle's peak leaves that angle and every one after it.
  std::vector<int> order(A);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
    return points[static_cast<std::size_t>(p)] < points[static_cast<std::size_t>(q)];
  });
  std::vector<double> sortedPeaks(A);
  for (std::size_t j = 0; j < A; ++j) sortedPeaks[j] = points[static_cast<std::size_t>(order[j])];
  std::copy(points.begin(), points.begin() + angles, continuous.begin());
  const AngleTables tables{a.c.data(), a.s.data(), order.data(), sortedPeaks.data(), continuous.data(), angles};

  // Each angle's continuous peak: its peak at the points, raised by the intervals whose peak between
  // the points could exceed it.
  AngleTally tally;
  AnglePassState st;
  pass.screen(r, st, tables, tally);
  if (counts) {
    counts->intervals += r.total - 1;
    counts->screened += tally.screened;
    counts->tested += tally.tested;
    counts->refined += tally.refined;
  }
}

}  // namespace

void PeaksOverAngles(const RotDPair& pair, double period, double zeta, int angles, std::span<double> continuous,
                     std::span<double> points, AngleSearchCounts* counts, bool plain) {
  if (angles < 1) return;
  const Angles a(angles);
  static const AnglePass plainPass = PlainAnglePass();
  AnglePeaks(pair, period, zeta, a, continuous, points, counts, plain ? plainPass : PassOfThisProcessor());
}

void ComputeRotD(const RotDPair& pair, const RotDRequest& request, double D[], double angleMin[], double angleMax[],
                 Workers* workers) {
  const int NPER = static_cast<int>(request.periods.size()), NDAMP = static_cast<int>(request.damping.size());
  const int angles = request.angles;
  if (NPER < 1 || NDAMP < 1 || angles < 1) return;
  const std::size_t oscillators = static_cast<std::size_t>(NDAMP) * static_cast<std::size_t>(NPER);
  const Angles a(angles);
  auto job = [&](int i) {
    const std::size_t I = static_cast<std::size_t>(i);
    const double period = request.periods[I % static_cast<std::size_t>(NPER)];
    const double zeta = request.damping[I / static_cast<std::size_t>(NPER)];
    std::vector<double> peaks(static_cast<std::size_t>(angles)), points(static_cast<std::size_t>(angles));
    AnglePeaks(pair, period, zeta, a, peaks, points, nullptr, PassOfThisProcessor());
    const auto low = std::min_element(peaks.begin(), peaks.end());
    const auto high = std::max_element(peaks.begin(), peaks.end());
    angleMin[I] = static_cast<double>(low - peaks.begin()) * 180.0 / angles;
    angleMax[I] = static_cast<double>(high - peaks.begin()) * 180.0 / angles;
    std::sort(peaks.begin(), peaks.end());
    for (std::size_t p = 0; p < request.percentiles.size(); ++p) {
      D[p * oscillators + I] = Percentile(peaks, request.percentiles[p]);
    }
  };
  const int count = static_cast<int>(oscillators);
  if (workers && count > 1) {
    workers->ForEach(count, RefOf(job));
  } else {
    for (int i = 0; i < count; ++i) job(i);
  }
}

}  // namespace precise
