#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motion_prep.h"

namespace {

// The preparation returns the values the summary shows; no report is involved.
class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    m = Motion{};
    m.FACTOR = 1.0f;
    m.IEQDT = 1;
    periods.NPER = 2;
    periods.PER[1] = 0.1f;
    periods.PER[2] = 2.0f;
  }

  void Uniform(int n, float DT, float value) {
    m.NPTS = m.NUSED = n;
    m.DT = DT;
    for (int k = 1; k <= n; ++k) m.ACC[k] = value;
  }

  PreparedMotion Prepare() { return PrepareMotion(m, periods, ACCCM, TIMES); }

  static Motion m;
  static float ACCCM[MAXPTS + 1], TIMES[MAXPTS + 1];
  PeriodSet periods;
  PreparedMotion p;
};

Motion Preparation::m;
float Preparation::ACCCM[MAXPTS + 1];
float Preparation::TIMES[MAXPTS + 1];

TEST_F(Preparation, ConstantAccelerationIntegratesExactly) {
  // PGV = 981 |a| (N-1) DT and PGD = 981 |a| ((N-1) DT)**2 / 2, both at the last point used;
  // PGAG = |a| at point N-1, because equal values move the time on and the last point is not examined.
  for (float a : {0.1f, -0.1f}) {
    Uniform(101, 0.01f, a);
    p = Prepare();
    const double T = 100 * 0.01;
    EXPECT_NEAR(p.PGV, 981.0 * 0.1 * T, 1e-5 * 981.0 * 0.1 * T) << a;
    EXPECT_NEAR(p.PGD, 981.0 * 0.1 * T * T / 2, 1e-5 * 981.0 * 0.1 * T * T / 2) << a;
    EXPECT_FLOAT_EQ(p.TPGV, 1.0f);
    EXPECT_FLOAT_EQ(p.TPGD, 1.0f);
    EXPECT_EQ(p.PGAG, 0.1f);
    // Worked by hand: 99 x 0.00999999977648258... = 0.98999997787..., whose nearest float is
    // 0.98999994993... (0x1.fae146p-1, not 0.99f); 0.1f x 981 = 98.0999978..., nearest float 98.1f.
    EXPECT_EQ(p.TPGA, 0x1.fae146p-1f);
    EXPECT_EQ(p.PGA, 98.1f);
  }
}

TEST_F(Preparation, LargestValueAtTheLastPointIsNotThePeak) {
  Uniform(50, 0.02f, 0.05f);
  m.ACC[50] = 0.9f;
  m.ACC[10] = -0.3f;
  p = Prepare();
  EXPECT_EQ(p.PGAG, 0.3f);
  // 9 x 0.0199999995529... = 0.17999999597..., nearest float 0x1.70a3d6p-3 (0.18f is 0x1.70a3d8p-3).
  EXPECT_EQ(p.TPGA, 0x1.70a3d6p-3f);
}

TEST_F(Preparation, FactorScalesPeaksAndAccelerations) {
  Uniform(40, 0.01f, 0.0f);
  for (int k = 1; k <= 40; ++k) m.ACC[k] = static_cast<float>(0.2 * std::sin(0.3 * k));
  p = Prepare();
  const float pgd = p.PGD, pgv = p.PGV, pga = p.PGA, pgag = p.PGAG;
  Uniform(40, 0.01f, 0.0f);
  for (int k = 1; k <= 40; ++k) m.ACC[k] = static_cast<float>(0.2 * std::sin(0.3 * k));
  m.FACTOR = 2.0f;
  p = Prepare();
  EXPECT_FLOAT_EQ(p.PGD, 2 * pgd);
  EXPECT_FLOAT_EQ(p.PGV, 2 * pgv);
  EXPECT_FLOAT_EQ(p.PGA, 2 * pga);
  EXPECT_FLOAT_EQ(p.PGAG, 2 * pgag);
  EXPECT_FLOAT_EQ(p.ACC[5], static_cast<float>(0.2 * std::sin(1.5)) * 2.0f * 981.0f);
  EXPECT_FLOAT_EQ(m.ACC[5], static_cast<float>(0.2 * std::sin(1.5)));  // the motion as read stays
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
  p = Prepare();
  EXPECT_FLOAT_EQ(p.DT, 0.02f);
  EXPECT_FLOAT_EQ(p.PERLIM, 0.04f);
  EXPECT_EQ(p.TPGA, 0.01f);  // TIM(2), a time of the record
}

TEST_F(Preparation, OnePointGivesZeroPeaksAtTimeZero) {
  Uniform(5, 0.01f, 0.4f);
  p.TPGA = p.TPGD = p.TPGV = 7.0f;  // left from another motion
  m.NUSED = 1;
  p = Prepare();
  EXPECT_EQ(p.PGD, 0.0f);
  EXPECT_EQ(p.PGV, 0.0f);
  EXPECT_EQ(p.PGAG, 0.0f);
  EXPECT_EQ(p.TPGA, 0.0f);
  EXPECT_EQ(p.TPGD, 0.0f);
  EXPECT_EQ(p.TPGV, 0.0f);
  EXPECT_EQ(p.NUSED, 1);
  EXPECT_EQ(p.NPTS, 5);
  EXPECT_FLOAT_EQ(p.ACC[5], 0.4f * 981.0f);  // every point read is scaled
}

TEST_F(Preparation, ZeroPeakAccelerationIsRefusedOnlyWhenSpectraFollow) {
  RunOptions run{};
  run.NDAMP = 1;
  Uniform(10, 0.01f, 0.0f);
  p = Prepare();
  EXPECT_EQ(CheckPreparedMotion(run, p, periods).status, DeckStatus::Refused);
  run.NDAMP = 0;
  EXPECT_EQ(CheckPreparedMotion(run, p, periods).status, DeckStatus::Ok);
  run.NDAMP = 1;
  periods.NPER = 0;
  EXPECT_EQ(CheckPreparedMotion(run, p, periods).status, DeckStatus::Ok);
}

TEST_F(Preparation, PeriodTooShortForTheSubstepCountIsRefused) {
  RunOptions run{};
  run.NDAMP = 1;
  Uniform(10, 1.0f, 0.1f);
  periods.NPER = 2;
  periods.PER[1] = 20.0f;     // CMPMAX: no substeps
  periods.PER[2] = 1e-9f;     // 10 / 1e-9 substeps per interval do not fit 32 bits
  p = Prepare();
  DeckOutcome o = CheckPreparedMotion(run, p, periods);
  ASSERT_EQ(o.status, DeckStatus::Refused);
  EXPECT_STREQ(o.refusal.field, "PER(2)");
  periods.PER[2] = 1e-8f;     // 1e9 substeps still fit
  EXPECT_EQ(CheckPreparedMotion(run, p, periods).status, DeckStatus::Ok);
}

}  // namespace
