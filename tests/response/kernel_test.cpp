#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extended.h"
#include "kernel.h"
#include "kernel_testing.h"
#include "oscillator.h"
#include "spectrum.h"

// The fast kernel against the exact routines on random records: every RMAX and TMAX must agree bit
// for bit. KORVAB_DIFF_STEPS sets the number of oscillator steps to try (default a few million) and
// KORVAB_DIFF_SEED the seed; tests/response/kernel_diff.sh runs a long series.

namespace {

// An unset variable gives the fallback. Text that does not start with a number counts as 0, and a
// step budget of 0 makes the random test run no case.
long long EnvNumber(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoll(v) : fallback;
}

// All draws come from one engine, so the seed fixes the whole series. Adding, removing or
// reordering a draw changes every case after it, and a seed noted from an earlier failure then no
// longer leads to that case.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng(seed) {}

  double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  // Both ends are included, unlike Uniform, which leaves out b.
  int Integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
  // Gives each decade the same chance: between 0.001 and 100 a fifth of the periods falls below
  // 0.01. Both bounds must be positive.
  double LogUniform(double a, double b) { return std::exp(Uniform(std::log(a), std::log(b))); }

  // ACC[1..n] in cm/sec**2 of one of several kinds of record.
  void Record(std::vector<float>& ACC, int n) {
    const double scale = std::pow(10.0, Uniform(-5.0, 5.0));
    const int kind = Integer(0, 4);
    double level = 0.0;
    for (int k = 1; k <= n; ++k) {
      double v = 0.0;
      switch (kind) {
        case 0:  // a sum of sines under a decaying envelope, with noise
          v = std::exp(-0.0005 * k) * (std::sin(0.07 * k) + 0.4 * std::sin(0.31 * k + 1.0)) + 0.05 * Uniform(-1, 1);
          break;
        case 1:  // white noise
          v = Uniform(-1, 1);
          break;
        case 2:  // long runs of equal values
          // A new level is drawn with a chance of 1 in 61 per sample, so a run lasts about 61
          // samples on average. The record starts with zeros until the first draw.
          if (Integer(0, 60) == 0) level = Uniform(-1, 1);
          v = level;
          break;
        case 3:  // amplitudes over many decades within one record
          // Together with the scale the power of ten lies between -13 and 8.
          v = Uniform(-1, 1) * std::pow(10.0, Uniform(-8.0, 3.0));
          break;
        default:  // mostly zeros with isolated spikes
          v = Integer(0, 40) == 0 ? Uniform(-1, 1) : 0.0;
          break;
      }
      ACC[k] = static_cast<float>(scale * v);
    }
    // The buffer is reused from case to case, so a sample of an earlier, longer record could
    // otherwise stand here. ACC must have at least n + 2 elements.
    ACC[n + 1] = 0.0f;
  }

  std::mt19937_64 rng;
};

// More tasks than two batches of the widest row, so that every row takes full and padded batches.
constexpr int MOST_TASKS = 19;

// The names of the rows of lane kernels this processor runs: the differential tests run each.
std::vector<const char*> RowsRun() {
  std::vector<const char*> rows;
  for (const KernelChoice kernel : KernelsRun()) {
    if (kernel.lanes) rows.push_back(KernelName(kernel));
  }
  return rows;
}

struct Totals {
  long long steps = 0, exactSteps = 0, comparisons = 0;
};

void Expect(const OscillatorTask& fast, const float RMAX[4], const float TMAX[4], const char* routine,
            const char* kernel, int n, float PER, float DAMP, int& failures) {
  if (std::memcmp(fast.RMAX + 1, RMAX + 1, 3 * sizeof(float)) == 0 &&
      std::memcmp(fast.TMAX + 1, TMAX + 1, 3 * sizeof(float)) == 0) {
    return;
  }
  if (++failures > 10) return;
  ADD_FAILURE() << routine << " kernel " << kernel << " n " << n << " PER " << PER << " DAMP " << DAMP
                << ": fast RMAX " << fast.RMAX[1] << " " << fast.RMAX[2] << " " << fast.RMAX[3] << " TMAX "
                << fast.TMAX[1] << " " << fast.TMAX[2] << " " << fast.TMAX[3] << " exact RMAX " << RMAX[1] << " "
                << RMAX[2] << " " << RMAX[3] << " TMAX " << TMAX[1] << " " << TMAX[2] << " " << TMAX[3];
}

TEST(FastKernel, AgreesBitForBitWithTheExactRoutines) {
  const long long budget = EnvNumber("KORVAB_DIFF_STEPS", 3000000);
  Generator gen(static_cast<std::uint64_t>(EnvNumber("KORVAB_DIFF_SEED", 20261222)));
  std::vector<float> ACC(20002), TIM(20002);
  Totals totals;
  int failures = 0;
  while (totals.steps < budget && failures == 0) {
    const int n = gen.Integer(0, 3) == 0 ? gen.Integer(2, 20000) : gen.Integer(2, 3000);
    gen.Record(ACC, n);
    const bool uniform = gen.Integer(0, 1) == 0;
    const float DT = static_cast<float>(gen.LogUniform(0.001, 0.05));
    if (uniform) {
      for (int k = 1; k <= n + 1; ++k) TIM[k] = R(X(k - 1) * X(DT));
    } else {
      double t = gen.Uniform(-1.0, 5.0);
      for (int k = 1; k <= n + 1; ++k) {
        TIM[k] = static_cast<float>(t);
        do {
          t += gen.LogUniform(0.0005, 0.08);
        } while (!(static_cast<float>(t) > TIM[k]));
      }
    }
    const int count = gen.Integer(1, MOST_TASKS);
    OscillatorTask tasks[MOST_TASKS];
    for (int i = 0; i < count; ++i) {
      const float PER = static_cast<float>(gen.LogUniform(0.001, 100.0));
      const float DAMP = gen.Integer(0, 5) == 0 ? 0.0f : static_cast<float>(gen.Uniform(0.0, 0.99));
      tasks[i] = OscillatorOf(PER, DAMP);
    }
    const int NSTEP = n - 1;
    const bool variable = !uniform || gen.Integer(0, 2) == 0;
    // Keep the substeps of one case within reach of the budget.
    if (variable) {
      for (int i = 0; i < count; ++i) {
        const double longest = uniform ? DT : 0.08;
        float PER = tasks[i].PER;
        while (longest * 10.0 / PER * NSTEP > 2e6) PER *= 4.0f;
        tasks[i] = OscillatorOf(PER, tasks[i].DAMP);
      }
    }
    for (const char* kernel : RowsRun()) {
      OscillatorTask fast[MOST_TASKS];
      std::memcpy(fast, tasks, sizeof tasks);
      KernelCounters counters;
      if (variable) {
        ASSERT_TRUE(UcmpmxBatchNamed(kernel, 0.0f, NSTEP, ACC.data(), TIM.data(), fast, count, &counters));
      } else {
        ASSERT_TRUE(CmpmaxBatchNamed(kernel, 0.0f, NSTEP, ACC.data(), DT, fast, count, &counters));
      }
      totals.steps += counters.steps;
      totals.exactSteps += counters.exactSteps;
      for (int i = 0; i < count; ++i) {
        const OscillatorTask& t = tasks[i];
        float RMAX[4] = {}, TMAX[4] = {};
        if (variable) {
          UCMPMX(0.0f, NSTEP, ACC.data(), TIM.data(), t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP,
                       RMAX, TMAX);
        } else {
          CMPMAX(0.0f, NSTEP, ACC.data(), t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT, RMAX, TMAX);
        }
        ++totals.comparisons;
        Expect(fast[i], RMAX, TMAX, variable ? "UCMPMX" : "CMPMAX", kernel, n, t.PER, t.DAMP, failures);
      }
    }
  }
  std::printf("fast kernel: %lld oscillator steps in %lld comparisons, %lld redone exactly (%.2e)\n", totals.steps,
              totals.comparisons, totals.exactSteps,
              totals.steps ? static_cast<double>(totals.exactSteps) / static_cast<double>(totals.steps) : 0.0);
  EXPECT_EQ(failures, 0);
}

// Records whose responses run into the ends of the float range: below the smallest normal float,
// where a 32-bit rounding keeps fewer bits, and past the largest, where it gives infinity. Periods up
// to 10^15 s make RW2 large enough for that while every coefficient stays within the lanes' reach.
TEST(FastKernel, AgreesAtTheEndsOfTheFloatRange) {
  struct Case {
    double amplitude;
    float PER;
  };
  const Case cases[] = {
      {1e-40, 0.002f}, {1e-37, 0.002f}, {1e-31, 0.01f}, {1e-30, 0.3f},  // responses near 2^-126 and below
      {1e9, 1e15f},    {3e10, 1e15f},   {1e8, 3e15f},   {1e29, 20.0f},  // near 2^128 and past it
  };
  const float DT = 0.01f;
  const int n = 600;
  std::vector<float> ACC(n + 2), TIM(n + 2);
  std::mt19937_64 rng(7);
  int failures = 0;
  long long steps = 0, exactSteps = 0;
  for (const Case& c : cases) {
    for (int k = 1; k <= n; ++k) {
      const double shape = std::sin(0.37 * k) + 0.5 * std::sin(2.9 * k) +
                           0.3 * std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
      ACC[k] = static_cast<float>(c.amplitude * shape);
      TIM[k] = R(X(k - 1) * X(DT));
    }
    ACC[n + 1] = 0.0f;
    TIM[n + 1] = R(X(n) * X(DT));
    OscillatorTask tasks[4];
    const float dampings[4] = {0.0f, 0.02f, 0.3f, 0.9f};
    for (int i = 0; i < 4; ++i) tasks[i] = OscillatorOf(c.PER, dampings[i]);
    for (const char* kernel : RowsRun()) {
      for (const bool variable : {false, true}) {
        OscillatorTask fast[4];
        std::memcpy(fast, tasks, sizeof tasks);
        KernelCounters counters;
        if (variable) {
          ASSERT_TRUE(UcmpmxBatchNamed(kernel, 0.0f, n - 1, ACC.data(), TIM.data(), fast, 4, &counters));
        } else {
          ASSERT_TRUE(CmpmaxBatchNamed(kernel, 0.0f, n - 1, ACC.data(), DT, fast, 4, &counters));
        }
        steps += counters.steps;
        exactSteps += counters.exactSteps;
        for (int i = 0; i < 4; ++i) {
          const OscillatorTask& t = tasks[i];
          float RMAX[4] = {}, TMAX[4] = {};
          if (variable) {
            UCMPMX(0.0f, n - 1, ACC.data(), TIM.data(), t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP,
                         RMAX, TMAX);
          } else {
            CMPMAX(0.0f, n - 1, ACC.data(), t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT, RMAX, TMAX);
          }
          Expect(fast[i], RMAX, TMAX, variable ? "UCMPMX" : "CMPMAX", kernel, n, t.PER, t.DAMP, failures);
        }
      }
    }
  }
  std::printf("ends of the float range: %lld oscillator steps, %lld redone exactly\n", steps, exactSteps);
  EXPECT_EQ(failures, 0);
}

// Tasks the program never makes (a negative damping ratio, a negative period, a ratio above 1) break
// what the lanes' bounds take for granted: they go to the exact routines whole.
TEST(FastKernel, LeavesTasksBeyondTheDeckLimitsToTheExactRoutines) {
  const int n = 300;
  const float DT = 0.01f;
  std::vector<float> ACC(n + 2), TIM(n + 2);
  for (int k = 1; k <= n + 1; ++k) {
    ACC[k] = static_cast<float>(100.0 * std::sin(0.3 * k));
    TIM[k] = R(X(k - 1) * X(DT));
  }
  OscillatorTask tasks[3] = {OscillatorOf(0.5f, -0.1f), OscillatorOf(-0.5f, 0.05f), OscillatorOf(0.02f, 1.5f)};
  for (const bool variable : {false, true}) {
    OscillatorTask fast[3];
    std::memcpy(fast, tasks, sizeof tasks);
    KernelCounters counters;
    if (variable) {
      ASSERT_TRUE(UcmpmxBatchNamed("fast", 0.0f, n - 1, ACC.data(), TIM.data(), fast, 3, &counters));
    } else {
      ASSERT_TRUE(CmpmaxBatchNamed("fast", 0.0f, n - 1, ACC.data(), DT, fast, 3, &counters));
    }
    EXPECT_EQ(counters.exactSteps, counters.steps);
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
      const OscillatorTask& t = tasks[i];
      float RMAX[4] = {}, TMAX[4] = {};
      if (variable) {
        UCMPMX(0.0f, n - 1, ACC.data(), TIM.data(), t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, RMAX,
                     TMAX);
      } else {
        CMPMAX(0.0f, n - 1, ACC.data(), t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT, RMAX, TMAX);
      }
      Expect(fast[i], RMAX, TMAX, variable ? "UCMPMX" : "CMPMAX", "fast", n, t.PER, t.DAMP, failures);
    }
    EXPECT_EQ(failures, 0);
  }
}

TEST(FastKernel, KeepsTheLaterOfEqualPeaksAndTheTimesOfARecordOfZeros) {
  std::vector<float> ACC(402, 0.0f), TIM(402);
  const float DT = 0.01f;
  for (int k = 1; k <= 401; ++k) TIM[k] = R(X(k - 1) * X(DT));
  OscillatorTask tasks[3];
  for (int i = 0; i < 3; ++i) tasks[i] = OscillatorOf(0.05f * static_cast<float>(i + 1), 0.05f);
  OscillatorTask u[3];
  std::memcpy(u, tasks, sizeof tasks);
  ASSERT_TRUE(CmpmaxBatchNamed("fast", 0.0f, 400, ACC.data(), DT, tasks, 3, nullptr));
  ASSERT_TRUE(UcmpmxBatchNamed("fast", 0.0f, 400, ACC.data(), TIM.data(), u, 3, nullptr));
  for (int i = 0; i < 3; ++i) {
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(tasks[i].RMAX[k], 0.0f);
      EXPECT_EQ(tasks[i].TMAX[k], R(400.0L * X(DT)));
      EXPECT_EQ(u[i].TMAX[k], TIM[401]);
    }
  }
}

// The kernels are taken by name: exact, fast (the widest row this processor runs) and the rows it
// runs, those and no other; a refused name runs nothing.
TEST(FastKernel, TakesTheNamesOfTheKernelsThisProcessorRuns) {
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  EXPECT_EQ(KernelNamed("exact")->lanes, nullptr);
  EXPECT_STREQ(KernelName(*KernelNamed("exact")), "exact");
  EXPECT_STREQ(KernelName(*KernelNamed("sse2")), "sse2");
  EXPECT_EQ(KernelNamed("avx2").has_value(), avx2);
  EXPECT_EQ(KernelNamed("fast")->lanes, FastKernel().lanes);
  EXPECT_STREQ(KernelName(FastKernel()), RowsRun().back());
  std::string names = "exact, fast";
  for (const char* row : RowsRun()) names += std::string(", ") + row;
  EXPECT_EQ(KernelNames(), names);
  // Every row takes two tasks a batch or more, the widest row the most; the exact routines one.
  for (const char* row : RowsRun()) {
    EXPECT_GE(BatchWidth(*KernelNamed(row)), 2) << row;
    EXPECT_LE(BatchWidth(*KernelNamed(row)), BatchWidth(FastKernel())) << row;
  }
  EXPECT_EQ(BatchWidth(KernelChoice{}), 1);

  std::vector<float> ACC(12, 1.0f), TIM(12);
  for (int k = 1; k <= 11; ++k) TIM[k] = 0.01f * static_cast<float>(k - 1);
  std::vector<const char*> refused = {"", "Fast", "avx2 ", "avx512x", "width4"};
  for (const char* row : LaneKernelNames()) {
    if (!KernelNamed(row)) refused.push_back(row);
  }
  for (const char* name : refused) {
    EXPECT_FALSE(KernelNamed(name).has_value()) << name;
    OscillatorTask task = OscillatorOf(0.1f, 0.05f);
    task.RMAX[1] = 7.0f;
    KernelCounters counters;
    EXPECT_FALSE(CmpmaxBatchNamed(name, 0.0f, 10, ACC.data(), 0.01f, &task, 1, &counters)) << name;
    EXPECT_FALSE(UcmpmxBatchNamed(name, 0.0f, 10, ACC.data(), TIM.data(), &task, 1, &counters)) << name;
    EXPECT_EQ(task.RMAX[1], 7.0f);
    EXPECT_EQ(counters.steps, 0);
  }
}

}  // namespace
