/*
 * Walks the record once from rest, offering each point's magnitudes and time to TakePeak.
 */
#include "ground_motion.h"

#include <cmath>

#include "peaks.h"

using precise::TakePeak;

PreciseGroundMotion GroundMotionOf(const PreciseRecord& record) {
  PreciseGroundMotion g;
  const int n = static_cast<int>(record.acc.size());
  // An empty record has no first point to read, so the peaks keep their defaults.
  if (n == 0) return g;
  const bool uniform = record.times.empty();
  auto timeAt = [&](int i) { return uniform ? static_cast<double>(i) * record.dt : record.times[static_cast<std::size_t>(i)]; };
  double v = 0.0, d = 0.0;
  TakePeak(g.pga, std::fabs(record.acc[0]), timeAt(0));
  TakePeak(g.pgv, 0.0, timeAt(0));
  TakePeak(g.pgd, 0.0, timeAt(0));
  for (int i = 0; i + 1 < n; ++i) {
    const double a0 = record.acc[static_cast<std::size_t>(i)], a1 = record.acc[static_cast<std::size_t>(i + 1)];
    const double t1 = timeAt(i + 1), h = uniform ? record.dt : t1 - timeAt(i);
    // Displacement goes first, as it needs the velocity at the interval's start: from rest with h
    // = 1, a0 = 0, a1 = 6, d becomes 1, then v 3.
    d = d + h * v + h * h * (2.0 * a0 + a1) / 6.0;
    v = v + h * (a0 + a1) / 2.0;
    TakePeak(g.pga, std::fabs(a1), t1);
    TakePeak(g.pgv, std::fabs(v), t1);
    TakePeak(g.pgd, std::fabs(d), t1);
  }
  return g;
}
