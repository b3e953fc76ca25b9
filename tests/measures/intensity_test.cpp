#include "intensity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

MeasureRecord Of(const std::vector<double>& acc, double dt) {
  MeasureRecord r;
  r.acc = acc;
  r.dt = dt;
  return r;
}

// A sine of amplitude A (g) sampled over whole cycles: the exact rule for the linear interpolation
// gives Ia = pi A^2 T (2 + cos w dt) g / 12 and, with the half period a whole number of steps,
// CAV = (2 A T / pi)(w dt / 2) cot(w dt / 2).
TEST(Intensity, SineOverWholeCycles) {
  const struct {
    double A, f, dt;
    int stepsPerHalf, cycles;
  } cases[] = {{0.3, 2.0, 0.0125, 20, 7}, {0.05, 0.5, 0.02, 50, 3}, {1.2, 10.0, 0.005, 10, 40}};
  for (const auto& c : cases) {
    const int n = 2 * c.stepsPerHalf * c.cycles + 1;
    std::vector<double> acc(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) acc[static_cast<std::size_t>(i)] = c.A * std::sin(2 * PI * c.f * i * c.dt);
    const MeasureRecord r = Of(acc, c.dt);
    const double T = (n - 1) * c.dt, w = 2 * PI * c.f;
    const AriasResult a = AriasOf(r);
    const double ia = PI * c.A * c.A * T * (2 + std::cos(w * c.dt)) * MEASURES_G / 12.0;
    EXPECT_NEAR(a.arias, ia, 1e-12 * ia);
    const double cav = 2 * c.A * T / PI * (w * c.dt / 2) / std::tan(w * c.dt / 2);
    EXPECT_NEAR(CavOf(r), cav, 1e-12 * cav);
    double d595;
    ASSERT_TRUE(SignificantDuration(r, a, 0.05, 0.95, d595));
    EXPECT_NEAR(d595, 0.9 * T, 0.5 / c.f);
    EXPECT_DOUBLE_EQ(a.husid.back(), 1.0);
  }
}

TEST(Intensity, ConstantRecord) {
  const std::vector<double> acc(401, 0.2);
  const MeasureRecord r = Of(acc, 0.01);
  const AriasResult a = AriasOf(r);
  EXPECT_NEAR(a.arias, PI * MEASURES_G / 2 * 0.04 * 4.0, 1e-12);
  double d;
  ASSERT_TRUE(SignificantDuration(r, a, 0.05, 0.95, d));
  EXPECT_NEAR(d, 0.9 * 4.0, 1e-12);
  ASSERT_TRUE(SignificantDuration(r, a, 0.05, 0.75, d));
  EXPECT_NEAR(d, 0.7 * 4.0, 1e-12);
  ASSERT_TRUE(BracketedDuration(r, 0.05, d));
  EXPECT_NEAR(d, 4.0, 1e-12);
  EXPECT_NEAR(CavOf(r), 0.8, 1e-12);
  EXPECT_NEAR(StandardizedCavOf(r), 0.8, 1e-12);
}

TEST(Intensity, RecordOfZerosHasNoDurations) {
  const std::vector<double> acc(100, 0.0);
  const MeasureRecord r = Of(acc, 0.01);
  const AriasResult a = AriasOf(r);
  EXPECT_EQ(a.arias, 0.0);
  EXPECT_TRUE(a.husid.empty());
  double d = -1;
  EXPECT_FALSE(SignificantDuration(r, a, 0.05, 0.95, d));
  EXPECT_FALSE(BracketedDuration(r, 0.05, d));
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(CavOf(r), 0.0);
  EXPECT_EQ(StandardizedCavOf(r), 0.0);
}

// One point of 1 g among zeros: a triangle 2 dt wide.
TEST(Intensity, SinglePulse) {
  std::vector<double> acc(21, 0.0);
  acc[10] = 1.0;
  const MeasureRecord r = Of(acc, 0.02);
  EXPECT_NEAR(AriasOf(r).arias, PI * MEASURES_G / 2 * 2 * 0.02 / 3, 1e-15);
  EXPECT_NEAR(CavOf(r), 0.02, 1e-15);
  double d;
  ASSERT_TRUE(BracketedDuration(r, 0.5, d));
  EXPECT_NEAR(d, 0.02, 1e-15);
  // Half the intensity is reached at the peak.
  double t;
  ASSERT_TRUE(HusidTime(r, AriasOf(r), 0.5, t));
  EXPECT_NEAR(t, 0.2, 1e-15);
}

TEST(Intensity, CavAcrossZeroCrossings) {
  // From -1 to 1 over one step: two triangles of area dt / 4 each.
  const std::vector<double> acc = {-1.0, 1.0};
  EXPECT_NEAR(CavOf(Of(acc, 0.1)), 0.05, 1e-16);
}

// Three 1-second windows at 0.01 g, the second with a spike of 0.1 g at 1.5 s: only the second
// window counts.
TEST(Intensity, StandardizedCavCountsTheWindowsThatReachTheThreshold) {
  std::vector<double> acc(301, 0.01);
  acc[150] = 0.1;
  const MeasureRecord r = Of(acc, 0.01);
  EXPECT_NEAR(StandardizedCavOf(r), 0.01 + 0.09 * 0.02 / 2, 1e-12);
  EXPECT_NEAR(CavOf(r), 0.03 + 0.09 * 0.02 / 2, 1e-12);
  // A window edge inside an interval: at 0.3 s steps the edges fall between the points.
  std::vector<double> coarse(11, 0.05);
  EXPECT_NEAR(StandardizedCavOf(Of(coarse, 0.3)), 0.05 * 3.0, 1e-12);
}

}  // namespace

#include "measures.h"

namespace {

TEST(Measures, NotesOfWhatIsUndefinedOrNotCorrected) {
  const std::vector<double> zeros(500, 0.0);
  MeasureRecord r;
  r.acc = zeros;
  r.dt = 0.01;
  const Measures m = MeasuresOf(r);
  EXPECT_FALSE(m.durationsDefined);
  EXPECT_FALSE(m.tmDefined);
  EXPECT_EQ(m.si, 0.0);
  EXPECT_EQ(m.notes.size(), 4u);  // durations, bracketed, mean period, no baseline correction
  MeasureOptions processed;
  processed.processed = true;
  EXPECT_EQ(MeasuresOf(r, processed).notes.size(), 3u);
}

// A constant acceleration from t = 0: the 5 % oscillator's peak is 2 a / omega^2 less the decay, so
// PSV = omega SD stays below 2 a / omega; the intensities are positive and the PGA is the constant.
TEST(Measures, ConstantRecord) {
  const std::vector<double> acc(1001, 0.1);
  MeasureRecord r;
  r.acc = acc;
  r.dt = 0.01;
  const Measures m = MeasuresOf(r);
  EXPECT_DOUBLE_EQ(m.pgaG, 0.1);
  EXPECT_GT(m.si, 0.0);
  EXPECT_GT(m.asi, 0.0);
  // ASI: PSA of a step load is at most twice the load; over 0.4 s at most 0.08 g s.
  EXPECT_LT(m.asi, 0.08);
  EXPECT_NEAR(m.cav, 1.0, 1e-12);
}

}  // namespace
