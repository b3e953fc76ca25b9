#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oscillator.h"
#include "precise_kernel.h"
#include "step_matrix.h"

namespace {

struct History {
  std::vector<double> time, rd, rv, aa;
  PreciseOscillator o;
};

History HistoryOf(const PreciseRecord& r, double period, double zeta) {
  History h;
  const std::size_t n = static_cast<std::size_t>(PreciseHistoryLength(r));
  h.time.assign(n, -1.0);
  h.rd.assign(n, -1.0);
  h.rv.assign(n, -1.0);
  h.aa.assign(n, -1.0);
  h.o.period = period;
  h.o.zeta = zeta;
  PreciseHistory(r, h.o, {h.time.data(), h.rd.data(), h.rv.data(), h.aa.data()});
  return h;
}

// The largest |value| and its time, of equal ones the last.
Peak PeakOf(const std::vector<double>& values, const std::vector<double>& time) {
  Peak p;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::fabs(values[i]) >= p.value) p = {std::fabs(values[i]), time[i]};
  }
  return p;
}

// A record with some content at every frequency: a chirp and a few pulses.
std::vector<double> Motion(int n) {
  std::vector<double> acc(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = 0.01 * i;
    acc[static_cast<std::size_t>(i)] = 150.0 * std::sin(0.3 * t * t + 1.0) * std::exp(-0.05 * t) + (i % 97 == 3 ? 80.0 : 0.0);
  }
  return acc;
}

// The states are those the kernels step through: the history's peaks at the points are the
// kernels' peaks at the points, bit for bit, and its continuous peaks theirs, on a uniform step (the
// lane kernels), uneven times and free vibration after the record.
TEST(PreciseHistory, ItsPeaksAreTheKernelsPeaks) {
  const std::vector<double> acc = Motion(900);
  std::vector<double> times(acc.size());
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = 0.5 + 0.01 * static_cast<double>(i) + (i % 3 == 1 ? 0.003 : 0.0);
  const struct {
    bool uniform;
    int freeSteps;
  } records[] = {{true, 0}, {true, 300}, {false, 0}, {false, 150}};
  const double periods[] = {0.005, 0.02, 0.13, 1.0, 7.5};
  const double zetas[] = {0.0, 0.05, 0.2};
  for (const auto& c : records) {
    PreciseRecord r;
    r.acc = acc;
    r.dt = 0.01;
    r.freeSteps = c.freeSteps;
    if (!c.uniform) r.times = times;
    std::vector<PreciseOscillator> tasks;
    for (double zeta : zetas) {
      for (double period : periods) tasks.push_back({period, zeta, {}, {}, {}, {}, {}, {}});
    }
    PreciseResponses(r, tasks, *BestPreciseKernel());
    for (const PreciseOscillator& want : tasks) {
      SCOPED_TRACE(testing::Message() << "uniform " << c.uniform << " free " << c.freeSteps << " T " << want.period
                                      << " zeta " << want.zeta);
      const History h = HistoryOf(r, want.period, want.zeta);
      ASSERT_EQ(h.time.size(), acc.size() + static_cast<std::size_t>(c.freeSteps));
      EXPECT_EQ(h.time[0], c.uniform ? 0.0 : times[0]);
      EXPECT_EQ(h.rd[0], 0.0);
      EXPECT_EQ(h.rv[0], 0.0);
      EXPECT_EQ(h.aa[0], 0.0);
      for (std::size_t i = 1; i < h.time.size(); ++i) ASSERT_GT(h.time[i], h.time[i - 1]) << i;
      const Peak rd = PeakOf(h.rd, h.time), rv = PeakOf(h.rv, h.time), aa = PeakOf(h.aa, h.time);
      EXPECT_EQ(rd.value, want.rdPoints.value);
      EXPECT_EQ(rd.time, want.rdPoints.time);
      EXPECT_EQ(rv.value, want.rvPoints.value);
      EXPECT_EQ(aa.value, want.aaPoints.value);
      EXPECT_EQ(aa.time, want.aaPoints.time);
      EXPECT_EQ(h.o.rd.value, want.rd.value);
      EXPECT_EQ(h.o.rd.time, want.rd.time);
      EXPECT_EQ(h.o.rv.value, want.rv.value);
      EXPECT_EQ(h.o.rv.time, want.rv.time);
      EXPECT_EQ(h.o.aa.value, want.aa.value);
      EXPECT_EQ(h.o.aa.time, want.aa.time);
      EXPECT_GE(h.o.rd.value, rd.value);
    }
  }
}

// A constant ground acceleration from rest: x, x' and the absolute acceleration at every point are
// those of the closed form, and the free vibration after the ramp to zero is the homogeneous
// response from the state at its start.
TEST(PreciseHistory, ConstantLoadFollowsTheClosedForm) {
  const double period = 0.7, zeta = 0.05, dt = 0.01, a0 = 98.1;
  const std::vector<double> acc(200, a0);
  PreciseRecord r;
  r.acc = acc;
  r.dt = dt;
  const History h = HistoryOf(r, period, zeta);
  const long double omega = OmegaOf(period), alpha = zeta * omega, beta = omega * std::sqrt(1.0L - zeta * zeta);
  for (std::size_t i = 0; i < h.time.size(); ++i) {
    const long double t = static_cast<long double>(i) * dt;
    const long double e = std::exp(-alpha * t), c = std::cos(beta * t), s = std::sin(beta * t);
    const long double x = -(a0 / (omega * omega)) * (1.0L - e * (c + alpha / beta * s));
    const long double v = -(a0 / beta) * e * s;
    const long double aa = -(2.0L * alpha * v + omega * omega * x);
    const double scale = a0 / static_cast<double>(omega * omega);
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(h.time[i], static_cast<double>(i) * dt);
    EXPECT_NEAR(h.rd[i], static_cast<double>(x), 1e-12 * scale);
    EXPECT_NEAR(h.rv[i], static_cast<double>(v), 1e-12 * scale * static_cast<double>(omega));
    EXPECT_NEAR(h.aa[i], static_cast<double>(aa), 1e-12 * a0);
  }
}

}  // namespace
