// The combination of two components over rotation angles: the skipping of points that cannot reach a
// peak must give the peaks of combining at every point, bit for bit.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "rotd.h"

namespace {

// The reference the other functions are held to: each angle is combined with each point and the
// largest magnitude kept, with nothing skipped. The floats are widened by the double cosine and
// sine, so the sums and peaks are doubles. Empty components give zeros.
std::vector<double> EveryPoint(const std::vector<float>& u1, const std::vector<float>& u2, int angles) {
  std::vector<double> peaks(static_cast<std::size_t>(angles), 0.0);
  for (int k = 0; k < angles; ++k) {
    double c, s;
    RotationOf(k, angles, c, s);
    for (std::size_t i = 0; i < u1.size(); ++i) {
      peaks[static_cast<std::size_t>(k)] = std::max(peaks[static_cast<std::size_t>(k)], std::fabs(u1[i] * c + u2[i] * s));
    }
  }
  return peaks;
}

// Takes the same arguments as EveryPoint and returns peaks in the same order, so the two can be
// compared index by index. PeaksOverAngles writes into storage sized here, one value per angle.
std::vector<double> Skipping(const std::vector<float>& u1, const std::vector<float>& u2, int angles) {
  std::vector<double> peaks(static_cast<std::size_t>(angles));
  std::vector<int> kept;
  PeaksOverAngles(u1, u2, angles, peaks, kept);
  return peaks;
}

// Gives one of the values' own magnitudes, with no arithmetic on it, so tests may compare it
// exactly; 0 for an empty vector.
float MaxAbs(const std::vector<float>& u) {
  float m = 0.0f;
  for (float v : u) m = std::max(m, std::fabs(v));
  return m;
}

TEST(RotD, PeaksAreThoseOfEveryPoint) {
  // The seed is fixed, so a failure comes back on the next run. The expected peaks are computed
  // from the same values, so no test depends on which numbers are drawn.
  std::mt19937 random(1225);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (int shape = 0; shape < 6; ++shape) {
    const int n = 3000;
    std::vector<float> u1(n), u2(n);
    // Declared outside the loop because the random walks add to the previous point; the other
    // shapes overwrite both values at each point.
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i < n; ++i) {
      const double t = i * 0.01;
      switch (shape) {
        case 0: x += noise(random); y += noise(random); break;                                    // random walks
        // Each point lies at about the same distance from the origin, so none can be ruled out by
        // its size alone.
        case 1: x = static_cast<float>(std::cos(7.0 * t)); y = static_cast<float>(std::sin(7.0 * t)); break;  // a circle
        case 2: x = static_cast<float>(std::exp(-0.1 * t) * std::sin(9.0 * t)); y = 0.0f; break;  // one component
        case 3: x = static_cast<float>(std::sin(5.0 * t) * (1 + t)); y = x; break;                 // the same twice
        // Some sixty orders of magnitude apart, yet both within a float's range: the first
        // component shows only where the sine is zero, as at angle 0.
        case 4: x = noise(random) * 1e-30f; y = -noise(random) * 1e30f; break;                     // far apart scales
        default: x = static_cast<float>(std::sin(3.0 * t)); y = static_cast<float>(std::sin(3.0 * t + 0.3)); break;
      }
      u1[static_cast<std::size_t>(i)] = x;
      u2[static_cast<std::size_t>(i)] = y;
    }
    for (int angles : {1, 2, 7, 180}) {
      const std::vector<double> expected = EveryPoint(u1, u2, angles), got = Skipping(u1, u2, angles);
      for (int k = 0; k < angles; ++k) {
        // Exact equality, not a tolerance: a skipped point that mattered by one bit must fail
        // here.
        ASSERT_EQ(got[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)])
            << "shape " << shape << ", angle " << k << " of " << angles;
      }
    }
  }
}

// Over a history handed over in stretches, the running peaks are those over all of it at once, bit
// for bit, however it is cut: early stretches of small values, a stretch of one point, long ones.
TEST(RotD, PeaksInStretchesAreThoseOfTheWhole) {
  std::mt19937 random(2027);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const int n = 6000;
  std::vector<float> u1(n), u2(n);
  for (int i = 0; i < n; ++i) {
    // A bell centred at 35 s with a standard deviation of 8 s, in a history of 60 s. At the start
    // it is about 7e-5, below the noise of 1e-3, so the early stretches raise small peaks that
    // later ones must replace.
    const double t = i * 0.01, envelope = std::exp(-0.5 * (t - 35.0) * (t - 35.0) / 64.0);
    u1[static_cast<std::size_t>(i)] = static_cast<float>(envelope * std::sin(4.0 * t)) + 1e-3f * noise(random);
    u2[static_cast<std::size_t>(i)] = static_cast<float>(0.6 * envelope * std::cos(4.3 * t + 0.2));
  }
  for (int angles : {1, 2, 7, 180}) {
    const std::vector<double> whole = Skipping(u1, u2, angles);
    std::vector<double> cosines, sines;
    RotationsOf(angles, cosines, sines);
    // For 6000 points these cuts give 6000, 62, 6 and 2 stretches; with 97 the last one holds 83
    // points.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{97}, std::size_t{1024}, std::size_t{4096}}) {
      // The peaks must start at zero and pass from one stretch to the next, since
      // AddPeaksOverAngles raises what they already hold.
      std::vector<double> peaks(static_cast<std::size_t>(angles), 0.0);
      std::vector<int> kept;
      for (std::size_t first = 0; first < u1.size(); first += cut) {
        const std::size_t size = std::min(cut, u1.size() - first);
        AddPeaksOverAngles(std::span(u1).subspan(first, size), std::span(u2).subspan(first, size), cosines, sines,
                           peaks, kept);
      }
      EXPECT_EQ(peaks, whole) << angles << " angles, stretches of " << cut;
    }
  }
}

TEST(RotD, ClosedFormsAndTheAxes) {
  std::vector<float> u1(2000), u2(2000), zero(2000, 0.0f);
  for (std::size_t i = 0; i < u1.size(); ++i) {
    u1[i] = static_cast<float>(std::sin(0.013 * static_cast<double>(i)) * std::exp(-0.001 * static_cast<double>(i)));
    u2[i] = static_cast<float>(0.7 * std::cos(0.021 * static_cast<double>(i)));
  }
  const int angles = 180;
  const double rd = MaxAbs(u1);
  const std::vector<double> same = Skipping(u1, u1, angles), alone = Skipping(u1, zero, angles),
                            pair = Skipping(u1, u2, angles);
  for (int k = 0; k < angles; ++k) {
    double c, s;
    RotationOf(k, angles, c, s);
    // A component combined with itself is u1 * (c + s), and with zeros u1 * c. The tolerance is
    // scaled by the component's peak and not by the expected value, which nearly vanishes at 135
    // and 90 degrees.
    EXPECT_NEAR(same[static_cast<std::size_t>(k)], std::fabs(c + s) * rd, 1e-12 * rd) << k;
    EXPECT_NEAR(alone[static_cast<std::size_t>(k)], std::fabs(c) * rd, 1e-12 * rd) << k;
  }
  // At 0 and 90 degrees, the components' own peaks.
  EXPECT_EQ(pair[0], static_cast<double>(MaxAbs(u1)));
  EXPECT_EQ(pair[90], static_cast<double>(MaxAbs(u2)));
  // c + s is largest at 45 degrees, where it is the square root of 2.
  EXPECT_EQ(same[45], *std::max_element(same.begin(), same.end()));
}

TEST(RotD, PercentilesByLinearInterpolation) {
  // Values worked by hand from the rule: index q/100 * (n - 1) between the sorted neighbours.
  const std::vector<double> four{1.0, 2.0, 3.0, 4.0}, one{5.0};
  // For example, q = 90 over four values gives index 2.7, so 3 + 0.7 * (4 - 3) = 3.7. At q = 100,
  // and for a single value, the index falls on the last value, which has no upper neighbour.
  const struct {
    const std::vector<double>* values;
    double q, expected;
  } CASES[] = {{&four, 0.0, 1.0}, {&four, 100.0, 4.0}, {&four, 50.0, 2.5},
               {&four, 25.0, 1.75}, {&four, 90.0, 3.7}, {&one, 50.0, 5.0}, {&one, 100.0, 5.0}};
  for (const auto& c : CASES) EXPECT_DOUBLE_EQ(Percentile(*c.values, c.q), c.expected) << c.q;
}

}  // namespace
