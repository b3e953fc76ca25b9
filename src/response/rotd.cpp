#include "rotd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
  // The points farthest out in eight directions: their combinations bound every peak from below.
  constexpr int DIRECTIONS = 8;
  double dc[DIRECTIONS], ds[DIRECTIONS];
  for (int d = 0; d < DIRECTIONS; ++d) RotationOf(d, DIRECTIONS, dc[d], ds[d]);
  std::size_t extreme[DIRECTIONS] = {};
  double best[DIRECTIONS];
  std::fill(best, best + DIRECTIONS, -1.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u1[i], y = u2[i];
    for (int d = 0; d < DIRECTIONS; ++d) {
      const double along = std::fabs(x * dc[d] + y * ds[d]);
      if (along > best[d]) {
        best[d] = along;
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
  const double below = bound * (1.0 - 1e-9);
  kept.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u1[i], y = u2[i];
    if (std::sqrt(x * x + y * y) >= below) kept.push_back(static_cast<int>(i));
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
