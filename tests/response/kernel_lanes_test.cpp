#include <gtest/gtest.h>

#include <cmath>

// The lane helpers of the fast kernel, compiled here for two SSE2 lanes: the tests that decide
// whether a double sum stands for the exact one, on the cases where a wrong answer would change bits.
#include "kernel_ops.h"
#include "kernel_lanes.h"

namespace {

using O = Sse2Ops;
static_assert(O::W == 2, "the test TU is built for SSE2");

struct SumCase {
  double a, b;
  bool exact;
};

TEST(LaneHelpers, ExactSumTellsExactDoubleSumsFromRoundedOnes) {
  const SumCase cases[] = {
      {1.5, 2.25, true},
      {0x1p70, 1.0, false},         // the smaller operand absorbed
      {1.0, 0x1p70, false},         // the same, the other way round
      {0x1p70, -0x1p70, true},      // cancellation to zero
      {1.0, 0x1p-52, true},         // the last bit of a double
      {1.0, 0x1p-53, false},        // half of it: a tie, rounded away
      {-3.0, 0x1p-60, false},
      {0x1p-1074, 0x1p-1074, true}, // subnormal doubles
      {0.0, 0.0, true},
  };
  for (const SumCase& c : cases) {
    const O::D a = O::Set(c.a), b = O::Set(c.b);
    const int mask = O::Mask(ExactSum<O>(a, b, O::Add(a, b)));
    EXPECT_EQ(mask, c.exact ? 3 : 0) << c.a << " + " << c.b;
  }
}

struct ThreeCase {
  float a, b, c;
  bool exact;  // what the test must answer
};

// Zeros count as infinite in the smallest magnitude. Where the test says exact, both double sums of
// either order must be exact; at a spread of 2^28 it must decline.
TEST(LaneHelpers, ExactThreeSumHoldsOnlyForExactSums) {
  const float big = 0x1p27f, odd = 1.0f + 0x1p-23f;
  const ThreeCase cases[] = {
      {1.0f, 0x1p-24f, 0.0f, true},               // a tie between two floats, summed exactly
      {big, odd, -big * odd, true},               // a spread of 2^27 with every bit used
      {big * 1.9999999f, odd, 1.0f, false},       // a spread of almost 2^28
      {0x1p70f, 1.0f, 0x1p70f, false},            // cancellation of an absorbed term
      {0.0f, 0.0f, 0.0f, true},
      {0x1p-149f, 0x1p-126f, -0x1p-130f, true},   // subnormal floats
      {-3.0f, 0.0f, 0x1p-40f, false},
  };
  for (const ThreeCase& t : cases) {
    const O::D a = O::Set(t.a), b = O::Set(t.b), c = O::Set(t.c);
    auto key = [](O::D v) { return O::Mask(O::Equal(v, O::Set(0.0))) ? O::Set(HUGE_VAL) : O::Abs(v); };
    const O::D largest = O::Max(O::Max(O::Abs(a), O::Abs(b)), O::Abs(c));
    const O::D smallest = O::Min(O::Min(key(a), key(b)), key(c));
    const int mask = O::Mask(ExactThreeSum<O>(largest, smallest));
    EXPECT_EQ(mask, t.exact ? 3 : 0) << t.a << ", " << t.b << ", " << t.c;
    if (!mask) continue;
    // X0 + (AW - DAZ) as the lanes form it, and (X0 + AW) - DAZ as the extended evaluation does.
    const O::D load = O::Sub(b, c), first = O::Add(a, b);
    EXPECT_EQ(O::Mask(ExactDifference<O>(b, c, load)), 3);
    EXPECT_EQ(O::Mask(ExactSum<O>(a, load, O::Add(a, load))), 3);
    EXPECT_EQ(O::Mask(ExactSum<O>(a, b, first)), 3);
    EXPECT_EQ(O::Mask(ExactDifference<O>(first, c, O::Sub(first, c))), 3);
  }
}

// BH = (X0 + AWU) - DAZ through Step, with coefficients that make CH = BH, X1 = DAZ - AWU - DAW and
// V1 = BH, so that a lane is certain exactly when BH is. Lane 0: X0 + AWU is not exact even in extended
// precision, so the extended BH is 0 while the exact sum, and the double sum X0 + (AWU - DAZ), are 1;
// the lane must not be certain. Lane 1: the exact sum is a tie between two floats, which the bound
// cannot settle: certain and rounded to even by the exact sums of CMPMAX, left uncertain in UCMPMX.
template <bool FLOATSUM>
void CheckBhCertainty() {
  alignas(16) const double X0[2] = {1.0, 1.0};
  alignas(16) const double AWU[2] = {0x1p70, 0x1p-24};
  alignas(16) const double DAZ[2] = {0x1p70, 0.0};
  alignas(16) const double DAW[2] = {0x1p70, 0.5};
  const LaneBounds lb = BoundsOf(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
  const LaneBounds both[2] = {lb, lb};
  Bounds<O> k;
  LoadBounds<O>(k, both);
  const O::D x0 = O::Load(X0), awu = O::Load(AWU), daz = O::Load(DAZ), daw = O::Load(DAW), zero = O::Set(0.0);
  const O::D A = O::Max(O::Max(O::Abs(x0), O::Abs(awu)), O::Max(O::Abs(daz), O::Abs(daw)));
  // As the CMPMAX lanes find it: DAZ is known to be zero in lane 1.
  alignas(16) const double zeroDAZ[2] = {0.0, HUGE_VAL};
  const O::D largest = O::Max(O::Max(O::Abs(awu), O::Abs(daz)), O::Abs(x0));
  const O::D smallest = O::Min(O::Min(O::Abs(awu), O::Max(O::Abs(daz), O::Load(zeroDAZ))), O::Abs(x0));
  const StepInputs<O> in{x0, zero, awu, awu, daw, daz, zero, A, zero, ExactThreeSum<O>(largest, smallest)};
  const StepCoefficients<O> c{zero, O::Set(1.0), zero, zero, zero, O::Set(-1.0)};
  const StepLanes<O> s = Step<O, FLOATSUM>(in, c, k);
  alignas(16) double V1[2];
  O::Store(V1, s.V1);
  for (int lane = 0; lane < 2; ++lane) {
    const float extended = R((X(static_cast<float>(X0[lane])) + X(static_cast<float>(AWU[lane]))) -
                             X(static_cast<float>(DAZ[lane])));
    if (s.ok & (1 << lane)) {
      EXPECT_EQ(static_cast<float>(V1[lane]), extended) << "lane " << lane;
    }
  }
  EXPECT_EQ(s.ok & 1, 0) << "an inexact extended sum taken for exact";
  if (FLOATSUM) {
    // Frequent in CMPMAX: the conversion rounds it to even.
    EXPECT_EQ(s.ok & 2, 2) << "a tie of exact sums left uncertain";
    EXPECT_EQ(V1[1], 1.0);
  } else {
    // Rare in UCMPMX, whose rounding in double takes half-way cases away from zero: left to the exact
    // formulas.
    EXPECT_EQ(s.ok & 2, 0) << "a tie of exact sums taken as rounded";
  }
}

TEST(LaneHelpers, BhIsCertainOnlyWhereTheExtendedSumRoundsAlike) {
  CheckBhCertainty<true>();
  CheckBhCertainty<false>();
}

}  // namespace
