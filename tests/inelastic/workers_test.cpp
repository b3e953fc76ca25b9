// The spectra's jobs on any workers, taken in any order: every ordinate and every count of the search
// the same bits as on the calling thread alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "inelastic.h"

namespace {

// Runs the jobs on the calling thread, last first: every block of the strength scan is taken before
// the ones it follows, as a thread far ahead of the others would.
class LastFirst final : public Workers {
 public:
  void ForEach(int count, JobRef job) override {
    for (int i = count - 1; i >= 0; --i) job(i);
  }
};

// Runs the jobs in a scattered order: i * 7919 mod count (7919 prime, so each once).
class Scattered final : public Workers {
 public:
  void ForEach(int count, JobRef job) override {
    for (long long i = 0; i < count; ++i) {
      const int k = static_cast<int>(count % 7919 == 0 ? i : (i * 7919) % count);
      job(k);
    }
  }
};

// Four threads taking the jobs by an atomic index.
class FourThreads final : public Workers {
 public:
  void ForEach(int count, JobRef job) override {
    std::atomic<int> next{0};
    auto take = [&] {
      for (int i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k) threads.emplace_back(take);
    take();
    for (std::thread& t : threads) t.join();
  }
};

std::vector<double> ElCentro() {
  std::ifstream in(std::string(KORVAB_SOURCE_DIR) + "/../shared/data/elcentro_ns.txt");
  std::vector<double> a;
  for (double g; in >> g;) a.push_back(g * inelastic::GRAVITY);
  return a;
}

void ExpectSame(const inelastic::Spectrum& a, const inelastic::Spectrum& b) {
  ASSERT_EQ(a.ordinates.size(), b.ordinates.size());
  EXPECT_EQ(a.fo, b.fo);
  EXPECT_EQ(a.uo, b.uo);
  EXPECT_EQ(a.strengthsTried, b.strengthsTried);
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.intervals, b.intervals);
  for (std::size_t i = 0; i < a.ordinates.size(); ++i) {
    const inelastic::Ordinate &x = a.ordinates[i], &y = b.ordinates[i];
    SCOPED_TRACE(testing::Message() << "ordinate " << i);
    EXPECT_EQ(x.reached, y.reached);
    EXPECT_EQ(x.fy, y.fy);
    EXPECT_EQ(x.cy, y.cy);
    EXPECT_EQ(x.rMu, y.rMu);
    EXPECT_EQ(x.mu, y.mu);
    EXPECT_EQ(x.uMax, y.uMax);
    EXPECT_EQ(x.tMax, y.tMax);
    EXPECT_EQ(x.uResidual, y.uResidual);
    EXPECT_EQ(x.uFinal, y.uFinal);
    EXPECT_EQ(x.excursions, y.excursions);
    EXPECT_EQ(x.hysteretic, y.hysteretic);
  }
}

TEST(InelasticWorkers, SameResultsOnAnyWorkersInAnyOrder) {
  const std::vector<double> acc = ElCentro();
  if (acc.empty()) GTEST_SKIP() << "the El Centro record of /work/shared/data is not there";
  const inelastic::Record rec{acc, 0.02};
  // Short periods (long scans), long ones (short scans), an unreachable target and a repeated one.
  const std::vector<double> periods = {0.05, 0.3, 1.0, 3.0, 10.0};
  const std::vector<double> mus = {1, 1.5, 4, 6, 4, 1e6};
  const std::vector<double> rs = {1, 2, 8};
  LastFirst lastFirst;
  Scattered scattered;
  FourThreads four;
  Workers* const workers[] = {&lastFirst, &scattered, &four};
  for (const double alpha : {0.0, 0.05}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    inelastic::Spectrum alone, demandAlone;
    std::string error;
    ASSERT_TRUE(inelastic::ConstantDuctility(rec, periods, 0.05, mus, alpha, alone, error)) << error;
    ASSERT_TRUE(inelastic::DuctilityDemand(rec, periods, 0.05, rs, alpha, demandAlone, error)) << error;
    long long tried = 0;
    for (const int n : alone.strengthsTried) tried += n;
    // On the calling thread no run is made that the search does not use.
    EXPECT_EQ(alone.runs, tried);
    for (std::size_t p = 0; p < periods.size(); ++p) EXPECT_FALSE(alone.At(5, p).reached);
    for (Workers* w : workers) {
      inelastic::Spectrum s, demand;
      ASSERT_TRUE(inelastic::ConstantDuctility(rec, periods, 0.05, mus, alpha, s, error, w)) << error;
      ASSERT_TRUE(inelastic::DuctilityDemand(rec, periods, 0.05, rs, alpha, demand, error, w)) << error;
      ExpectSame(alone, s);
      ExpectSame(demandAlone, demand);
      EXPECT_GE(s.runs, tried);
    }
  }
}

}  // namespace
