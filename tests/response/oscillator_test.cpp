/*
 * Runs the peak-response routines CMPMAX and UCMPMX on small synthetic records and checks their
 * maxima and times against closed forms, against each other and under a change of sign. Record
 * supplies the motion, OscillatorOf turns a period and a damping ratio into coefficients, and the
 * Run helpers return what the routine stored. The routines count steps, not points, so a full run
 * over n points passes n - 1. The helpers call their routine whatever the period, so the choice of
 * routine and the substep count are tested separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "oscillator.h"
#include "spectrum.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// ACC[1..n] of a uniform record and its time axis TIM[k] = (k - 1) DT.
struct Record {
  // Both vectors are indexed from 1, as the routines read them; slot 0 is spare and n + 2 entries
  // leave one more after the last point.
  std::vector<float> ACC, TIM;
  Record(int n, float DT, float value) : ACC(n + 2, value), TIM(n + 2, 0.0f) {
    for (int k = 1; k <= n; ++k) TIM[k] = static_cast<float>(static_cast<long double>(k - 1) * DT);
  }
};

// Slot 0 is unused; 1 is displacement, 2 velocity and 3 absolute acceleration.
struct Result {
  float RMAX[4];
  float TMAX[4];
};

Result RunCmpmax(const Record& r, int NSTEP, float PER, float DAMP, float DT) {
  const OscillatorTask f = OscillatorOf(PER, DAMP);
  Result out{};
  CMPMAX(0.0f, NSTEP, r.ACC.data(), f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD, DAMP, DT, out.RMAX, out.TMAX);
  return out;
}

Result RunUcmpmx(const Record& r, int NSTEP, float PER, float DAMP) {
  const OscillatorTask f = OscillatorOf(PER, DAMP);
  Result out{};
  UCMPMX(0.0f, NSTEP, r.ACC.data(), r.TIM.data(), PER, f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD, DAMP, out.RMAX,
               out.TMAX);
  return out;
}

TEST(Oscillator, UndampedResponseToConstantAccelerationFollowsTheClosedForm) {
  // X(t) = -(a0/w**2)(1 - cos wt): displacement 2 a0/w**2 and absolute acceleration 2 a0 at half a
  // period, velocity a0/w at a quarter period. The record ends before the next maximum.
  const float a0 = 150.0f, PER = 1.0f, DT = 0.01f;
  // 61 points reach 0.60 s, past the half period at 0.5 s but short of 0.75 s, where the velocity
  // would reach a0/w again with the opposite sign and could take over its time.
  Record r(61, DT, a0);
  const double w = 2.0 * PI / PER;
  for (bool uniform : {true, false}) {
    Result res = uniform ? RunCmpmax(r, 60, PER, 0.0f, DT) : RunUcmpmx(r, 60, PER, 0.0f);
    SCOPED_TRACE(uniform ? "CMPMAX" : "UCMPMX");
    EXPECT_NEAR(res.RMAX[1], 2.0 * a0 / (w * w), 2e-5 * 2.0 * a0 / (w * w));
    EXPECT_NEAR(res.RMAX[2], a0 / w, 2e-5 * a0 / w);
    EXPECT_NEAR(res.RMAX[3], 2.0 * a0, 2e-5 * 2.0 * a0);
    EXPECT_NEAR(res.TMAX[1], 0.5, 1e-6);
    EXPECT_NEAR(res.TMAX[3], 0.5, 1e-6);
    EXPECT_NEAR(res.TMAX[2], 0.25, 0.0101);  // the velocity is flat near its maximum
  }
}

TEST(Oscillator, ShortPeriodAbsoluteAccelerationTendsToTheGroundAcceleration) {
  // A stiff oscillator moves with the ground: its absolute acceleration follows the record.
  const float DT = 0.01f;
  Record r(201, DT, 0.0f);
  for (int k = 1; k <= 201; ++k) r.ACC[k] = static_cast<float>(100.0 * std::sin(2.0 * PI * (k - 1) * DT));
  // The interval is five periods long, so UCMPMX has to cut it: 0.01 x 10 / 0.002 - 0.01 = 49.99
  // gives 50 substeps.
  Result res = RunUcmpmx(r, 200, 0.002f, 0.05f);
  EXPECT_NEAR(res.RMAX[3], 100.0, 0.5);
}

// A value equal to the largest so far still moves the time on, so a response of zeros ends with
// the last time, not 0.
TEST(Oscillator, ZeroRecordMovesEveryTimeToTheLastPoint) {
  const float DT = 0.02f;
  Record r(101, DT, 0.0f);
  Result c = RunCmpmax(r, 100, 1.0f, 0.05f, DT);
  Result u = RunUcmpmx(r, 100, 0.1f, 0.05f);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(c.RMAX[k], 0.0f);
    EXPECT_EQ(u.RMAX[k], 0.0f);
    EXPECT_EQ(c.TMAX[k], 2.0f);  // 100 x 0.0199999995529... = 1.99999995529..., nearest float 2
    EXPECT_EQ(u.TMAX[k], r.TIM[101]);
  }
}

TEST(Oscillator, CallWithoutStepsLeavesTheCallersTimes) {
  const float DT = 0.01f;
  Record r(51, DT, 10.0f);
  for (bool uniform : {true, false}) {
    const OscillatorTask f = OscillatorOf(uniform ? 0.5f : 0.03f, 0.05f);
    // RMAX is left unset because the routine must zero it even when NSTEP is 0; TMAX must come
    // through such a call unchanged.
    float RMAX[4], TMAX[4] = {};
    const auto call = [&](int NSTEP) {
      if (uniform) {
        CMPMAX(0.0f, NSTEP, r.ACC.data(), f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD, 0.05f, DT, RMAX, TMAX);
      } else {
        UCMPMX(0.0f, NSTEP, r.ACC.data(), r.TIM.data(), f.PER, f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD, 0.05f, RMAX,
               TMAX);
      }
    };
    call(50);
    const float kept[4] = {TMAX[0], TMAX[1], TMAX[2], TMAX[3]};
    ASSERT_GT(kept[1], 0.0f);
    call(0);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(RMAX[k], 0.0f) << uniform;
      EXPECT_EQ(TMAX[k], kept[k]) << uniform;
    }
  }
}

// CMPMAX needs a uniform record and a period of at least ten steps. The 0.25 case depends on
// precision: 10 x 0.025f rounded to float is 0.25, which would flip the answer.
TEST(RoutineChoice, TenStepsDecideWithTheProductInExtendedPrecision) {
  const struct {
    int IEQDT;
    float PER, DT;
    bool cmpmax;
  } CASES[] = {
      {1, 0.1f, 0.01f, true},      // 0.100000001 is not below 0.0999999978
      {1, 0.25f, 0.025f, false},   // 10 x 0.025 is 0.2500000037, above 0.25
      {1, 0.0999f, 0.01f, false},
      {1, 20.0f, 0.01f, true},
      {0, 20.0f, 0.01f, false},    // a variable-step record always takes UCMPMX
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(TakesCmpmax(c.IEQDT, c.PER, c.DT), c.cmpmax) << c.PER << " " << c.DT;
  }
}

// The count is the whole part plus one. Taking 0.01 off first keeps two tenths of a period at two
// substeps (1.99), not three; the last pair brackets the switch, 0.999 against 1.001.
TEST(Substeps, CountGrowsByOneForEveryTenthOfThePeriod) {
  const struct {
    long double DTI;
    float PER;
    int NSUB;
  } CASES[] = {
      {0.05L, 0.1f, 5},        // 0.05 x 10 / 0.1 - 0.01 = 4.99
      {0.1L, 1.0f, 1},  {0.15L, 1.0f, 2}, {0.2L, 1.0f, 2}, {0.25L, 1.0f, 3},
      {1.0L, 1.0f, 10}, {1e-30L, 1.0f, 1},  // the shortest interval still gets one substep
      {0.1009L, 1.0f, 1}, {0.1011L, 1.0f, 2},
  };
  for (const auto& c : CASES) EXPECT_EQ(SubstepCount(c.DTI, c.PER), c.NSUB) << static_cast<double>(c.DTI);
}

TEST(Oscillator, OneSubstepPerIntervalAgreesWithTheUniformRoutine) {
  // Between 9.9 and 10 steps per period UCMPMX takes one substep per interval.
  const float DT = 0.01f, PER = 0.0995f;
  Record r(400, DT, 0.0f);
  for (int k = 1; k <= 400; ++k) r.ACC[k] = static_cast<float>(200.0 * std::sin(0.37 * k) * std::exp(-0.004 * k));
  // TakesCmpmax would not choose CMPMAX at this period; it is called directly so that both
  // routines take the same steps.
  Result c = RunCmpmax(r, 399, PER, 0.05f, DT);
  Result u = RunUcmpmx(r, 399, PER, 0.05f);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(u.RMAX[k], c.RMAX[k], 1e-4 * c.RMAX[k]) << k;
    EXPECT_NEAR(u.TMAX[k], c.TMAX[k], 1e-5) << k;
  }
}

TEST(Oscillator, RecordAndItsNegativeGiveTheSameMaximaAndTimes) {
  const float DT = 0.005f;
  Record r(300, DT, 0.0f), n(300, DT, 0.0f);
  for (int k = 1; k <= 300; ++k) {
    r.ACC[k] = static_cast<float>(50.0 * std::cos(0.21 * k) + 3.0 * std::sin(1.7 * k));
    n.ACC[k] = -r.ACC[k];
  }
  for (float PER : {0.02f, 0.5f, 3.0f}) {
    Result a = RunCmpmax(r, 299, PER, 0.02f, DT), b = RunCmpmax(n, 299, PER, 0.02f, DT);
    Result c = RunUcmpmx(r, 299, PER, 0.02f), d = RunUcmpmx(n, 299, PER, 0.02f);
    // Comparing bytes from slot 1 on makes even a zero of the other sign a failure.
    EXPECT_EQ(0, std::memcmp(a.RMAX + 1, b.RMAX + 1, 3 * sizeof(float))) << PER;
    EXPECT_EQ(0, std::memcmp(a.TMAX + 1, b.TMAX + 1, 3 * sizeof(float))) << PER;
    EXPECT_EQ(0, std::memcmp(c.RMAX + 1, d.RMAX + 1, 3 * sizeof(float))) << PER;
    EXPECT_EQ(0, std::memcmp(c.TMAX + 1, d.TMAX + 1, 3 * sizeof(float))) << PER;
  }
}

TEST(Oscillator, VariableStepTimesFallOnTheSubstepEnds) {
  // Intervals of 0.05 s at a period of 0.1 s take five substeps of 0.01 s.
  Record r(41, 0.05f, 0.0f);
  for (int k = 1; k <= 41; ++k) r.ACC[k] = (k % 7 == 3) ? 80.0f : -15.0f;
  Result res = RunUcmpmx(r, 40, 0.1f, 0.05f);
  for (int k = 1; k <= 3; ++k) {
    double steps = res.TMAX[k] / 0.01;
    EXPECT_NEAR(steps, std::round(steps), 1e-3) << res.TMAX[k];
  }
}

}  // namespace
