#include <gtest/gtest.h>

// The lane helpers of the fast kernel, compiled here for two SSE2 lanes: the tests that decide
// whether a double sum stands for the exact one, on the cases where a wrong answer would change bits.
#include "kernel_ops.h"
#include "kernel_lanes.h"

namespace {

using O = VectorOps;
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

// BH = (X0 + AWU) - DAZ through Step, with coefficients that make CH zero, X1 = -DAW and V1 = BH, so
// that a lane is certain exactly when BH is. Lane 0: X0 + AWU is not exact even in extended precision,
// so the extended BH is 0 while the exact sum, and the double sum X0 + (AWU - DAZ), are 1; the lane
// must not be certain. Lane 1: the exact sum is a tie between two floats, which the bound cannot
// settle and the exact sums must: certain, rounded to even.
template <bool FLOATSUM>
void CheckBhCertainty() {
  alignas(16) const double X0[2] = {1.0, 1.0};
  alignas(16) const double AWU[2] = {0x1p70, 0x1p-24};
  alignas(16) const double DAZ[2] = {0x1p70, 0.0};
  alignas(16) const double DAW[2] = {0x1p70, 0.5};
  const LaneBounds lb = BoundsOf(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
  const LaneBounds both[2] = {lb, lb};
  Bounds<O> k;
  LoadBounds<O, 2>(&k, both);
  const O::D x0 = O::Load(X0), awu = O::Load(AWU), daz = O::Load(DAZ), daw = O::Load(DAW), zero = O::Set(0.0);
  const O::D A = O::Max(O::Max(O::Abs(x0), O::Abs(awu)), O::Max(O::Abs(daz), O::Abs(daw)));
  const StepLanes<O> s = Step<O, FLOATSUM>(x0, zero, awu, awu, daw, daz, zero, zero, zero, zero, zero, zero,
                                            O::Set(-1.0), k, A, zero);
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
  EXPECT_EQ(s.ok & 2, 2) << "a tie of exact sums left uncertain";
  EXPECT_EQ(V1[1], 1.0);
}

TEST(LaneHelpers, BhIsCertainOnlyWhereTheExtendedSumRoundsAlike) {
  CheckBhCertainty<true>();
  CheckBhCertainty<false>();
}

}  // namespace
