#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "kernel_testing.h"
#include "motion_prep.h"
#include "spectral_table.h"
#include "spectrum.h"

namespace {

// The assembly on a small prepared record, called directly: no report or console is involved.
struct Storage {
  Motion motion;
  float ACCCM[MAXPTS + 1];
  float TIMES[MAXPTS + 1];
  MotionResponses responses;
  FixedRecordStorage<MAXPTS> workspace;
};

// The table of the columns: each row once, where ColumnIndex finds it; every name of a column unique
// among the table's names of its kind; each time of a maximum one of the three the routines keep,
// and named exactly when there is one; the report's columns first.
TEST(Columns, EachRowOnceInOrderWithUniqueNames) {
  ASSERT_GT(NCOLUMNS, 0);
  int times[4] = {};
  for (int c = 0; c < NCOLUMNS; ++c) {
    const SpectralColumn& column = SPECTRAL_COLUMNS[c];
    SCOPED_TRACE(column.name);
    EXPECT_EQ(ColumnIndex(column.name), c);
    ASSERT_TRUE(column.unit && column.csv && column.python && column.value);
    for (int d = 0; d < c; ++d) {
      const SpectralColumn& other = SPECTRAL_COLUMNS[d];
      EXPECT_STRNE(column.csv, other.csv);
      EXPECT_STRNE(column.python, other.python);
    }
    ASSERT_TRUE(column.time >= 0 && column.time <= 3);
    EXPECT_EQ(column.csvTime != nullptr, column.time != 0);
    EXPECT_EQ(column.pythonTime != nullptr, column.time != 0);
    if (column.time != 0) {
      EXPECT_EQ(times[column.time]++, 0) << "TMAX[" << column.time << "] belongs to one column";
      for (int d = 0; d < NCOLUMNS; ++d) {
        if (SPECTRAL_COLUMNS[d].python) {
          EXPECT_STRNE(column.pythonTime, SPECTRAL_COLUMNS[d].python);
        }
      }
    }
    EXPECT_EQ(column.report, c < REPORT_COLUMNS);
  }
  EXPECT_EQ(ColumnIndex("NO SUCH COLUMN"), -1);
  EXPECT_EQ(REPORT_COLUMNS, 6) << "the report's formats hold six columns";
}

TEST(Assembly, PseudoValuesComeFromTheDisplacementAndTheMaximaFromTheColumns) {
  const auto s = std::make_unique<Storage>();
  Motion& M = s->motion;
  M.IEQDT = 1;
  M.FACTOR = 1.0f;
  M.NPTS = M.NUSED = 500;
  M.DT = 0.01f;
  for (int k = 1; k <= 500; ++k) M.ACC[k] = static_cast<float>(0.3 * std::sin(0.05 * k) * std::exp(-0.003 * k));
  const float periods[] = {0.05f, 0.08f, 0.3f, 1.0f, 4.0f};
  PeriodSet P;
  P.NPER = 5;
  for (int j = 1; j <= 5; ++j) P.PER[j] = periods[j - 1];
  const float DAMPS[] = {0.0f, 0.05f};
  const PreparedMotion prepared = PrepareMotion(M, P, s->ACCCM, s->TIMES);
  KeptTimes kept;
  ComputeResponses(DAMPS, 1, prepared, P, FastKernel(), s->workspace.View(), kept, s->responses);
  const SpectralTable T = AssembleTable(s->responses.at[1], P, prepared.PGAG);

  const int RD = ColumnIndex("RD"), RV = ColumnIndex("RV"), PRV = ColumnIndex("PRV"), AA = ColumnIndex("AA"),
            PAA = ColumnIndex("PAA"), RATIO = ColumnIndex("RATIO");
  for (int j = 1; j <= P.NPER; ++j) {
    const float* row = T.value[j];
    const double omega = 2.0 * 3.14159265358979323846 / P.PER[j];
    EXPECT_EQ(row[RD], s->responses.at[1][j].RMAX[1]) << j;
    EXPECT_EQ(row[RV], s->responses.at[1][j].RMAX[2]) << j;
    EXPECT_NEAR(row[AA], s->responses.at[1][j].RMAX[3] / 981.0, 1e-6 * row[AA]) << j;
    EXPECT_NEAR(row[PRV], omega * row[RD], 1e-6 * row[PRV]) << j;
    EXPECT_NEAR(row[PAA], omega * row[PRV] / 981.0, 2e-6 * row[PAA]) << j;
    EXPECT_NEAR(row[RATIO], row[AA] / prepared.PGAG, 1e-6 * row[RATIO]) << j;
  }
  for (int c = 0; c < NCOLUMNS; ++c) {
    float largest = 0.0f;
    for (int j = 1; j <= P.NPER; ++j) largest = std::max(largest, T.value[j][c]);
    EXPECT_EQ(T.SPMAX[c], largest) << SPECTRAL_COLUMNS[c].name;
  }
  // Short periods follow the ground: the absolute acceleration approaches the peak ground acceleration.
  EXPECT_NEAR(T.value[1][RATIO], 1.0, 0.1);
}

// Every kernel is one call: the same responses bit for bit as the exact routines, the same steps and
// the same times kept for the next motion. A motion without a step then shows those kept times.
TEST(Assembly, EveryKernelGivesTheSameResponsesAndKeepsTheSameTimes) {
  PeriodSet P;
  P.NPER = 6;
  const float periods[] = {0.005f, 0.02f, 0.1f, 0.5f, 2.0f, 0.01f};
  for (int j = 1; j <= P.NPER; ++j) P.PER[j] = periods[j - 1];
  const float DAMPS[] = {0.0f, 0.0f, 0.05f, 0.2f};
  auto compute = [&](KernelChoice kernel, Storage& s, KeptTimes& kept) {
    Motion& M = s.motion;
    M.IEQDT = 1;
    M.FACTOR = 1.0f;
    M.NPTS = M.NUSED = 800;
    M.DT = 0.005f;
    for (int k = 1; k <= 800; ++k) M.ACC[k] = static_cast<float>(0.4 * std::sin(0.07 * k) * std::cos(0.011 * k));
    const PreparedMotion prepared = PrepareMotion(M, P, s.ACCCM, s.TIMES);
    ComputeResponses(DAMPS, 3, prepared, P, kernel, s.workspace.View(), kept, s.responses);
  };
  const auto exact = std::make_unique<Storage>();
  KeptTimes keptExact;
  compute(KernelChoice{}, *exact, keptExact);
  // The steps of each period: 799 intervals of 0.005 s, cut into 10 substeps at 0.005 s and 3 at
  // 0.02 s (a tenth of the period or less), one step each from 0.1 s on (CMPMAX).
  const long long STEPS[] = {0, 7990, 2397, 799, 799, 799, 3995};
  for (int J = 1; J <= P.NPER; ++J) EXPECT_EQ(exact->responses.steps[J], STEPS[J]) << J;
  for (int k = 1; k <= 3; ++k) {
    // The last call of each routine in the report's order: damping ratio 3, periods 5 and 6.
    EXPECT_EQ(keptExact.CMPMAX[k], exact->responses.at[3][5].TMAX[k]);
    EXPECT_EQ(keptExact.UCMPMX[k], exact->responses.at[3][6].TMAX[k]);
  }
  for (const KernelChoice kernel : KernelsRun()) {
    if (!kernel.lanes) continue;
    const char* name = KernelName(kernel);
    const auto fast = std::make_unique<Storage>();
    KeptTimes keptFast;
    compute(kernel, *fast, keptFast);
    for (int K = 1; K <= 3; ++K) {
      for (int J = 1; J <= P.NPER; ++J) {
        for (int k = 1; k <= 3; ++k) {
          const OscillatorTask& got = fast->responses.at[K][J];
          const OscillatorTask& want = exact->responses.at[K][J];
          EXPECT_EQ(got.RMAX[k], want.RMAX[k]) << name << " " << K << " " << J;
          EXPECT_EQ(got.TMAX[k], want.TMAX[k]) << name << " " << K << " " << J;
        }
      }
    }
    for (int J = 1; J <= P.NPER; ++J) EXPECT_EQ(fast->responses.steps[J], STEPS[J]) << name << " " << J;
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(keptFast.CMPMAX[k], keptExact.CMPMAX[k]) << name;
      EXPECT_EQ(keptFast.UCMPMX[k], keptExact.UCMPMX[k]) << name;
    }

    // One point: no step, zero maxima, and the times of the last calls before.
    Motion& M = fast->motion;
    M.NPTS = M.NUSED = 1;
    const PreparedMotion one = PrepareMotion(M, P, fast->ACCCM, fast->TIMES);
    const KeptTimes before = keptFast;
    ComputeResponses(DAMPS, 1, one, P, kernel, fast->workspace.View(), keptFast, fast->responses);
    for (int J = 1; J <= P.NPER; ++J) {
      const float* expected = fast->responses.cmpmax[J] ? before.CMPMAX : before.UCMPMX;
      EXPECT_EQ(fast->responses.steps[J], 0) << name << " " << J;
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(fast->responses.at[1][J].RMAX[k], 0.0f) << name;
        EXPECT_EQ(fast->responses.at[1][J].TMAX[k], expected[k]) << name;
      }
    }
  }
}

// The fast path is taken: on the real El Centro record at 5 % damping, over the standard periods, the
// fast kernel (chosen here, whatever the environment asks) redoes fewer than 1 % of its steps with the
// exact formulas. A kernel that fell back to the exact routines would still give the right bits.
TEST(Assembly, FastKernelRedoesFewStepsOfARealRecord) {
  const auto s = std::make_unique<Storage>();
  Motion& M = s->motion;
  std::ifstream in(KORVAB_SOURCE_DIR "/examples/elcentro/elcentro.dat");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    for (std::size_t at = 0; at + 10 <= line.size() && n < MAXPTS; at += 10) M.ACC[++n] = std::strtof(line.substr(at, 10).c_str(), nullptr);
  }
  ASSERT_EQ(n, 1560);
  M.IEQDT = 1;
  M.FACTOR = 1.0f;
  M.NPTS = M.NUSED = n;
  M.DT = 0.02f;
  PeriodSet P;
  std::ifstream freq(KORVAB_SOURCE_DIR "/data/FREQ.DAT");
  float F[NFREQ + 1];
  for (int k = 1; k <= NFREQ; ++k) ASSERT_TRUE(freq >> F[k]);
  P.NPER = NFREQ;
  for (int j = 1; j <= NFREQ; ++j) P.PER[j] = 1.0f / F[NFREQ + 1 - j];
  const float DAMPS[] = {0.0f, 0.05f};
  const PreparedMotion prepared = PrepareMotion(M, P, s->ACCCM, s->TIMES);
  KeptTimes kept;
  KernelCounters counters;
  ComputeResponses(DAMPS, 1, prepared, P, FastKernel(), s->workspace.View(), kept, s->responses, &counters);
  ASSERT_GT(counters.steps, 100000);
  EXPECT_LT(static_cast<double>(counters.exactSteps), 0.01 * static_cast<double>(counters.steps));
}

}  // namespace
