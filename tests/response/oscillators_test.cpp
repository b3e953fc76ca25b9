#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "history.h"
#include "kernel_testing.h"
#include "motion_prep.h"
#include "oscillator.h"
#include "spectrum.h"

namespace {

// A motion of 2,000 points, uniform (0.005 s) or at uneven times, in storage of the test's own.
struct Record {
  Motion motion;
  float ACCCM[MAXPTS + 1];
  float TIMES[MAXPTS + 1];
  MotionResponses responses;
  FixedRecordStorage<MAXPTS> workspace;
  PreparedMotion prepared;

  explicit Record(bool uniform) {
    Motion& M = motion;
    M.IEQDT = uniform ? 1 : 0;
    M.FACTOR = 1.25f;
    M.NPTS = M.NUSED = 2000;
    M.DT = uniform ? 0.005f : 0.0f;
    float t = 0.0f;
    for (int k = 1; k <= M.NPTS; ++k) {
      M.ACC[k] = static_cast<float>(0.3 * std::sin(0.031 * k) * std::cos(0.0071 * k) + 0.02 * std::sin(1.7 * k));
      M.TIM[k] = t;
      t = static_cast<float>(t + 0.004 + 0.003 * ((k * 7) % 5));  // 0.004 s to 0.016 s
    }
  }
  void Prepare(const PeriodSet& P) { prepared = PrepareMotion(motion, P, ACCCM, TIMES); }
};

// Runs the jobs last first, counting the calls: the results must not depend on who runs which job.
class ReverseWorkers final : public Workers {
 public:
  void ForEach(int count, JobRef job) override {
    ++calls;
    for (int i = count - 1; i >= 0; --i) job(i);
  }
  int calls = 0;
};

const float PERIODS[] = {0.02f, 3.0f, 0.005f, 0.5f, 0.02f, 0.06f, 1.0f};  // one repeated, out of order
const float DAMPS[] = {0.0f, 0.0f, 0.05f, 0.2f};

PeriodSet SetOf(const float* per, int n) {
  PeriodSet P;
  P.NPER = n;
  for (int j = 1; j <= n; ++j) P.PER[j] = per[j - 1];
  return P;
}

// ComputeOscillators, on tasks in the caller's order (damping first, periods as given), gives each
// task the bits ComputeResponses gives its period and damping ratio, under every kernel, on the
// calling thread and on workers.
TEST(ComputeOscillators, SameBitsAsTheDeckComputation) {
  const PeriodSet P = SetOf(PERIODS, 7);
  for (const bool uniform : {true, false}) {
    for (const KernelChoice kernel : KernelsRun()) {
      const auto r = std::make_unique<Record>(uniform);
      r->Prepare(P);
      KeptTimes kept;
      ComputeResponses(DAMPS, 3, r->prepared, P, kernel, r->workspace.View(), kept, r->responses);
      for (const bool threaded : {false, true}) {
        std::vector<OscillatorTask> tasks;
        for (int K = 1; K <= 3; ++K) {
          for (int J = 1; J <= P.NPER; ++J) tasks.push_back(OscillatorOf(P.PER[J], DAMPS[K]));
        }
        ReverseWorkers workers;
        ComputeOscillators(r->prepared, kernel, r->workspace.View(), tasks.data(), static_cast<int>(tasks.size()),
                           threaded ? &workers : nullptr);
        EXPECT_EQ(workers.calls, threaded ? 1 : 0);
        for (int K = 1; K <= 3; ++K) {
          for (int J = 1; J <= P.NPER; ++J) {
            const OscillatorTask& got = tasks[static_cast<std::size_t>((K - 1) * P.NPER + J - 1)];
            const OscillatorTask& want = r->responses.at[K][J];
            for (int k = 1; k <= 3; ++k) {
              const std::string where = std::string(KernelName(kernel)) + " " + std::to_string(uniform) + " " +
                                        std::to_string(K) + " " + std::to_string(J) + " " + std::to_string(k);
              EXPECT_EQ(got.RMAX[k], want.RMAX[k]) << where;
              EXPECT_EQ(got.TMAX[k], want.TMAX[k]) << where;
            }
          }
        }
      }
    }
  }
}

// The history's largest |value| is the routine's RMAX and the last time it is reached its TMAX, for
// CMPMAX (uniform step, periods of ten steps or more) and UCMPMX (substeps, uneven times).
TEST(ResponseHistory, PeaksAndTheirTimesAreTheRoutines) {
  const PeriodSet P = SetOf(PERIODS, 7);
  for (const bool uniform : {true, false}) {
    const auto r = std::make_unique<Record>(uniform);
    r->Prepare(P);
    const PreparedMotion& m = r->prepared;
    for (int J = 1; J <= P.NPER; ++J) {
      for (int K = 1; K <= 3; ++K) {
        OscillatorTask t = OscillatorOf(P.PER[J], DAMPS[K]);
        const bool cmpmax = TakesCmpmax(m.IEQDT, t.PER, m.DT);
        if (cmpmax) {
          CMPMAX(0.0f, m.NUSED - 1, m.ACC, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, m.DT, t.RMAX, t.TMAX);
        } else {
          UCMPMX(0.0f, m.NUSED - 1, m.ACC, m.TIM, t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, t.RMAX,
                 t.TMAX);
        }
        const long long n = HistoryLength(m, t.PER);
        // The start and 1,999 steps; at 0.005 s UCMPMX cuts each 0.005 s interval into 10 substeps.
        if (cmpmax) {
          EXPECT_EQ(n, 2000);
        } else if (uniform && t.PER == 0.005f) {
          EXPECT_EQ(n, 1 + 1999 * 10);
        }
        std::vector<float> T(static_cast<std::size_t>(n)), v[3];
        for (auto& a : v) a.resize(static_cast<std::size_t>(n));
        ResponseHistory(m, t, T.data(), v[0].data(), v[1].data(), v[2].data());
        EXPECT_EQ(T[0], m.TIM[1]);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(v[k][0], 0.0f);
          float peak = 0.0f, when = 0.0f;
          for (long long i = 0; i < n; ++i) {
            const float a = std::fabs(v[k][static_cast<std::size_t>(i)]);
            if (!(peak > a)) {
              peak = a;
              when = T[static_cast<std::size_t>(i)];
            }
          }
          EXPECT_EQ(peak, t.RMAX[k + 1]) << uniform << " " << J << " " << K << " " << k;
          EXPECT_EQ(when, t.TMAX[k + 1]) << uniform << " " << J << " " << K << " " << k;
        }
        for (long long i = 1; i < n; ++i) ASSERT_GT(T[static_cast<std::size_t>(i)], T[static_cast<std::size_t>(i - 1)]);
      }
    }
  }
}

// The displacements alone, and two motions side by side, are the full history's displacements.
TEST(ResponseHistory, DisplacementsAloneAndInPairs) {
  const PeriodSet P = SetOf(PERIODS, 7);
  for (const bool uniform : {true, false}) {
    const auto a = std::make_unique<Record>(uniform), b = std::make_unique<Record>(uniform);
    for (int k = 1; k <= b->motion.NPTS; ++k) b->motion.ACC[k] = -0.5f * a->motion.ACC[(k * 13) % 2000 + 1];
    a->Prepare(P);
    b->Prepare(P);
    for (int J = 1; J <= P.NPER; ++J) {
      const OscillatorTask t = OscillatorOf(P.PER[J], DAMPS[2]);
      const std::size_t n = static_cast<std::size_t>(HistoryLength(a->prepared, t.PER));
      std::vector<float> T(n), RV(n), AA(n), full1(n), full2(n), alone(n), pair1(n), pair2(n);
      ResponseHistory(a->prepared, t, T.data(), full1.data(), RV.data(), AA.data());
      ResponseHistory(b->prepared, t, T.data(), full2.data(), RV.data(), AA.data());
      DisplacementHistory(a->prepared, t, alone.data());
      PairDisplacementHistory(a->prepared, b->prepared, t, pair1.data(), pair2.data());
      EXPECT_EQ(alone, full1) << uniform << " " << J;
      EXPECT_EQ(pair1, full1) << uniform << " " << J;
      EXPECT_EQ(pair2, full2) << uniform << " " << J;
      // With the next period of the same routine beside it, whatever its substeps.
      for (int L = J + 1; L <= P.NPER; ++L) {
        if (TakesCmpmax(a->prepared.IEQDT, P.PER[L], a->prepared.DT) != TakesCmpmax(a->prepared.IEQDT, t.PER, a->prepared.DT)) continue;
        const OscillatorTask both[2] = {t, OscillatorOf(P.PER[L], DAMPS[3])};
        const std::size_t m = static_cast<std::size_t>(HistoryLength(a->prepared, both[1].PER));
        std::vector<float> other(m), other1(m), other2(m), first1(n), first2(n);
        float* RD1[2] = {first1.data(), other1.data()};
        float* RD2[2] = {first2.data(), other2.data()};
        PairDisplacementHistories(a->prepared, b->prepared, both, 2, RD1, RD2);
        EXPECT_EQ(first1, full1) << uniform << " " << J << " with " << L;
        EXPECT_EQ(first2, full2) << uniform << " " << J << " with " << L;
        DisplacementHistory(b->prepared, both[1], other.data());
        EXPECT_EQ(other2, other) << uniform << " " << J << " with " << L;
        break;
      }
    }
  }
}

// Handed over in blocks, the displacements are those of the whole arrays, in order: blocks of the
// full size, the last shorter, across the substeps of an interval.
TEST(ResponseHistory, DisplacementsInBlocks) {
  const PeriodSet P = SetOf(PERIODS, 7);
  struct Collect final : DisplacementBlocks {
    std::vector<float> u1[2], u2[2];
    std::vector<std::size_t> sizes[2];
    void Take(int o, std::span<const float> RD1, std::span<const float> RD2) override {
      u1[o].insert(u1[o].end(), RD1.begin(), RD1.end());
      u2[o].insert(u2[o].end(), RD2.begin(), RD2.end());
      sizes[o].push_back(RD1.size());
    }
  };
  for (const bool uniform : {true, false}) {
    const auto a = std::make_unique<Record>(uniform), b = std::make_unique<Record>(uniform);
    for (int k = 1; k <= b->motion.NPTS; ++k) b->motion.ACC[k] = 0.25f * a->motion.ACC[(k * 7) % 2000 + 1];
    a->Prepare(P);
    b->Prepare(P);
    bool crossed = false;
    for (int J = 1; J < P.NPER; ++J) {
      for (const int count : {1, 2}) {
        if (count == 2 && TakesCmpmax(a->prepared.IEQDT, P.PER[J], a->prepared.DT) !=
                              TakesCmpmax(a->prepared.IEQDT, P.PER[J + 1], a->prepared.DT)) {
          continue;
        }
        const OscillatorTask t[2] = {OscillatorOf(P.PER[J], DAMPS[1]), OscillatorOf(P.PER[J + 1], DAMPS[2])};
        std::vector<float> whole1[2], whole2[2];
        float *RD1[2], *RD2[2];
        for (int o = 0; o < count; ++o) {
          const std::size_t n = static_cast<std::size_t>(HistoryLength(a->prepared, t[o].PER));
          whole1[o].resize(n);
          whole2[o].resize(n);
          RD1[o] = whole1[o].data();
          RD2[o] = whole2[o].data();
        }
        PairDisplacementHistories(a->prepared, b->prepared, t, count, RD1, RD2);
        Collect blocks;
        PairDisplacementBlocks(a->prepared, b->prepared, t, count, blocks);
        for (int o = 0; o < count; ++o) {
          SCOPED_TRACE(testing::Message() << uniform << " " << J << " " << count << " " << o);
          EXPECT_EQ(blocks.u1[o], whole1[o]);
          EXPECT_EQ(blocks.u2[o], whole2[o]);
          const std::vector<std::size_t>& sizes = blocks.sizes[o];
          ASSERT_FALSE(sizes.empty());
          for (std::size_t k = 0; k + 1 < sizes.size(); ++k) EXPECT_EQ(sizes[k], std::size_t{DisplacementBlocks::BLOCK});
          EXPECT_GE(sizes.back(), 1u);
          crossed = crossed || sizes.size() > 1;
        }
      }
    }
    EXPECT_TRUE(crossed) << "no history long enough for two blocks";
  }
}

// Accelerations already in cm/sec**2: scaled by FACTOR alone, the peaks in the values' own units and
// PGAG = PGA / 981; the ground velocity and displacement close to those of the same motion in g.
TEST(PrepareValues, ScaledAccelerations) {
  const float CM[] = {0.0f, 10.0f, -30.5f, 20.0f, 5.0f, 981.0f};  // the last point is not a candidate
  MotionValues v;
  v.NPTS = v.NUSED = 5;
  v.DT = 0.01f;
  v.FACTOR = 2.0f;
  v.ACC = CM;
  v.scaled = true;
  float ACCCM[6], TIMES[6];
  const PreparedMotion m = PrepareValues(v, ACCCM, TIMES);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(ACCCM[k], 2.0f * CM[k]);
  EXPECT_EQ(m.PGA, 61.0f);
  EXPECT_EQ(m.TPGA, 0.01f);
  EXPECT_EQ(m.PGAG, static_cast<float>(61.0L / 981.0L));

  float G[6];
  for (int k = 1; k <= 5; ++k) G[k] = CM[k] / 981.0f;
  MotionValues g = v;
  g.ACC = G;
  g.scaled = false;
  float ACCG[6];
  const PreparedMotion n = PrepareValues(g, ACCG, TIMES);
  EXPECT_NEAR(m.PGV, n.PGV, 1e-5 * n.PGV);
  EXPECT_NEAR(m.PGD, n.PGD, 1e-5 * n.PGD);
  EXPECT_EQ(m.TPGV, n.TPGV);
  EXPECT_EQ(m.TPGD, n.TPGD);
}

}  // namespace
