#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "motion_prep.h"
#include "spectral_table.h"
#include "spectrum.h"
#include "unit.h"

namespace {

// Runs the assembly on a small prepared record with the report and the console sent nowhere.
class Assembly : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[200];
    ASSERT_TRUE(OpenUnit(LookUpUnit(6), 6, "NUL", false, OpenStatus::Unknown, error, sizeof error));
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  void TearDown() override {
    CloseUnit(LookUpUnit(6), nullptr, 0);
    CloseUnit(LookUpUnit(CONSOLE_UNIT), nullptr, 0);
    dup2(saved, 1);
    close(saved);
  }
  int saved = -1;
};

Motion M;
PeriodSet P;
RunOptions RUNOPT;

TEST_F(Assembly, PseudoValuesComeFromTheDisplacementAndTheMaximaFromTheColumns) {
  M = Motion{};
  M.IEQDT = 1;
  M.FACTOR = 1.0f;
  M.NPTS = M.NUSED = 500;
  M.DT = 0.01f;
  for (int k = 1; k <= 500; ++k) M.ACC[k] = static_cast<float>(0.3 * std::sin(0.05 * k) * std::exp(-0.003 * k));
  const float periods[] = {0.05f, 0.08f, 0.3f, 1.0f, 4.0f};
  P.NPER = 5;
  for (int j = 1; j <= 5; ++j) P.PER[j] = periods[j - 1];
  RUNOPT = RunOptions{};
  RUNOPT.NDAMP = 1;
  RUNOPT.DAMPS[1] = 0.05f;
  RUNOPT.WRT[0] = ' ';
  PREPARE_MOTION(M, P);
  COMPUTE_SPECTRA(1, RUNOPT, M, P);

  const SpectralTable& T = TABLE;
  for (int j = 1; j <= P.NPER; ++j) {
    const double omega = 2.0 * 3.14159265358979323846 / P.PER[j];
    EXPECT_NEAR(T.PRV[j], omega * T.RD[j], 1e-6 * T.PRV[j]) << j;
    EXPECT_NEAR(T.PAA[j], omega * T.PRV[j] / 981.0, 2e-6 * T.PAA[j]) << j;
    EXPECT_NEAR(T.RATIO[j], T.AA[j] / M.PGAG, 1e-6 * T.RATIO[j]) << j;
  }
  const float* columns[] = {T.RD, T.RV, T.PRV, T.AA, T.PAA, T.RATIO};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(T.SPMAX[c + 1], *std::max_element(columns[c] + 1, columns[c] + 1 + P.NPER)) << c;
  }
  // Short periods follow the ground: the absolute acceleration approaches the peak ground acceleration.
  EXPECT_NEAR(T.RATIO[1], 1.0, 0.1);
}

}  // namespace
