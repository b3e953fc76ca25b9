#include "rotd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "history.h"
#include "spectrum.h"

void RotationOf(int k, int angles, double& c, double& s) {
  if (k == 0) {
    c = 1.0;
    s = 0.0;
  } else if (2 * k == angles) {
    c = 0.0;
    s = 1.0;
  } else {
    const double a = static_cast<double>(k) * std::numbers::pi / static_cast<double>(angles);
    c = std::cos(a);
    s = std::sin(a);
  }
}

void PeaksOverAngles(std::span<const float> u1, std::span<const float> u2, int angles, std::span<double> peaks,
                     std::vector<int>& kept) {
  const std::size_t n = std::min(u1.size(), u2.size());
  std::fill(peaks.begin(), peaks.begin() + angles, 0.0);
  if (n == 0 || angles < 1) return;
  // The points farthest out along the axes and the diagonals: their combinations bound every peak
  // from below.
  constexpr int DIRECTIONS = 4;
  std::size_t extreme[DIRECTIONS] = {};
  double best[DIRECTIONS] = {-1.0, -1.0, -1.0, -1.0};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u1[i], y = u2[i];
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
    double c, s;
    RotationOf(k, angles, c, s);
    double p = 0.0;
    for (std::size_t i : extreme) p = std::max(p, std::fabs(u1[i] * c + u2[i] * s));
    bound = std::min(bound, p);
  }
  // A point nearer the origin than the bound has no projection as large as any peak (the margin
  // covers the roundings of its distance and of its projections).
  const double below = bound * (1.0 - 1e-9), below2 = below * below;
  kept.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u1[i], y = u2[i];
    if (x * x + y * y >= below2) kept.push_back(static_cast<int>(i));
  }
  for (int k = 0; k < angles; ++k) {
    double c, s;
    RotationOf(k, angles, c, s);
    double p = 0.0;
    for (int i : kept) p = std::max(p, std::fabs(u1[i] * c + u2[i] * s));
    peaks[k] = p;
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

void ComputeRotD(const PreparedMotion& m1, const PreparedMotion& m2, const RotDRequest& request, double D[],
                 double angleMin[], double angleMax[], Workers* workers) {
  const int NPER = request.NPER, angles = request.angles;
  const std::size_t oscillators = static_cast<std::size_t>(request.NDAMP) * static_cast<std::size_t>(NPER);
  auto job = [&](int i) {
    const int K = i / NPER, J = i % NPER;
    const OscillatorTask t = OscillatorOf(request.PER[J], request.DAMPS[K]);
    const std::size_t n = static_cast<std::size_t>(HistoryLength(m1, t.PER));
    std::vector<float> u1(n), u2(n);
    PairDisplacementHistory(m1, m2, t, u1.data(), u2.data());
    std::vector<double> peaks(static_cast<std::size_t>(angles));
    std::vector<int> kept;
    PeaksOverAngles(u1, u2, angles, peaks, kept);
    const auto low = std::min_element(peaks.begin(), peaks.end());
    const auto high = std::max_element(peaks.begin(), peaks.end());
    angleMin[i] = static_cast<double>(low - peaks.begin()) * 180.0 / angles;
    angleMax[i] = static_cast<double>(high - peaks.begin()) * 180.0 / angles;
    std::sort(peaks.begin(), peaks.end());
    for (int p = 0; p < request.count; ++p) {
      D[static_cast<std::size_t>(p) * oscillators + static_cast<std::size_t>(i)] = Percentile(peaks, request.percentiles[p]);
    }
  };
  const int count = static_cast<int>(oscillators);
  if (workers && count > 1) {
    workers->ForEach(count, RefOf(job));
  } else {
    for (int i = 0; i < count; ++i) job(i);
  }
}
