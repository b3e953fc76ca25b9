// The measures computed in jobs give the same bits whichever order and thread runs the jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "fourier.h"
#include "measures.h"

namespace {

// Job runners: in turn (none), backwards, and every job on a thread of its own at once.
const ForEachJob BACKWARDS = [](int count, const std::function<void(int)>& job) {
  for (int i = count; i-- > 0;) job(i);
};
const ForEachJob THREADS = [](int count, const std::function<void(int)>& job) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(job, i);
  for (std::thread& t : threads) t.join();
};

std::vector<double> Record(std::size_t n, double dt) {
  std::vector<double> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * dt;
    a[i] = 0.3 * std::exp(-0.1 * t) * (std::sin(6.1 * t) + 0.5 * std::sin(17.3 * t * (1 + 0.01 * t)));
  }
  return a;
}

TEST(MeasureJobs, SameBitsOnAnyRunner) {
  const std::vector<double> acc = Record(3000, 0.01);
  MeasureRecord r;
  r.acc = acc;
  r.dt = 0.01;
  const Measures alone = MeasuresOf(r);
  const FourierSpectrum s = FourierOf(acc, 0.01);
  const std::vector<double> centres = DefaultCentres(0.01);
  const std::vector<double> smoothed = KonnoOhmachi(s, centres, 40.0);
  for (const ForEachJob& runner : {BACKWARDS, THREADS}) {
    MeasureOptions o;
    o.forEach = runner;
    const Measures m = MeasuresOf(r, o);
    EXPECT_EQ(m.si, alone.si);
    EXPECT_EQ(m.asi, alone.asi);
    EXPECT_EQ(m.arias, alone.arias);
    EXPECT_EQ(m.d5_95, alone.d5_95);
    EXPECT_EQ(m.tm, alone.tm);
    EXPECT_EQ(m.pgdCm, alone.pgdCm);
    EXPECT_EQ(m.notes, alone.notes);
    EXPECT_EQ(KonnoOhmachi(s, centres, 40.0, runner), smoothed);
  }
  EXPECT_GT(alone.si, 0.0);
}

}  // namespace
