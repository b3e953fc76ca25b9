#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motion_prep.h"
#include "unit.h"

namespace {

// The preparation prints its summary; these tests send the report nowhere and look at the values.
class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    char error[200];
    ASSERT_TRUE(OpenUnit(LookUpUnit(6), 6, "NUL", false, OpenStatus::Unknown, error, sizeof error));
    m = Motion{};
    m.FACTOR = 1.0f;
    m.IEQDT = 1;
    periods.NPER = 2;
    periods.PER[1] = 0.1f;
    periods.PER[2] = 2.0f;
  }
  void TearDown() override { CloseUnit(LookUpUnit(6), nullptr, 0); }

  void Uniform(int n, float DT, float value) {
    m.NPTS = m.NUSED = n;
    m.DT = DT;
    for (int k = 1; k <= n; ++k) m.ACC[k] = value;
  }

  static Motion m;
  PeriodSet periods;
};

Motion Preparation::m;

TEST_F(Preparation, ConstantAccelerationIntegratesExactly) {
  // PGV = 981 |a| (N-1) DT and PGD = 981 |a| ((N-1) DT)**2 / 2, both at the last point used;
  // PGAG = |a| at point N-1, because equal values move the time on and the last point is not examined.
  for (float a : {0.1f, -0.1f}) {
    Uniform(101, 0.01f, a);
    PREPARE_MOTION(m, periods);
    const double T = 100 * 0.01;
    EXPECT_NEAR(m.PGV, 981.0 * 0.1 * T, 1e-5 * 981.0 * 0.1 * T) << a;
    EXPECT_NEAR(m.PGD, 981.0 * 0.1 * T * T / 2, 1e-5 * 981.0 * 0.1 * T * T / 2) << a;
    EXPECT_FLOAT_EQ(m.TPGV, 1.0f);
    EXPECT_FLOAT_EQ(m.TPGD, 1.0f);
    EXPECT_EQ(m.PGAG, 0.1f);
    EXPECT_EQ(m.TPGA, static_cast<float>(99.0L * 0.01f));
    EXPECT_EQ(m.PGA, static_cast<float>(static_cast<long double>(0.1f) * 981.0L));
  }
}

TEST_F(Preparation, LargestValueAtTheLastPointIsNotThePeak) {
  Uniform(50, 0.02f, 0.05f);
  m.ACC[50] = 0.9f;
  m.ACC[10] = -0.3f;
  PREPARE_MOTION(m, periods);
  EXPECT_EQ(m.PGAG, 0.3f);
  EXPECT_EQ(m.TPGA, static_cast<float>(9.0L * 0.02f));
}

TEST_F(Preparation, FactorScalesPeaksAndAccelerations) {
  Uniform(40, 0.01f, 0.0f);
  for (int k = 1; k <= 40; ++k) m.ACC[k] = static_cast<float>(0.2 * std::sin(0.3 * k));
  PREPARE_MOTION(m, periods);
  const float pgd = m.PGD, pgv = m.PGV, pga = m.PGA, pgag = m.PGAG;
  Uniform(40, 0.01f, 0.0f);
  for (int k = 1; k <= 40; ++k) m.ACC[k] = static_cast<float>(0.2 * std::sin(0.3 * k));
  m.FACTOR = 2.0f;
  PREPARE_MOTION(m, periods);
  EXPECT_FLOAT_EQ(m.PGD, 2 * pgd);
  EXPECT_FLOAT_EQ(m.PGV, 2 * pgv);
  EXPECT_FLOAT_EQ(m.PGA, 2 * pga);
  EXPECT_FLOAT_EQ(m.PGAG, 2 * pgag);
  EXPECT_FLOAT_EQ(m.ACC[5], static_cast<float>(0.2 * std::sin(1.5)) * 2.0f * 981.0f);
}

TEST_F(Preparation, VariableStepUsesTheLastIntervalAsItsStep) {
  m.IEQDT = 0;
  m.NPTS = m.NUSED = 3;
  m.DT = 0.0f;
  const float times[] = {0.0f, 0.0f, 0.01f, 0.03f};
  const float acc[] = {0.0f, 0.1f, 0.2f, 0.1f};
  for (int k = 1; k <= 3; ++k) {
    m.TIM[k] = times[k];
    m.ACC[k] = acc[k];
  }
  PREPARE_MOTION(m, periods);
  EXPECT_FLOAT_EQ(m.DT, 0.02f);
  EXPECT_FLOAT_EQ(m.DTPRINT, 0.02f);
  EXPECT_FLOAT_EQ(m.PERLIM, 0.04f);
  EXPECT_EQ(m.TPGA, 0.01f);  // TIM(2), a time of the record
}

TEST_F(Preparation, OnePointGivesZeroPeaksAtTimeZero) {
  Uniform(5, 0.01f, 0.4f);
  m.TPGA = m.TPGD = m.TPGV = 7.0f;  // left from another motion
  m.NUSED = 1;
  PREPARE_MOTION(m, periods);
  EXPECT_EQ(m.PGD, 0.0f);
  EXPECT_EQ(m.PGV, 0.0f);
  EXPECT_EQ(m.PGAG, 0.0f);
  EXPECT_EQ(m.TPGA, 0.0f);
  EXPECT_EQ(m.TPGD, 0.0f);
  EXPECT_EQ(m.TPGV, 0.0f);
  EXPECT_EQ(m.NPTS, 1);  // the points used from here on
  EXPECT_FLOAT_EQ(m.ACC[5], 0.4f * 981.0f);  // every point read is scaled
}

TEST_F(Preparation, ZeroPeakAccelerationIsRefusedOnlyWhenSpectraFollow) {
  RunOptions run{};
  run.NDAMP = 1;
  Uniform(10, 0.01f, 0.0f);
  PREPARE_MOTION(m, periods);
  EXPECT_EQ(CHECK_PREPARED_MOTION(run, m, periods).status, DeckStatus::Refused);
  run.NDAMP = 0;
  EXPECT_EQ(CHECK_PREPARED_MOTION(run, m, periods).status, DeckStatus::Ok);
  run.NDAMP = 1;
  periods.NPER = 0;
  EXPECT_EQ(CHECK_PREPARED_MOTION(run, m, periods).status, DeckStatus::Ok);
}

TEST_F(Preparation, PeriodTooShortForTheSubstepCountIsRefused) {
  RunOptions run{};
  run.NDAMP = 1;
  Uniform(10, 1.0f, 0.1f);
  periods.NPER = 2;
  periods.PER[1] = 20.0f;     // CMPMAX: no substeps
  periods.PER[2] = 1e-9f;     // 10 / 1e-9 substeps per interval do not fit 32 bits
  PREPARE_MOTION(m, periods);
  DeckOutcome o = CHECK_PREPARED_MOTION(run, m, periods);
  ASSERT_EQ(o.status, DeckStatus::Refused);
  EXPECT_STREQ(o.refusal.field, "PER(2)");
  periods.PER[2] = 1e-8f;     // 1e9 substeps still fit
  EXPECT_EQ(CHECK_PREPARED_MOTION(run, m, periods).status, DeckStatus::Ok);
}

}  // namespace
