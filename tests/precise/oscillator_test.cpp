#include "oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ground_motion.h"
#include "step_matrix.h"

namespace {

constexpr double PI = 3.14159265358979323846;

PreciseOscillator Respond(const std::vector<double>& acc, double dt, double period, double zeta, int freeSteps = 0) {
  PreciseOscillator o;
  o.period = period;
  o.zeta = zeta;
  PreciseRecord r;
  r.acc = acc;
  r.dt = dt;
  r.freeSteps = freeSteps;
  PreciseResponse(r, o);
  return o;
}

// The response to a constant ground acceleration a0 from rest at t = 0.
struct StepResponse {
  double omega, alpha, beta, a0;
  double x(double t) const {
    return -(a0 / (omega * omega)) * (1.0 - std::exp(-alpha * t) * (std::cos(beta * t) + alpha / beta * std::sin(beta * t)));
  }
  double v(double t) const { return -(a0 / beta) * std::exp(-alpha * t) * std::sin(beta * t); }
  double aa(double t) const { return -(2.0 * alpha * v(t) + omega * omega * x(t)); }
};

StepResponse StepOf(double period, double zeta, double a0) {
  const double omega = OmegaOf(period);
  return {omega, zeta * omega, omega * std::sqrt(1.0 - zeta * zeta), a0};
}

TEST(PreciseOscillator, ConstantLoadAtThePointsAndItsFirstOvershootBetweenThem) {
  // Periods and steps such that the first overshoot at pi / beta falls between two points, and
  // steps longer than half the damped period, whose intervals hold two extrema.
  const struct {
    double period, zeta, dt;
  } cases[] = {{1.0, 0.05, 0.013}, {0.37, 0.2, 0.011}, {2.5, 0.02, 0.07}, {0.01, 0.05, 0.0123}, {0.05, 0.1, 0.031}};
  for (const auto& c : cases) {
    const double a0 = 98.1;
    const int n = static_cast<int>(3.0 * c.period / c.dt) + 3;
    const std::vector<double> acc(static_cast<std::size_t>(n), a0);
    const PreciseOscillator o = Respond(acc, c.dt, c.period, c.zeta);
    const StepResponse s = StepOf(c.period, c.zeta, a0);
    const double peak = a0 / (s.omega * s.omega) * (1.0 + std::exp(-s.alpha * PI / s.beta));
    SCOPED_TRACE(testing::Message() << "T " << c.period << " zeta " << c.zeta << " dt " << c.dt);
    EXPECT_NEAR(o.rd.value, peak, 1e-12 * peak);
    EXPECT_NEAR(o.rd.time, PI / s.beta, 1e-7 * c.period);
    EXPECT_GE(o.rd.value, o.rdPoints.value);
    // The velocity's peak is at the first zero of x'': tan(beta t) = beta / alpha.
    const double tv = std::atan2(s.beta, s.alpha) / s.beta;
    EXPECT_NEAR(o.rv.value, std::fabs(s.v(tv)), 1e-12 * std::fabs(s.v(tv)));
    // At the points: the values of the closed form.
    

    double pointPeak = 0.0;
    for (int i = 0; i < n; ++i) pointPeak = std::max(pointPeak, std::fabs(s.x(i * c.dt)));
    EXPECT_NEAR(o.rdPoints.value, pointPeak, 1e-12 * peak);
  }
}

TEST(PreciseOscillator, AbsoluteAccelerationWithTwoInteriorExtremaInOneInterval) {
  // One long interval: A(t) = -(2 alpha v + omega^2 x) of the step response, sampled densely for the
  // reference.
  const double period = 0.1, zeta = 0.2, dt = 0.12, a0 = 50.0;
  const std::vector<double> acc(2, a0);
  const PreciseOscillator o = Respond(acc, dt, period, zeta);
  const StepResponse s = StepOf(period, zeta, a0);
  double best = 0.0;
  int extrema = 0;
  double prev = s.aa(0.0), prevSlope = 0.0;
  for (int i = 1; i <= 900000; ++i) {
    const double t = dt * i / 900000.0, a = s.aa(t);
    const double slope = a - prev;
    if (i > 1 && slope * prevSlope < 0.0) ++extrema;
    best = std::max(best, std::fabs(a));
    prev = a;
    prevSlope = slope;
  }
  EXPECT_GE(extrema, 2);
  EXPECT_NEAR(o.aa.value, best, 1e-9 * best);
}

TEST(PreciseOscillator, LinearRampMatchesTheClosedFormAtThePoints) {
  // a = r t: x = -(r / omega^2) (t - 2 zeta / omega) + a damped sinusoid from rest.
  for (double zeta : {0.0, 0.05, 0.5}) {
    const double period = 0.8, dt = 0.01, r = 30.0;
    const int n = 400;
    std::vector<double> acc(n);
    for (int i = 0; i < n; ++i) acc[static_cast<std::size_t>(i)] = r * i * dt;
    const PreciseOscillator o = Respond(acc, dt, period, zeta);
    const long double omega = OmegaOf(period), alpha = zeta * omega, beta = omega * std::sqrt(1.0L - zeta * zeta);
    auto x = [&](long double t) {
      const long double p0 = 2.0L * zeta * r / (omega * omega * omega), p1 = -r / (omega * omega);
      const long double C = -p0, S = (-p1 + alpha * C) / beta;
      return std::exp(-alpha * t) * (C * std::cos(beta * t) + S * std::sin(beta * t)) + p0 + p1 * t;
    };
    double peak = 0.0, when = 0.0;
    for (int i = 0; i < n; ++i) {
      const double xi = std::fabs(static_cast<double>(x(i * static_cast<long double>(dt))));
      if (xi >= peak) {
        peak = xi;
        when = i * dt;
      }
    }
    SCOPED_TRACE(zeta);
    EXPECT_NEAR(o.rdPoints.value, peak, 1e-12 * peak);
    EXPECT_DOUBLE_EQ(o.rdPoints.time, when);
  }
}

TEST(PreciseOscillator, FreeVibrationAfterTheRecord) {
  // A pulse, then nothing: the peak of a long-period oscillator comes after the record's end.
  std::vector<double> acc(50, 0.0);
  for (int i = 10; i < 20; ++i) acc[static_cast<std::size_t>(i)] = 100.0;
  const PreciseOscillator inside = Respond(acc, 0.01, 5.0, 0.02);
  const PreciseOscillator after = Respond(acc, 0.01, 5.0, 0.02, 600);
  EXPECT_GT(after.rd.value, 2.0 * inside.rd.value);
  EXPECT_GT(after.rd.time, 0.49);
  // Zeros appended by hand give the same bits.
  std::vector<double> padded = acc;
  padded.resize(acc.size() + 600, 0.0);
  const PreciseOscillator byHand = Respond(padded, 0.01, 5.0, 0.02);
  EXPECT_EQ(after.rd.value, byHand.rd.value);
  EXPECT_EQ(after.rd.time, byHand.rd.time);
  EXPECT_EQ(after.aa.value, byHand.aa.value);
}

TEST(StepMatrix, TheSeriesAndTheClosedFormsAgreeWhereTheyMeet) {
  for (double zeta : {0.0, 0.02, 0.2, 0.9}) {
    const double omega = 7.0;
    const StepMatrix below = StepMatrixOf(omega, zeta, std::nextafter(1.0, 0.0) / omega);
    const StepMatrix above = StepMatrixOf(omega, zeta, 1.0 / omega);
    const double* b = &below.A11;
    const double* a = &above.A11;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(b[i], a[i], 4e-15 * std::fabs(a[i])) << "zeta " << zeta << " entry " << i;
  }
}

}  // namespace

namespace {

// The El Centro record's peaks, integrated without correction (its data folder's figures): PGA
// 0.31882 g at 2.02 s, PGV 36.154 cm/s at 1.56 s, PGD 21.357 cm at 2.60 s.
TEST(PreciseGroundMotion, ElCentroPeaks) {
  std::vector<double> acc;
  {
    FILE* f = std::fopen((std::string(KORVAB_SOURCE_DIR) + "/examples/elcentro/elcentro.dat").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (line[0] == '#') continue;
      const std::string text(line);
      for (std::size_t col = 0; col + 1 < text.size(); col += 10) {
        const std::string field = text.substr(col, 10);
        if (field.find_first_of("0123456789") != std::string::npos) acc.push_back(std::stod(field) * 981.0);
      }
    }
    std::fclose(f);
  }
  ASSERT_EQ(acc.size(), 1560u);
  PreciseRecord r;
  r.acc = acc;
  r.dt = 0.02;
  const PreciseGroundMotion g = GroundMotionOf(r);
  EXPECT_NEAR(g.pga.value / 981.0, 0.31882, 5e-6);
  EXPECT_NEAR(g.pga.time, 2.02, 1e-12);
  EXPECT_NEAR(g.pgv.value, 36.154, 5e-4);
  EXPECT_NEAR(g.pgv.time, 1.56, 1e-12);
  EXPECT_NEAR(g.pgd.value, 21.357, 5e-4);
  EXPECT_NEAR(g.pgd.time, 2.60, 1e-12);
}

}  // namespace
