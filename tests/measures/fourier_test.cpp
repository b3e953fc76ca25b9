#include "fourier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// A sine on a bin of a power-of-two length: its amplitude is A N dt / 2 there and nothing elsewhere.
TEST(Fourier, SineOnABin) {
  const int N = 4096, bin = 123;
  const double dt = 0.01, A = 0.37, f = bin / (N * dt);
  std::vector<double> acc(N);
  for (int i = 0; i < N; ++i) acc[static_cast<std::size_t>(i)] = A * std::sin(2 * PI * f * i * dt);
  const FourierSpectrum s = FourierOf(acc, dt);
  ASSERT_EQ(s.amplitudes.size(), static_cast<std::size_t>(N / 2 + 1));
  const double height = A * N * dt / 2;
  EXPECT_NEAR(s.amplitudes[bin], height, 1e-12 * height);
  EXPECT_NEAR(s.frequencies[bin], f, 1e-15);
  for (int k = 0; k <= N / 2; ++k) {
    if (k != bin) {
      EXPECT_LT(s.amplitudes[static_cast<std::size_t>(k)], 1e-12 * height) << k;
    }
  }
  // The smoothing of a flat spectrum is flat; the mean period of a single bin is its period.
  FourierSpectrum flat = s;
  for (double& a : flat.amplitudes) a = 2.5;
  for (double v : KonnoOhmachi(flat, DefaultCentres(dt))) EXPECT_NEAR(v, 2.5, 1e-12);
  double tm;
  ASSERT_TRUE(MeanPeriod(s, tm));
  EXPECT_NEAR(tm, 1.0 / f, 1e-9);
}

TEST(Fourier, PaddedToThePowerOfTwoAndTheDefaultCentres) {
  const std::vector<double> acc(1560, 0.0);
  const FourierSpectrum s = FourierOf(acc, 0.02);
  EXPECT_EQ(s.frequencies.size(), 1025u);  // 2048 points
  double tm;
  EXPECT_FALSE(MeanPeriod(s, tm));  // a record of zeros has no mean period
  const std::vector<double> c = DefaultCentres(0.02);  // Nyquist 25 Hz
  ASSERT_FALSE(c.empty());
  EXPECT_NEAR(c.front(), 0.1, 1e-15);
  EXPECT_LE(c.back(), 25.0);
  EXPECT_EQ(DefaultCentres(0.005).size(), 100u);
  EXPECT_TRUE(FourierOf(std::vector<double>(1, 1.0), 0.01).frequencies.empty());
}

}  // namespace
