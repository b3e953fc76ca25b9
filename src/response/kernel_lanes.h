#pragma once

// The lane kernels of kernel.h, written once over an operations type O whose vectors hold the W lanes
// of a batch (SSE2: two pairs of double lanes, AVX2: four lanes).
// Included by one source file per instruction set, each with a copy of its own (anonymous namespace).
//
// A single operation on 32-bit values rounds alike in double, extended and float arithmetic and is
// done in float lanes. Every other rounding is checked: the double value and a bound on both
// evaluations' distance from the exact value give an interval that must round to one float. How and
// why: docs/kernel.md.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel_record.h"
#include "oscillator.h"
#include "oscillator_steps.h"

namespace {

#define KORVAB_INLINE inline __attribute__((always_inline))

// Unit roundoffs of double and of the 80-bit format, added (docs/kernel.md §2).
constexpr double U = 0x1p-53 + 0x1p-64;

template <class O>
struct Rounded {
  typename O::D value;  // the 32-bit rounding, widened
  typename O::F single; // the same as a float
  typename O::D ok;     // all ones in the lanes whose rounding is certain
};

// Bounds are kept as BOUND_SCALE = 2 x 2^24 times the bound; SCALE brings |v - f| to that scale
// (docs/kernel.md §2, §3).
constexpr double SCALE = 0x1p24;

// The 32-bit rounding f of v by conversion, certain in the lanes where |v - f| + 2e <= 2^-24 P, P the
// power of two at or below |v|: then no midpoint between floats lies within e of v. Infinite or NaN
// values and bounds fail. Derivation and edge cases: docs/kernel.md §3.
template <class O>
KORVAB_INLINE Rounded<O> Round(typename O::D v, typename O::D E) {
  const auto f = O::ToFloat(v);
  const auto fd = O::FromFloat(f);
  const auto power = O::AndBits(v, 0x7FF0000000000000LL);
  return {fd, f, O::LessEqual(O::Fma(O::Abs(O::Sub(v, fd)), O::Set(SCALE), E), power)};
}

// The 32-bit rounding of v formed in double: v plus half a float ulp of its binade, with its sign,
// cut to 24 significant bits, with Round's test. Right for 2^-126 <= |v| < 2^126 except at ties,
// which the test rejects; Step's floor and LIMIT keep it there (docs/kernel.md §4).
template <class O>
struct RoundedValue {
  typename O::D value;
  typename O::D ok;
};

template <class O>
KORVAB_INLINE RoundedValue<O> RoundInRange(typename O::D v, typename O::D E) {
  const auto signedPower = O::AndBits(v, static_cast<long long>(0xFFF0000000000000ULL));
  const auto fd = O::AndBits(O::Fma(signedPower, O::Set(0x1p-24), v), static_cast<long long>(0xFFFFFFFFE0000000ULL));
  return {fd, O::LessEqual(O::Fma(O::Abs(O::Sub(v, fd)), O::Set(SCALE), E), O::Abs(signedPower))};
}

// All ones in the lanes where s, the double sum of a and b, is their exact sum. Of s - a and s - b,
// the one that subtracts the larger of a and b is exact (as in the fast two-sum algorithm), so it
// gives back the other operand only when s is exact; an exact s gives back both.
template <class O>
KORVAB_INLINE typename O::D ExactSum(typename O::D a, typename O::D b, typename O::D s) {
  return O::And(O::Equal(O::Sub(s, a), b), O::Equal(O::Sub(s, b), a));
}

// The same for s, the double difference a - c.
template <class O>
KORVAB_INLINE typename O::D ExactDifference(typename O::D a, typename O::D c, typename O::D s) {
  return O::And(O::Equal(O::Sub(a, s), c), O::Equal(O::Add(s, c), a));
}

// All ones in the lanes where three 32-bit values sum exactly in double, in any order and in
// extended precision too: `largest` <= 2^27 `smallest` (magnitudes, zeros counted as infinite in
// `smallest`; a zero not known as such only makes the test fail). Why: docs/kernel.md §5.
template <class O>
KORVAB_INLINE typename O::D ExactThreeSum(typename O::D largest, typename O::D smallest) {
  return O::LessEqual(largest, O::Mul(smallest, O::Set(0x1p27)));
}

// Factors of the step formulas' bounds in one vector of lanes: a bound is alpha A + beta M, A the
// largest displacement-like input, M = max(LAMBDA B, |BH|), B the larger velocity-like input. LIMIT
// is the largest max(A, B) for which BH, CH, X1 and V1 stay below 2^126 (docs/kernel.md §2, §6).
template <class O>
struct Bounds {
  typename O::D LAMBDA, aBH, mCH, aX1, mX1, mV1, aAT, mAT, LIMIT;
};

struct LaneBounds {
  double LAMBDA, aBH, mCH, aX1, mX1, mV1, aAT, mAT, LIMIT;
};

// The constants from the coefficients' magnitudes: RWD, ZWD, ES, EC, EP, EQ, ZW2, OMEGA2.
inline LaneBounds BoundsOf(float RWD, float ZWD, float ES, float EC, float EP, float EQ, float ZW2, float OMEGA2) {
  const double a = std::fabs(RWD), z = std::fabs(ZWD), s = std::fabs(ES), c = std::fabs(EC);
  const double p = std::fabs(EP), q = std::fabs(EQ), w = std::fabs(ZW2), o = std::fabs(OMEGA2);
  // The magnitudes of each formula's terms as multiples of A, B and C (docs/kernel.md §2); 1.01: a
  // rounded CH or X1 may exceed its unrounded bound by a rounding.
  const double chB = 2.0 * a, chC = z;
  const double xA = 3.0, xB = s * chB, xC = s * chC + c;
  const double vB = p * 1.01 * chB + 1.0, vC = p * 1.01 * chC + q;
  const double atA = o * 1.01 * xA, atB = w * vB + o * 1.01 * xB, atC = w * vC + o * 1.01 * xC;
  // Rounding errors of both evaluations, twice over: 2 roundings in BH, CH, V1 and AT1, 5 in X1, plus
  // CH's and V1's errors carried into X1 (|ES| <= 1) and AT1; beta B + gamma C <= (beta / LAMBDA +
  // gamma) M.
  const double k2 = BOUND_SCALE * 2.0 * 2.0 * U, k5 = BOUND_SCALE * 2.0 * 5.0 * U;
  const double lambda = a > 0.0 ? a : 1.0;
  const double perB = 1.0 / lambda;
  const double ch = k2 * (chB * perB + chC);
  const double v = k2 * (vB * perB + vC);
  LaneBounds b;
  b.LAMBDA = lambda;
  b.aBH = k2 * 3.0;
  b.mCH = ch;
  b.aX1 = k5 * xA;
  b.mX1 = k5 * (xB * perB + xC) + ch;
  b.mV1 = v;
  b.aAT = k2 * atA;
  b.mAT = k2 * (atB * perB + atC) + w * v;
  // C <= 3.01 A, so every formula is at most gA A + gB B (docs/kernel.md §6).
  const double gain = std::max({3.01 * chC + chB, xA + 3.01 * xC + xB, 3.01 * vC + vB});
  b.LIMIT = 0x1p126 / (gain * 1.01);
  return b;
}

// The coefficients of a step in lanes: the oscillator's RWD and ZWD and the step length's ES, EC, EP
// and EQ (for UCMPMX, those of the interval's substeps).
template <class O>
struct StepCoefficients {
  typename O::D RWD, ZWD, ES, EC, EP, EQ;
};

// The inputs of a step in lanes. X0 and V are certain floats; AWU is the product RW2 x AC that BH adds
// before its rounding, AW its rounding (for CMPMAX AWU is AW); A and B are the magnitudes of the
// bounds. For CMPMAX, sumExact holds the lanes where ExactThreeSum found the three terms of BH to sum
// exactly.
template <class O>
struct StepInputs {
  typename O::D X0, V;
  typename O::D AWU, AW, DAW, DAZ, DAR;
  typename O::D A, B;
  typename O::D sumExact;
};

// What Step gives back: the rounded X1 and V1 (certain in the lanes of `ok`) and what AT1 needs.
template <class O>
struct StepLanes {
  typename O::D X1, V1;
  typename O::D v;       // V1 before its rounding, for AT1
  typename O::D absX1, absV1;
  typename O::D A, M;    // the magnitudes of the bounds, for AT1
  int ok;                // bit per lane: every checked rounding certain
};

// The checked part of a step or substep: BH, CH, X1 and V1. FLOATSUM: CMPMAX, whose BH sums three
// 32-bit values.
template <class O, bool FLOATSUM>
KORVAB_INLINE StepLanes<O> Step(const StepInputs<O>& in, const StepCoefficients<O>& c, const Bounds<O>& bounds) {
  using D = typename O::D;
  // BH = (X0 + AWU) - DAZ, formed as X0 + (AWU - DAZ), adding X0, the last to arrive, once. Where the
  // bound cannot decide, an exact double sum does (docs/kernel.md §5): for CMPMAX by ExactThreeSum,
  // for UCMPMX by two-sum tests looked for only when some lane is uncertain.
  const D load = O::Sub(in.AWU, in.DAZ);
  const D bhSum = O::Add(in.X0, load);
  // The floor of the bounds: 0 when every input is zero, else 2^-126 (docs/kernel.md §4).
  const D largest = O::Max(in.A, in.B);
  const D floor = O::Min(O::Mul(largest, O::Set(0x1p150)), O::Set(0x1p-126));
  const D inRange = O::LessEqual(largest, bounds.LIMIT);
  // With FLOATSUM exact sums are often ties, which only the conversion rounds to even.
  RoundedValue<O> BH;
  if constexpr (FLOATSUM) {
    const Rounded<O> converted = Round<O>(bhSum, O::Mul(bounds.aBH, in.A));
    BH = {converted.value, converted.ok};
  } else {
    BH = RoundInRange<O>(bhSum, O::Fma(bounds.aBH, in.A, floor));
  }
  D bhCertain = BH.ok;
  if (FLOATSUM) {
    bhCertain = O::Or(bhCertain, in.sumExact);
  } else if (O::Mask(BH.ok) != (1 << O::W) - 1) {
    const D sumsExact = O::And(ExactDifference<O>(in.AWU, in.DAZ, load), ExactSum<O>(in.X0, load, bhSum));
    // An exact sum is cut right unless it is a tie or below 2^-126 (docs/kernel.md §5).
    const D distance = O::Fma(O::Abs(O::Sub(bhSum, BH.value)), O::Set(SCALE), O::Set(0x1p-127));
    const D rounds = O::LessMask(distance, O::AndBits(bhSum, 0x7FF0000000000000LL));
    bhCertain = O::Or(bhCertain, O::And(O::And(sumsExact, ExactSum<O>(in.X0, in.AWU, O::Add(in.X0, in.AWU))), rounds));
  }

  // The double evaluations may group and fuse the operations of a formula as they like: the bounds
  // count every product and sum of the formula as rounded.
  const D M = O::Max(O::Mul(bounds.LAMBDA, in.B), O::Abs(BH.value));
  // BH, the latest of CH's terms to be known, is added last.
  const D ch = O::Fma(c.ZWD, BH.value, O::Fma(in.V, c.RWD, O::Mul(c.RWD, in.DAR)));
  const RoundedValue<O> CH = RoundInRange<O>(ch, O::Fma(bounds.mCH, M, floor));

  const D x = O::Fma(ch, c.ES, O::Fma(BH.value, c.EC, O::Sub(O::Sub(in.DAZ, in.AW), in.DAW)));
  const RoundedValue<O> X1 = RoundInRange<O>(x, O::Fma(bounds.aX1, in.A, O::Fma(bounds.mX1, M, floor)));

  const D v = O::Fma(CH.value, c.EP, O::Fnms(BH.value, c.EQ, in.DAR));
  const RoundedValue<O> V1 = RoundInRange<O>(v, O::Fma(bounds.mV1, M, floor));

  // BH is certain by its check or by its exactness; CH, X1 and V1 by their checks within range.
  const int ok = O::Mask(O::And(O::And(O::And(CH.ok, inRange), O::And(X1.ok, V1.ok)), bhCertain));
  return {X1.value, V1.value, v, O::Abs(X1.value), O::Abs(V1.value), in.A, M, ok};
}

// Running maxima of the three responses of a vector of lanes and where they were taken.
template <class O>
struct Peaks {
  typename O::D RMAX[3];
  typename O::D WHERE[3];  // step (CMPMAX) or interval (UCMPMX)
  typename O::D SUB[3];    // substep (UCMPMX)
};

// A value that the held maximum does not exceed replaces it: of equal values the later wins. Only
// the lanes in `take` (already so compared) are updated.
template <class O, bool SUBSTEPS>
KORVAB_INLINE void Take(Peaks<O>& p, int response, typename O::D value, typename O::D take, int where, int sub) {
  p.RMAX[response] = O::Blend(p.RMAX[response], value, take);
  p.WHERE[response] = O::Blend(p.WHERE[response], O::Set(static_cast<double>(where)), take);
  if (SUBSTEPS) p.SUB[response] = O::Blend(p.SUB[response], O::Set(static_cast<double>(sub)), take);
}

template <class O>
KORVAB_INLINE typename O::D Lane(typename O::D v, int lane, double value) {
  alignas(32) double t[O::W];
  O::Store(t, v);
  t[lane] = value;
  return O::Load(t);
}

template <class O>
KORVAB_INLINE double LaneOf(typename O::D v, int lane) {
  alignas(32) double t[O::W];
  O::Store(t, v);
  return t[lane];
}

template <class O>
KORVAB_INLINE float LaneOfF(typename O::F v, int lane) {
  alignas(32) float t[O::W];
  O::StoreF(t, v);
  return t[lane];
}

// Puts the result of the exact formulas into one lane of a step.
template <class O>
KORVAB_INLINE void TakeExact(StepLanes<O>& s, typename O::D& AT1, int lane, const StepResult& r) {
  s.X1 = Lane<O>(s.X1, lane, r.X1);
  s.V1 = Lane<O>(s.V1, lane, r.V1);
  s.absX1 = O::Abs(s.X1);
  s.absV1 = O::Abs(s.V1);
  AT1 = Lane<O>(AT1, lane, r.AT1);
}

template <class O>
void LoadBounds(Bounds<O>& out, const LaneBounds (&b)[O::W]) {
  constexpr int W = O::W;
  alignas(32) double t[9][W];
  for (int lane = 0; lane < W; ++lane) {
    const LaneBounds& l = b[lane];
    const double v[9] = {l.LAMBDA, l.aBH, l.mCH, l.aX1, l.mX1, l.mV1, l.aAT, l.mAT, l.LIMIT};
    for (int i = 0; i < 9; ++i) t[i][lane] = v[i];
  }
  out = {O::Load(t[0]), O::Load(t[1]), O::Load(t[2]), O::Load(t[3]), O::Load(t[4]),
         O::Load(t[5]), O::Load(t[6]), O::Load(t[7]), O::Load(t[8])};
}

// The peak search of one step, over the lanes in `active` when MASKED.
// AT1 is looked at only when some lane is a candidate (AbsoluteAcceleration).
template <class O, bool SUBSTEPS, bool MASKED>
KORVAB_INLINE void PeakSearch(Peaks<O>& peaks, const StepLanes<O>& s, typename O::D AT1, int candidates,
                              typename O::D active, int where, int sub) {
  typename O::D newX = O::NotGreater(peaks.RMAX[0], s.absX1);
  typename O::D newV = O::NotGreater(peaks.RMAX[1], s.absV1);
  if (MASKED) {
    newX = O::And(newX, active);
    newV = O::And(newV, active);
  }
  if (O::Mask(O::Or(newX, newV))) {
    Take<O, SUBSTEPS>(peaks, 0, s.absX1, newX, where, sub);
    Take<O, SUBSTEPS>(peaks, 1, s.absV1, newV, where, sub);
  }
  if (candidates) {
    const typename O::D absAT1 = O::Abs(AT1);
    typename O::D newAT = O::NotGreater(peaks.RMAX[2], absAT1);
    if (MASKED) newAT = O::And(newAT, active);
    Take<O, SUBSTEPS>(peaks, 2, absAT1, newAT, where, sub);
  }
}

// The lanes where AT1 may reach RMAX(3): |V1| |ZW2| + OMEGA2 |X1| bounds |AT1| (docs/kernel.md §9).
template <class O>
KORVAB_INLINE typename O::D Candidates(const StepLanes<O>& s, typename O::D absZW2, typename O::D OMEGA2,
                                       typename O::D threshold) {
  return O::NotLessMask(O::Fma(s.absV1, absZW2, O::Mul(OMEGA2, s.absX1)), threshold);
}

// The lanes where a step may change a maximum: a new RMAX(1) or RMAX(2), or a candidate for RMAX(3).
template <class O>
KORVAB_INLINE int Events(const Peaks<O>& peaks, const StepLanes<O>& s, typename O::D candidates) {
  return O::Mask(O::Or(O::Or(O::NotGreater(peaks.RMAX[0], s.absX1), O::NotGreater(peaks.RMAX[1], s.absV1)),
                       candidates));
}

// AT1 of a step in the candidate lanes, formed and rounded; `uncertain` receives the candidates whose
// rounding is not certain.
template <class O>
KORVAB_INLINE typename O::D AbsoluteAcceleration(const StepLanes<O>& s, typename O::D ZW2, typename O::D OMEGA2,
                                                 const Bounds<O>& bounds, int candidates, int& uncertain) {
  using D = typename O::D;
  uncertain = 0;
  if (!candidates) return O::Set(0.0);
  const D a = O::Fnms(s.v, ZW2, O::Mul(OMEGA2, s.X1));
  const Rounded<O> AT1 = Round<O>(a, O::Fma(bounds.aAT, s.A, O::Mul(bounds.mAT, s.M)));
  uncertain = candidates & ~O::Mask(AT1.ok);
  return AT1.value;
}

// The threshold of the candidates for RMAX(3): a value below it rounds below RMAX3 (margins 2^-22
// relative for normal floats, 2^-149 for subnormal ones; docs/kernel.md §9).
template <class O>
KORVAB_INLINE typename O::D CandidateThreshold(typename O::D RMAX3) {
  return O::Sub(RMAX3, O::Max(O::Mul(RMAX3, O::Set(0x1p-22)), O::Set(0x1p-149)));
}

// The lanes of a float member of W records, one per lane (the tasks or their coefficients).
template <class O, class T>
KORVAB_INLINE typename O::D LanesOf(const T* records, float T::*member) {
  alignas(32) float v[O::W];
  for (int lane = 0; lane < O::W; ++lane) v[lane] = records[lane].*member;
  return O::LoadFloats(v);
}

// The same in float lanes.
template <class O, class T>
KORVAB_INLINE typename O::F FloatLanesOf(const T* records, float T::*member) {
  alignas(32) float v[O::W];
  for (int lane = 0; lane < O::W; ++lane) v[lane] = records[lane].*member;
  return O::LoadF(v);
}

// The oscillators of a batch in lanes, as both routines use them: from each lane's coefficients C
// (CmpmaxCoefficients or UcmpmxConstants) and its task.
template <class O>
struct OscillatorLanes {
  typename O::D RW2, RWD, ZWD, ZW2, absZW2, OMEGA2;
  typename O::F RW2f;  // RW2 in float lanes
};

template <class O, class C>
KORVAB_INLINE OscillatorLanes<O> OscillatorLanesOf(const C (&coefficients)[O::W], const OscillatorTask* tasks) {
  OscillatorLanes<O> o;
  o.RW2f = FloatLanesOf<O>(coefficients, &C::RW2);
  o.RW2 = LanesOf<O>(coefficients, &C::RW2);
  o.RWD = LanesOf<O>(coefficients, &C::RWD);
  o.ZWD = LanesOf<O>(coefficients, &C::ZWD);
  o.ZW2 = LanesOf<O>(coefficients, &C::ZW2);
  o.absZW2 = O::Abs(o.ZW2);
  o.OMEGA2 = LanesOf<O>(tasks, &OscillatorTask::OMEGA2);
  return o;
}

// No maxima yet. (Indices are constants here and everywhere: an index the compiler cannot resolve
// early keeps the peaks in memory.)
template <class O>
KORVAB_INLINE Peaks<O> NoPeaks() {
  Peaks<O> p;
  p.RMAX[0] = p.WHERE[0] = p.SUB[0] = O::Set(0.0);
  p.RMAX[1] = p.WHERE[1] = p.SUB[1] = O::Set(0.0);
  p.RMAX[2] = p.WHERE[2] = p.SUB[2] = O::Set(0.0);
  return p;
}

// Redoes the step of each lane in `lanes` with the exact formulas and puts the results into the step
// and AT1: `exact(lane, X0, V)` is the StepResult of a lane from its state X0, V at the step's start
// (certain floats).
template <class O, class Exact>
KORVAB_INLINE void RedoExactly(StepLanes<O>& s, typename O::D& AT1, int lanes, typename O::D X0, typename O::D V,
                               long long& exactSteps, Exact exact) {
  while (lanes) {
    const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
    lanes &= lanes - 1;
    const StepResult r = exact(lane, static_cast<float>(LaneOf<O>(X0, lane)), static_cast<float>(LaneOf<O>(V, lane)));
    TakeExact<O>(s, AT1, lane, r);
    ++exactSteps;
  }
}

// Puts each lane's maxima into its task: RMAX(1..3) and their times, `time(task, where, sub)` of the
// step (interval) and substep where each was taken.
template <class O, class Time>
KORVAB_INLINE void StorePeaks(const Peaks<O>& peaks, OscillatorTask* tasks, Time time) {
  alignas(32) double RMAX[3][O::W], WHERE[3][O::W], SUB[3][O::W];
  O::Store(RMAX[0], peaks.RMAX[0]);
  O::Store(RMAX[1], peaks.RMAX[1]);
  O::Store(RMAX[2], peaks.RMAX[2]);
  O::Store(WHERE[0], peaks.WHERE[0]);
  O::Store(WHERE[1], peaks.WHERE[1]);
  O::Store(WHERE[2], peaks.WHERE[2]);
  O::Store(SUB[0], peaks.SUB[0]);
  O::Store(SUB[1], peaks.SUB[1]);
  O::Store(SUB[2], peaks.SUB[2]);
  for (int lane = 0; lane < O::W; ++lane) {
    OscillatorTask& t = tasks[lane];
    for (int k = 0; k < 3; ++k) {
      t.RMAX[k + 1] = static_cast<float>(RMAX[k][lane]);
      t.TMAX[k + 1] = time(t, static_cast<int>(WHERE[k][lane]), static_cast<int>(SUB[k][lane]));
    }
  }
}

// CMPMAX over the W lanes of O; tasks holds W tasks (the caller pads a short batch).
template <class O>
void CmpmaxLanes(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                 OscillatorTask* tasks, int real, KernelCounters& counters) {
  using D = typename O::D;
  using F = typename O::F;
  constexpr int W = O::W;
  CmpmaxCoefficients exact[W];
  LaneBounds laneBounds[W];
  for (int lane = 0; lane < W; ++lane) {
    const OscillatorTask& t = tasks[lane];
    const CmpmaxCoefficients c = CmpmaxCoefficientsOf(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
    exact[lane] = c;
    laneBounds[lane] = BoundsOf(c.RWD, c.ZWD, c.ES, c.EC, c.EP, c.EQ, c.ZW2, t.OMEGA2);
  }
  Bounds<O> bounds;
  LoadBounds<O>(bounds, laneBounds);
  const F CZ3f = FloatLanesOf<O>(exact, &CmpmaxCoefficients::CZ3);
  alignas(32) double zero[W];
  for (int lane = 0; lane < W; ++lane) zero[lane] = exact[lane].CZ3 == 0.0f ? HUGE_VAL : 0.0;
  const D zeroCZ3 = O::Load(zero);  // infinite where CZ3 is zero
  const OscillatorLanes<O> oscillators = OscillatorLanesOf<O>(exact, tasks);
  const D absRW2 = O::Abs(oscillators.RW2);
  const StepCoefficients<O> coefficients{
      oscillators.RWD, oscillators.ZWD, LanesOf<O>(exact, &CmpmaxCoefficients::ES),
      LanesOf<O>(exact, &CmpmaxCoefficients::EC), LanesOf<O>(exact, &CmpmaxCoefficients::EP),
      LanesOf<O>(exact, &CmpmaxCoefficients::EQ)};
  D X0, V0, absX0, absV0, threshold;
  X0 = V0 = absX0 = absV0 = threshold = O::Set(0.0);
  Peaks<O> peaks = NoPeaks<O>();
  const D dawBound = O::Set(BOUND_SCALE * 2.0 * U);
  const F DTf = O::SetF(DT);
  const int allLanes = (1 << W) - 1;
  long long exactSteps = 0;

  for (int I = 1; I <= NSTEP; ++I) {
    const D diff = O::Set(rd.D[I]);
    const D DERR = O::Set(rd.DERR[I]);
    const F DAf = O::SetF(rd.DA[I]);
    const F a0f = O::SetF(ACC[I]);
    // DAW = R(DA x RW2) with DA before its rounding: exact in double when DA is short, else checked.
    const D daw = O::Mul(diff, oscillators.RW2);
    Rounded<O> DAW;
    if (rd.SHORT[I]) {
      DAW.single = O::ToFloat(daw);
      DAW.value = O::FromFloat(DAW.single);
      DAW.ok = O::AllLanes();
    } else {
      DAW = Round<O>(daw, O::Fma(O::Abs(daw), dawBound, O::Mul(DERR, absRW2)));
    }
    const D AW = O::FromFloat(O::MulF(oscillators.RW2f, a0f));
    const D DAZ = O::FromFloat(O::MulF(CZ3f, DAf));
    const D DAR = O::FromFloat(O::DivF(DAW.single, DTf));
    const D absAW = O::Abs(AW), absDAZ = O::Abs(DAZ);
    const D largest = O::Max(O::Max(absAW, absDAZ), absX0);
    // AW is zero where ACC(I) is, DAZ where DA or CZ3 is.
    const D zeroAW = O::Set(rd.ZEROACC[I]);
    const D zeroDA = O::Set(rd.ZERODA[I]);
    const D smallest = O::Min(O::Min(O::Max(absAW, zeroAW), O::Max(absDAZ, O::Or(zeroDA, zeroCZ3))), absX0);
    const D B = O::Max(absV0, O::Abs(DAR));
    const D A = O::Max(largest, O::Abs(DAW.value));
    const StepInputs<O> in{X0, V0, AW, AW, DAW.value, DAZ, DAR, A, B, ExactThreeSum<O>(largest, smallest)};
    StepLanes<O> step = Step<O, true>(in, coefficients, bounds);
    const D candidateLanes = Candidates<O>(step, oscillators.absZW2, oscillators.OMEGA2, threshold);
    const int uncertainSteps = ~(step.ok & O::Mask(DAW.ok)) & allLanes;
    // Mostly every rounding is certain and no maximum can change.
    if (uncertainSteps | Events<O>(peaks, step, candidateLanes)) {
      const int candidates = O::Mask(candidateLanes);
      int uncertain = 0;
      D AT1 = AbsoluteAcceleration<O>(step, oscillators.ZW2, oscillators.OMEGA2, bounds, candidates, uncertain);
      const int redone = uncertainSteps | uncertain;
      RedoExactly<O>(step, AT1, redone, X0, V0, exactSteps, [&](int lane, float laneX0, float laneV0) {
        return CmpmaxStep(exact[lane], tasks[lane].OMEGA2, DT, ACC[I], ACC[I + 1], laneX0, laneV0);
      });
      PeakSearch<O, false, false>(peaks, step, AT1, candidates | redone, O::AllLanes(), I, 0);
      if (candidates | redone) threshold = CandidateThreshold<O>(peaks.RMAX[2]);
    }
    X0 = step.X1;
    V0 = step.V1;
    absX0 = step.absX1;
    absV0 = step.absV1;
  }

  StorePeaks<O>(peaks, tasks, [&](const OscillatorTask&, int I, int) { return R(X(TSTART) + X(I) * X(DT)); });
  counters.steps += static_cast<long long>(NSTEP) * real;
  counters.exactSteps += exactSteps;
}

// The coefficients of one interval length for every lane of a UCMPMX batch, as vectors.
template <class O>
struct IntervalEntry {
  int id = -1;     // the interval length the entry holds
  int MAXSUB = 0, MINSUB = 0;
  long long realSubsteps = 0;  // substeps of the lanes that hold wanted tasks
  typename O::D NSUB, INVNSUB, ES, EC, EP, EQ;
  typename O::F H, CZ3;
  Bounds<O> bounds;
  IntervalCoefficients exact[O::W];
};
constexpr int INTERVAL_ENTRIES = 64;

// UCMPMX over the W lanes of O. Every lane takes the intervals in step; within an interval a lane
// with fewer substeps than another waits, masked, for the rest.
template <class O>
void UcmpmxLanes(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                 OscillatorTask* tasks, int real, KernelCounters& counters) {
  using D = typename O::D;
  using F = typename O::F;
  constexpr int W = O::W;
  UcmpmxConstants constants[W];
  for (int lane = 0; lane < W; ++lane) {
    const OscillatorTask& t = tasks[lane];
    constants[lane] = UcmpmxConstantsOf(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
  }
  const OscillatorLanes<O> oscillators = OscillatorLanesOf<O>(constants, tasks);
  D X0, V0, absX0, absV0, threshold;
  X0 = V0 = absX0 = absV0 = threshold = O::Set(0.0);
  Peaks<O> peaks = NoPeaks<O>();
  IntervalEntry<O> entries[INTERVAL_ENTRIES];
  const D daBound = O::Set(BOUND_SCALE * 2.0 * 2.0 * U);
  const int allLanes = (1 << W) - 1;
  long long exactSteps = 0, steps = 0;

  for (int I = 1; I <= NSTEP; ++I) {
    const int id = rd.ID[I];
    IntervalEntry<O>& entry = entries[id % INTERVAL_ENTRIES];
    if (entry.id != id) {
      const Extended dti = rd.LENGTH[id];
      const float DTI = R(dti);
      entry.id = id;
      entry.MAXSUB = 0;
      entry.MINSUB = 1 << 30;
      entry.realSubsteps = 0;
      alignas(32) double nsub[W];
      LaneBounds laneBounds[W];
      for (int lane = 0; lane < W; ++lane) {
        const OscillatorTask& t = tasks[lane];
        const int NSUB = SubstepCount(dti, t.PER);
        IntervalCoefficients& c = entry.exact[lane];
        UcmpmxInterval(c, constants[lane], t.OMEGA3, t.OMEGAD, t.DAMP, DTI, NSUB);
        nsub[lane] = NSUB;
        const UcmpmxConstants& k = constants[lane];
        laneBounds[lane] = BoundsOf(k.RWD, k.ZWD, c.ES, c.EC, c.EP, c.EQ, k.ZW2, t.OMEGA2);
        if (NSUB > entry.MAXSUB) entry.MAXSUB = NSUB;
        if (NSUB < entry.MINSUB) entry.MINSUB = NSUB;
        if (lane < real) entry.realSubsteps += NSUB;
      }
      entry.NSUB = O::Load(nsub);
      entry.INVNSUB = O::Div(O::Set(1.0), entry.NSUB);
      entry.ES = LanesOf<O>(entry.exact, &IntervalCoefficients::ES);
      entry.EC = LanesOf<O>(entry.exact, &IntervalCoefficients::EC);
      entry.EP = LanesOf<O>(entry.exact, &IntervalCoefficients::EP);
      entry.EQ = LanesOf<O>(entry.exact, &IntervalCoefficients::EQ);
      entry.H = FloatLanesOf<O>(entry.exact, &IntervalCoefficients::H);
      entry.CZ3 = FloatLanesOf<O>(entry.exact, &IntervalCoefficients::CZ3);
      LoadBounds<O>(entry.bounds, laneBounds);
    }
    steps += entry.realSubsteps;
    const D diff = O::Set(rd.D[I]);
    const D DERR = O::Set(rd.DERR[I]);
    const F a0f = O::SetF(ACC[I]);
    const StepCoefficients<O> coefficients{oscillators.RWD, oscillators.ZWD, entry.ES, entry.EC, entry.EP, entry.EQ};
    D DAW, DAZ, DAR, loadA, absDAR;
    F DAf, ACf;
    {
      // DA = R((ACC(I + 1) - ACC(I)) / NSUB): with one substep in every lane the record's own 32-bit
      // difference; otherwise the quotient, formed as a product with 1 / NSUB (two roundings), certain
      // or redone.
      int uncertainDA = 0;
      if (entry.MAXSUB == 1) {
        DAf = O::SetF(rd.DA[I]);
      } else {
        const D da = O::Mul(diff, entry.INVNSUB);
        const Rounded<O> DA = Round<O>(da, O::Fma(O::Abs(da), daBound, O::Mul(DERR, entry.INVNSUB)));
        DAf = DA.single;
        uncertainDA = ~O::Mask(DA.ok) & allLanes;
      }
      if (uncertainDA) {
        alignas(32) float DA[O::W];
        O::StoreF(DA, DAf);
        while (uncertainDA) {
          const int lane = __builtin_ctz(static_cast<unsigned>(uncertainDA));
          uncertainDA &= uncertainDA - 1;
          DA[lane] = UcmpmxLoad(entry.exact[lane], constants[lane], ACC[I], ACC[I + 1]).DA;
        }
        DAf = O::LoadF(DA);
      }
      const F DAWf = O::MulF(oscillators.RW2f, DAf);
      DAW = O::FromFloat(DAWf);
      DAZ = O::FromFloat(O::MulF(entry.CZ3, DAf));
      DAR = O::FromFloat(O::DivF(DAWf, entry.H));
      loadA = O::Max(O::Abs(DAZ), O::Abs(DAW));
      absDAR = O::Abs(DAR);
      ACf = a0f;
    }
    // The bounds are used where they are, in the entry: a copy would be stored and reloaded with every
    // interval, most often for a single substep.
    const Bounds<O>& bounds = entry.bounds;
    // One substep of the lanes in `active` (all of them unless MASKED).
    const auto substep = [&](auto masked, int L, D active, int activeLanes) __attribute__((always_inline)) {
      constexpr bool MASKED = decltype(masked)::value;
      const D AC = O::FromFloat(ACf);
      const D awu = O::Mul(oscillators.RW2, AC);
      const D AW = O::FromFloat(O::MulF(oscillators.RW2f, ACf));
      const D A = O::Max(O::Max(absX0, O::Abs(awu)), loadA);
      const D B = O::Max(absV0, absDAR);
      const StepInputs<O> in{X0, V0, awu, AW, DAW, DAZ, DAR, A, B, O::Set(0.0)};
      StepLanes<O> step = Step<O, false>(in, coefficients, bounds);
      const D candidateLanes = Candidates<O>(step, oscillators.absZW2, oscillators.OMEGA2, threshold);
      const int uncertainSteps = ~step.ok & activeLanes;
      // Mostly every rounding is certain and no maximum can change; an event in a waiting lane
      // only takes the longer way, which masks it.
      if (uncertainSteps | Events<O>(peaks, step, candidateLanes)) {
        const int candidates = O::Mask(candidateLanes) & activeLanes;
        int uncertain = 0;
        D AT1 = AbsoluteAcceleration<O>(step, oscillators.ZW2, oscillators.OMEGA2, bounds, candidates, uncertain);
        const int redone = uncertainSteps | uncertain;
        RedoExactly<O>(step, AT1, redone, X0, V0, exactSteps, [&](int lane, float laneX0, float laneV0) {
          IntervalLoad laneLoad;
          laneLoad.DA = LaneOfF<O>(DAf, lane);
          laneLoad.DAW = static_cast<float>(LaneOf<O>(DAW, lane));
          laneLoad.DAZ = static_cast<float>(LaneOf<O>(DAZ, lane));
          laneLoad.DAR = static_cast<float>(LaneOf<O>(DAR, lane));
          return UcmpmxSubstep(entry.exact[lane], constants[lane], laneLoad, tasks[lane].OMEGA2,
                               LaneOfF<O>(ACf, lane), laneX0, laneV0);
        });
        PeakSearch<O, true, MASKED>(peaks, step, AT1, candidates | redone, active, I, L);
        if (candidates | redone) threshold = CandidateThreshold<O>(peaks.RMAX[2]);
      }
      // The sum of two 32-bit values rounds alike in float and in extended precision.
      const F next = O::AddF(DAf, ACf);
      if (!MASKED) {
        X0 = step.X1;
        V0 = step.V1;
        absX0 = step.absX1;
        absV0 = step.absV1;
        ACf = next;
      } else {
        X0 = O::Blend(X0, step.X1, active);
        V0 = O::Blend(V0, step.V1, active);
        absX0 = O::Abs(X0);
        absV0 = O::Abs(V0);
        ACf = O::BlendF(ACf, next, active);
      }
    };
    // Up to the smallest substep count of the interval every lane takes the substep; above it the
    // lanes with fewer substeps (at least the one of MINSUB) wait. The first substep, which every
    // interval has, stands alone.
    substep(std::false_type(), 1, O::AllLanes(), allLanes);
    for (int L = 2; L <= entry.MAXSUB; ++L) {
      if (L <= entry.MINSUB) {
        substep(std::false_type(), L, O::AllLanes(), allLanes);
      } else {
        const D active = O::NotGreater(O::Set(static_cast<double>(L)), entry.NSUB);
        const int activeLanes = O::Mask(active);
        if (activeLanes) substep(std::true_type(), L, active, activeLanes);
      }
    }
  }

  StorePeaks<O>(peaks, tasks, [&](const OscillatorTask& t, int I, int L) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float H = R(X(R(dti)) / X(SubstepCount(dti, t.PER)));
    return R((X(TIM[I]) + X(L) * X(H)) + X(TSTART));
  });
  counters.steps += steps;
  counters.exactSteps += exactSteps;
}

// Runs `count` tasks W at a time, run(batch, real) on W tasks of which the first `real` are wanted: the
// caller's own where a batch is full, else a copy padded with the last wanted task.
template <class O, class Run>
void InBatches(OscillatorTask* tasks, int count, Run run) {
  for (int first = 0; first < count; first += O::W) {
    const int real = std::min(O::W, count - first);
    if (real == O::W) {
      run(tasks + first, real);
      continue;
    }
    OscillatorTask batch[O::W];
    std::copy(tasks + first, tasks + count, batch);
    std::fill(batch + real, batch + O::W, batch[real - 1]);
    run(batch, real);
    std::copy(batch, batch + real, tasks + first);
  }
}

template <class O>
void CmpmaxRow(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd, OscillatorTask* tasks,
               int count, KernelCounters& counters) {
  InBatches<O>(tasks, count, [&](OscillatorTask* batch, int real) {
    CmpmaxLanes<O>(TSTART, NSTEP, ACC, DT, rd, batch, real, counters);
  });
}

template <class O>
void UcmpmxRow(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
               OscillatorTask* tasks, int count, KernelCounters& counters) {
  InBatches<O>(tasks, count, [&](OscillatorTask* batch, int real) {
    UcmpmxLanes<O>(TSTART, NSTEP, ACC, TIM, rd, batch, real, counters);
  });
}

// The row of the lanes of O, its batch width theirs.
template <class O>
constexpr LaneKernel LaneRow(const char* name, bool (*supported)()) {
  return {name, O::W, supported, CmpmaxRow<O>, UcmpmxRow<O>};
}

}  // namespace

#undef KORVAB_INLINE
