// Intensity and duration measures of a ground acceleration, each exact for an acceleration linear
// between its points, with g = 9.81 m/s^2.
#pragma once

#include <span>
#include <vector>

// A record for the measures: accelerations in g at times 0, dt, 2 dt, ..., or at the given times.
struct MeasureRecord {
  std::span<const double> acc;
  double dt = 0.0;
  std::span<const double> times;  // empty for a uniform step
};

inline constexpr double MEASURES_G = 9.81;  // m/s^2 per g

// Arias intensity, pi / (2 g) times the integral of a^2 (m/s), and the Husid curve: at each point, the
// intensity up to it over the whole (empty for a record of zeros, whose curve is undefined).
struct AriasResult {
  double arias = 0.0;
  std::vector<double> husid;
  std::vector<double> cumulative;  // the integral of a^2 up to each point (g^2 s)
};
AriasResult AriasOf(const MeasureRecord& r);

// The time (s) at which the Husid curve reaches a fraction in (0, 1], found inside its interval on the
// exact cubic cumulative; false for a record of zeros.
bool HusidTime(const MeasureRecord& r, const AriasResult& arias, double fraction, double& time);

// The significant duration between two fractions of the Arias intensity (s); false where undefined.
bool SignificantDuration(const MeasureRecord& r, const AriasResult& arias, double from, double to, double& seconds);

// The bracketed duration: from the first to the last crossing of the threshold (g) by the linear
// interpolation of |a|; 0 and false where it never reaches the threshold.
bool BracketedDuration(const MeasureRecord& r, double threshold, double& seconds);

// The cumulative absolute velocity, the integral of |a| split at the zero crossings (g s).
double CavOf(const MeasureRecord& r);

// The standardised CAV: the CAV of the 1-second windows from the first point (not overlapping; the
// last, partial one counts) whose peak |a| reaches the threshold (0.025 g), summed (g s).
double StandardizedCavOf(const MeasureRecord& r, double threshold = 0.025);
