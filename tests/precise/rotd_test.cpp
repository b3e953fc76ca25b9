// RotD in double precision: at 0 and 90 degrees the components' own continuous peaks bit for bit,
// closed forms of the combination, and the same bits for either build of the passes and any workers.
#include "precise_rotd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "oscillator.h"

namespace {

// Two components of their own: a decaying mixture of frequencies, and another with a phase and a
// pulse, at the step dt.
struct Pair {
  std::vector<double> a1, a2, times;
  double dt;
  Pair(int n, double step, bool uneven) : a1(static_cast<std::size_t>(n)), a2(a1.size()), dt(step) {
    double t = 0.0;
    for (int i = 0; i < n; ++i) {
      const double e = std::exp(-0.15 * t);
      a1[static_cast<std::size_t>(i)] = 300.0 * e * (std::sin(9.1 * t) + 0.4 * std::sin(31.0 * t + 1.0));
      a2[static_cast<std::size_t>(i)] = 220.0 * e * std::cos(6.3 * t + 0.3) + (std::fabs(t - 2.0) < 0.3 ? 150.0 : 0.0);
      if (uneven) times.push_back(t);
      t += uneven ? step * (0.6 + 0.8 * ((i * 7) % 5) / 4.0) : step;
    }
  }
  precise::RotDPair View(int freeSteps = 0) const {
    precise::RotDPair p;
    p.acc1 = a1;
    p.acc2 = a2;
    p.dt = dt;
    p.times = times;
    p.freeSteps = freeSteps;
    return p;
  }
};

PreciseOscillator Alone(const std::vector<double>& acc, const Pair& p, double period, double zeta, int freeSteps) {
  PreciseOscillator o;
  o.period = period;
  o.zeta = zeta;
  PreciseRecord r;
  r.acc = acc;
  r.dt = p.dt;
  r.times = p.times;
  r.freeSteps = freeSteps;
  PreciseResponse(r, o);
  return o;
}

// Periods shorter than two steps, of two to ten, and longer; damping from none to 0.2.
const double PERIODS[] = {0.013, 0.05, 0.21, 1.3, 6.0};
const double DAMPING[] = {0.0, 0.02, 0.05, 0.2};

TEST(PreciseRotD, TheAxesAreTheComponentsOwnPeaks) {
  const struct {
    bool uneven;
    int freeSteps;
  } cases[] = {{false, 0}, {false, 300}, {true, 0}, {true, 40}};
  for (const auto& c : cases) {
    const Pair pair(1500, 0.01, c.uneven);
    for (double T : PERIODS) {
      for (double zeta : DAMPING) {
        SCOPED_TRACE(testing::Message() << "uneven " << c.uneven << " free " << c.freeSteps << " T " << T << " zeta " << zeta);
        const PreciseOscillator o1 = Alone(pair.a1, pair, T, zeta, c.freeSteps);
        const PreciseOscillator o2 = Alone(pair.a2, pair, T, zeta, c.freeSteps);
        for (int angles : {2, 180}) {
          std::vector<double> peaks(static_cast<std::size_t>(angles)), points(peaks.size());
          precise::PeaksOverAngles(pair.View(c.freeSteps), T, zeta, angles, peaks, points);
          const std::size_t at90 = static_cast<std::size_t>(angles / 2);
          EXPECT_EQ(peaks[0], o1.rd.value);
          EXPECT_EQ(points[0], o1.rdPoints.value);
          EXPECT_EQ(peaks[at90], o2.rd.value);
          EXPECT_EQ(points[at90], o2.rdPoints.value);
          for (std::size_t k = 0; k < peaks.size(); ++k) EXPECT_GE(peaks[k], points[k]) << k;
        }
      }
    }
  }
}

// One component twice: at the angle a the response is (cos a + sin a) times the component's. A
// component at rest: cos a times it, and zero at 90 degrees.
TEST(PreciseRotD, ClosedFormsOfTheCombination) {
  const Pair pair(1200, 0.01, false);
  const std::vector<double> zero(pair.a1.size(), 0.0);
  for (double T : PERIODS) {
    for (double zeta : {0.0, 0.05}) {
      const double rd = Alone(pair.a1, pair, T, zeta, 0).rd.value;
      const int angles = 36;
      std::vector<double> twice(angles), alone(angles), points(angles);
      precise::RotDPair same = pair.View(), rest = pair.View();
      same.acc2 = pair.a1;
      rest.acc2 = zero;
      precise::PeaksOverAngles(same, T, zeta, angles, twice, points);
      precise::PeaksOverAngles(rest, T, zeta, angles, alone, points);
      for (int k = 0; k < angles; ++k) {
        double c, s;
        precise::RotationOf(k, angles, c, s);
        SCOPED_TRACE(testing::Message() << "T " << T << " zeta " << zeta << " angle " << k);
        EXPECT_NEAR(twice[static_cast<std::size_t>(k)], std::fabs(c + s) * rd, 1e-12 * rd);
        EXPECT_NEAR(alone[static_cast<std::size_t>(k)], std::fabs(c) * rd, 1e-12 * rd);
      }
      EXPECT_EQ(alone[angles / 2], 0.0);
    }
  }
}

// Reverses the order of the jobs: the results must not depend on who runs which.
class ReverseWorkers final : public Workers {
 public:
  void ForEach(int count, JobRef job) override {
    for (int i = count - 1; i >= 0; --i) job(i);
  }
};

TEST(PreciseRotD, TheSameBitsForEitherBuildAndAnyWorkers) {
  const Pair pair(2500, 0.005, false);
  for (double T : PERIODS) {
    for (double zeta : DAMPING) {
      std::vector<double> best(180), plain(180), points(180), plainPoints(180);
      precise::PeaksOverAngles(pair.View(25), T, zeta, 180, best, points);
      precise::PeaksOverAngles(pair.View(25), T, zeta, 180, plain, plainPoints, nullptr, true);
      EXPECT_EQ(best, plain) << T << " " << zeta;
      EXPECT_EQ(points, plainPoints) << T << " " << zeta;
    }
  }
  const double percentiles[] = {0.0, 50.0, 100.0};
  precise::RotDRequest request;
  request.periods = PERIODS;
  request.damping = DAMPING;
  request.percentiles = percentiles;
  const std::size_t n = std::size(PERIODS) * std::size(DAMPING);
  std::vector<double> D(3 * n), low(n), high(n), D2(3 * n), low2(n), high2(n);
  precise::ComputeRotD(pair.View(), request, D.data(), low.data(), high.data());
  ReverseWorkers reverse;
  precise::ComputeRotD(pair.View(), request, D2.data(), low2.data(), high2.data(), &reverse);
  EXPECT_EQ(D, D2);
  EXPECT_EQ(low, low2);
  EXPECT_EQ(high, high2);
  // The layout: percentile, then damping, then period; RotD100 at its angle, RotD0 at its own.
  for (std::size_t K = 0; K < std::size(DAMPING); ++K) {
    for (std::size_t J = 0; J < std::size(PERIODS); ++J) {
      std::vector<double> peaks(180), points(180);
      precise::PeaksOverAngles(pair.View(), PERIODS[J], DAMPING[K], 180, peaks, points);
      const std::size_t i = K * std::size(PERIODS) + J;
      EXPECT_EQ(D[2 * n + i], *std::max_element(peaks.begin(), peaks.end()));
      EXPECT_EQ(D[i], *std::min_element(peaks.begin(), peaks.end()));
      EXPECT_EQ(peaks[static_cast<std::size_t>(high[i])], D[2 * n + i]);
      EXPECT_EQ(peaks[static_cast<std::size_t>(low[i])], D[i]);
      std::sort(peaks.begin(), peaks.end());
      EXPECT_EQ(D[n + i], precise::Percentile(peaks, 50.0));
    }
  }
}

}  // namespace
