#pragma once

// The lane kernels of kernel.h, written once over an operations type O (SSE2 with two double lanes,
// AVX2 with four) and G interleaved vectors, so that independent periods hide each other's latency.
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

template <class O>
struct StepLanes {
  typename O::D X1, V1;
  typename O::D v;       // V1 before its rounding, for AT1
  typename O::D absX1, absV1;
  typename O::D A, M;    // the magnitudes of the bounds, for AT1
  int ok;                // bit per lane: every checked rounding certain
};

// The checked part of a step or substep: BH, CH, X1 and V1. AWU is the product RW2 x ACC that BH adds
// before its rounding (AW itself for CMPMAX); A and B are the magnitudes of the bounds. With FLOATSUM
// (CMPMAX), `sumExact` holds the lanes where ExactThreeSum found the three terms of BH to sum exactly.
template <class O, bool FLOATSUM>
KORVAB_INLINE StepLanes<O> Step(typename O::D X0, typename O::D V, typename O::D AWU, typename O::D AW,
                                typename O::D DAW, typename O::D DAZ, typename O::D DAR, typename O::D RWD,
                                typename O::D ZWD, typename O::D ES, typename O::D EC, typename O::D EP,
                                typename O::D EQ, const Bounds<O>& bounds, typename O::D A, typename O::D B,
                                typename O::D sumExact) {
  using D = typename O::D;
  // BH = (X0 + AWU) - DAZ, formed as X0 + (AWU - DAZ), adding X0, the last to arrive, once. Where the
  // bound cannot decide, an exact double sum does (docs/kernel.md §5): for CMPMAX by ExactThreeSum,
  // for UCMPMX by two-sum tests looked for only when some lane is uncertain.
  const D load = O::Sub(AWU, DAZ);
  const D bhSum = O::Add(X0, load);
  // The floor of the bounds: 0 when every input is zero, else 2^-126 (docs/kernel.md §4).
  const D AB = O::Max(A, B);
  const D floor = O::Min(O::Mul(AB, O::Set(0x1p150)), O::Set(0x1p-126));
  const D inRange = O::LessEqual(AB, bounds.LIMIT);
  // With FLOATSUM exact sums are often ties, which only the conversion rounds to even.
  RoundedValue<O> BH;
  if constexpr (FLOATSUM) {
    const Rounded<O> converted = Round<O>(bhSum, O::Mul(bounds.aBH, A));
    BH = {converted.value, converted.ok};
  } else {
    BH = RoundInRange<O>(bhSum, O::Fma(bounds.aBH, A, floor));
  }
  D bhCertain = BH.ok;
  if (FLOATSUM) {
    bhCertain = O::Or(bhCertain, sumExact);
  } else if (O::Mask(BH.ok) != (1 << O::W) - 1) {
    const D sumsExact = O::And(ExactDifference<O>(AWU, DAZ, load), ExactSum<O>(X0, load, bhSum));
    // An exact sum is cut right unless it is a tie or below 2^-126 (docs/kernel.md §5).
    const D distance = O::Fma(O::Abs(O::Sub(bhSum, BH.value)), O::Set(SCALE), O::Set(0x1p-127));
    const D rounds = O::LessMask(distance, O::AndBits(bhSum, 0x7FF0000000000000LL));
    bhCertain = O::Or(bhCertain, O::And(O::And(sumsExact, ExactSum<O>(X0, AWU, O::Add(X0, AWU))), rounds));
  }

  // The double evaluations may group and fuse the operations of a formula as they like: the bounds
  // count every product and sum of the formula as rounded.
  const D M = O::Max(O::Mul(bounds.LAMBDA, B), O::Abs(BH.value));
  // BH, the latest of CH's terms to be known, is added last.
  const D ch = O::Fma(ZWD, BH.value, O::Fma(V, RWD, O::Mul(RWD, DAR)));
  const RoundedValue<O> CH = RoundInRange<O>(ch, O::Fma(bounds.mCH, M, floor));

  const D x = O::Fma(ch, ES, O::Fma(BH.value, EC, O::Sub(O::Sub(DAZ, AW), DAW)));
  const RoundedValue<O> X1 = RoundInRange<O>(x, O::Fma(bounds.aX1, A, O::Fma(bounds.mX1, M, floor)));

  const D v = O::Fma(CH.value, EP, O::Fnms(BH.value, EQ, DAR));
  const RoundedValue<O> V1 = RoundInRange<O>(v, O::Fma(bounds.mV1, M, floor));

  // BH is certain by its check or by its exactness; CH, X1 and V1 by their checks within range.
  const int ok = O::Mask(O::And(O::And(O::And(CH.ok, inRange), O::And(X1.ok, V1.ok)), bhCertain));
  return {X1.value, V1.value, v, O::Abs(X1.value), O::Abs(V1.value), A, M, ok};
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
KORVAB_INLINE void Take(Peaks<O>& p, int bounds, typename O::D value, typename O::D take, int where, int sub) {
  p.RMAX[bounds] = O::Blend(p.RMAX[bounds], value, take);
  p.WHERE[bounds] = O::Blend(p.WHERE[bounds], O::Set(static_cast<double>(where)), take);
  if (SUBSTEPS) p.SUB[bounds] = O::Blend(p.SUB[bounds], O::Set(static_cast<double>(sub)), take);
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

template <class O, int N>
void LoadBounds(Bounds<O>* out, const LaneBounds (&b)[N]) {
  constexpr int W = O::W;
  for (int g = 0; g < N / W; ++g) {
    alignas(32) double t[9][W];
    for (int lane = 0; lane < W; ++lane) {
      const LaneBounds& l = b[g * W + lane];
      const double v[9] = {l.LAMBDA, l.aBH, l.mCH, l.aX1, l.mX1, l.mV1, l.aAT, l.mAT, l.LIMIT};
      for (int i = 0; i < 9; ++i) t[i][lane] = v[i];
    }
    out[g] = {O::Load(t[0]), O::Load(t[1]), O::Load(t[2]), O::Load(t[3]), O::Load(t[4]),
            O::Load(t[5]), O::Load(t[6]), O::Load(t[7]), O::Load(t[8])};
  }
}

// The peak search of one step, over the lanes in `active` when MASKED.
// AT1 is looked at only when some lane is a candidate (AbsoluteAcceleration).
template <class O, bool SUBSTEPS, bool MASKED>
KORVAB_INLINE void PeakSearch(Peaks<O>& peaks, const StepLanes<O>& s, typename O::D AT1, int candidates,
                              typename O::D active, int where, int sub) {
  typename O::D m1 = O::NotGreater(peaks.RMAX[0], s.absX1);
  typename O::D m2 = O::NotGreater(peaks.RMAX[1], s.absV1);
  if (MASKED) {
    m1 = O::And(m1, active);
    m2 = O::And(m2, active);
  }
  if (O::Mask(O::Or(m1, m2))) {
    Take<O, SUBSTEPS>(peaks, 0, s.absX1, m1, where, sub);
    Take<O, SUBSTEPS>(peaks, 1, s.absV1, m2, where, sub);
  }
  if (candidates) {
    const typename O::D absAT1 = O::Abs(AT1);
    typename O::D m3 = O::NotGreater(peaks.RMAX[2], absAT1);
    if (MASKED) m3 = O::And(m3, active);
    Take<O, SUBSTEPS>(peaks, 2, absAT1, m3, where, sub);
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

// CMPMAX over N = W x G lanes; tasks holds N tasks (the caller pads a short batch).
template <class O, int G>
void CmpmaxLanes(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                 OscillatorTask* tasks, int real, KernelCounters& counters) {
  using D = typename O::D;
  using F = typename O::F;
  constexpr int W = O::W, N = W * G;
  CmpmaxCoefficients exact[N];
  LaneBounds laneBounds[N];
  alignas(32) float fRW2[N + 4], fCZ3[N + 4], fRWD[N], fZWD[N], fES[N], fEC[N], fEP[N], fEQ[N], fZW2[N],
      fOMEGA2[N];
  for (int n = 0; n < N; ++n) {
    const OscillatorTask& t = tasks[n];
    const CmpmaxCoefficients c = CmpmaxCoefficientsOf(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
    exact[n] = c;
    fRW2[n] = c.RW2;
    fCZ3[n] = c.CZ3;
    fRWD[n] = c.RWD;
    fZWD[n] = c.ZWD;
    fES[n] = c.ES;
    fEC[n] = c.EC;
    fEP[n] = c.EP;
    fEQ[n] = c.EQ;
    fZW2[n] = c.ZW2;
    fOMEGA2[n] = t.OMEGA2;
    laneBounds[n] = BoundsOf(c.RWD, c.ZWD, c.ES, c.EC, c.EP, c.EQ, c.ZW2, t.OMEGA2);
  }
  Bounds<O> bounds[G];
  LoadBounds<O, N>(bounds, laneBounds);
  D RW2[G], absRW2[G], RWD[G], ZWD[G], ES[G], EC[G], EP[G], EQ[G], ZW2[G], absZW2[G], OMEGA2[G], threshold[G];
  D zeroCZ3[G];  // infinite where CZ3 is zero
  F RW2f[G], CZ3f[G];
  D XS[G], VS[G], absX[G], absV[G];
  Peaks<O> peaks[G];
  for (int g = 0; g < G; ++g) {
    const int o = g * W;
    RW2f[g] = O::LoadF(fRW2 + o);
    CZ3f[g] = O::LoadF(fCZ3 + o);
    alignas(32) double zero[W];
    for (int lane = 0; lane < W; ++lane) zero[lane] = fCZ3[o + lane] == 0.0f ? HUGE_VAL : 0.0;
    zeroCZ3[g] = O::Load(zero);
    RW2[g] = O::LoadFloats(fRW2 + o);
    absRW2[g] = O::Abs(RW2[g]);
    RWD[g] = O::LoadFloats(fRWD + o);
    ZWD[g] = O::LoadFloats(fZWD + o);
    ES[g] = O::LoadFloats(fES + o);
    EC[g] = O::LoadFloats(fEC + o);
    EP[g] = O::LoadFloats(fEP + o);
    EQ[g] = O::LoadFloats(fEQ + o);
    ZW2[g] = O::LoadFloats(fZW2 + o);
    absZW2[g] = O::Abs(ZW2[g]);
    OMEGA2[g] = O::LoadFloats(fOMEGA2 + o);
    XS[g] = VS[g] = absX[g] = absV[g] = O::Set(0.0);
    for (int kk = 0; kk < 3; ++kk) peaks[g].RMAX[kk] = peaks[g].WHERE[kk] = peaks[g].SUB[kk] = O::Set(0.0);
    threshold[g] = O::Set(0.0);
  }
  const D c1 = O::Set(BOUND_SCALE * 2.0 * U), all = O::AllLanes();
  const F DTf = O::SetF(DT);
  const int full = (1 << W) - 1;
  long long exactSteps = 0;

  for (int I = 1; I <= NSTEP; ++I) {
    const D d = O::Set(rd.D[I]);
    const D derr2 = O::Set(rd.DERR[I]);
    const F DAf = O::SetF(rd.DA[I]);
    const F a0f = O::SetF(ACC[I]);
    const D zeroAW = O::Set(rd.ZEROACC[I]);
    const D zeroDA = O::Set(rd.ZERODA[I]);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      // DAW = R(DA x RW2) with DA before its rounding: exact in double when DA is short, else checked.
      const D p = O::Mul(d, RW2[g]);
      Rounded<O> DAW;
      if (rd.SHORT[I]) {
        DAW.single = O::ToFloat(p);
        DAW.value = O::FromFloat(DAW.single);
        DAW.ok = O::AllLanes();
      } else {
        DAW = Round<O>(p, O::Fma(O::Abs(p), c1, O::Mul(derr2, absRW2[g])));
      }
      const D AW = O::FromFloat(O::MulF(RW2f[g], a0f));
      const D DAZ = O::FromFloat(O::MulF(CZ3f[g], DAf));
      const D DAR = O::FromFloat(O::DivF(DAW.single, DTf));
      const D absAW = O::Abs(AW), absDAZ = O::Abs(DAZ);
      const D largest = O::Max(O::Max(absAW, absDAZ), absX[g]);
      const D A = O::Max(largest, O::Abs(DAW.value));
      const D B = O::Max(absV[g], O::Abs(DAR));
      // AW is zero where ACC(I) is, DAZ where DA or CZ3 is.
      const D smallest = O::Min(O::Min(O::Max(absAW, zeroAW), O::Max(absDAZ, O::Or(zeroDA, zeroCZ3[g]))), absX[g]);
      StepLanes<O> s = Step<O, true>(XS[g], VS[g], AW, AW, DAW.value, DAZ, DAR, RWD[g], ZWD[g], ES[g], EC[g],
                                     EP[g], EQ[g], bounds[g], A, B, ExactThreeSum<O>(largest, smallest));
      const D candidateLanes = Candidates<O>(s, absZW2[g], OMEGA2[g], threshold[g]);
      const int uncertainSteps = ~(s.ok & O::Mask(DAW.ok)) & full;
      // Mostly every rounding is certain and no maximum can change.
      if (uncertainSteps | Events<O>(peaks[g], s, candidateLanes)) {
        const int candidates = O::Mask(candidateLanes);
        int uncertain = 0;
        D AT1 = AbsoluteAcceleration<O>(s, ZW2[g], OMEGA2[g], bounds[g], candidates, uncertain);
        int bad = uncertainSteps | uncertain;
        const int redone = bad;
        while (bad) {
          const int lane = __builtin_ctz(static_cast<unsigned>(bad));
          bad &= bad - 1;
          const int n = g * W + lane;
          const StepResult r = CmpmaxStep(exact[n], fOMEGA2[n], DT, ACC[I], ACC[I + 1],
                                           static_cast<float>(LaneOf<O>(XS[g], lane)),
                                           static_cast<float>(LaneOf<O>(VS[g], lane)));
          TakeExact<O>(s, AT1, lane, r);
          ++exactSteps;
        }
        PeakSearch<O, false, false>(peaks[g], s, AT1, candidates | redone, all, I, 0);
        if (candidates | redone) threshold[g] = CandidateThreshold<O>(peaks[g].RMAX[2]);
      }
      XS[g] = s.X1;
      VS[g] = s.V1;
      absX[g] = s.absX1;
      absV[g] = s.absV1;
    }
  }

  for (int g = 0; g < G; ++g) {
    for (int lane = 0; lane < W; ++lane) {
      OscillatorTask& t = tasks[g * W + lane];
      for (int kk = 0; kk < 3; ++kk) {
        t.RMAX[kk + 1] = static_cast<float>(LaneOf<O>(peaks[g].RMAX[kk], lane));
        const int I = static_cast<int>(LaneOf<O>(peaks[g].WHERE[kk], lane));
        t.TMAX[kk + 1] = R(X(TSTART) + X(I) * X(DT));
      }
    }
  }
  counters.steps += static_cast<long long>(NSTEP) * real;
  counters.exactSteps += exactSteps;
}

// The coefficients of one interval length for every lane of a UCMPMX batch, as vectors.
template <class O, int G>
struct IntervalEntry {
  static constexpr int N = O::W * G;
  int id = -1;     // the interval length the entry holds
  int MAXSUB = 0, MINSUB = 0;
  long long realSubsteps = 0;  // substeps of the lanes that hold wanted tasks
  typename O::D NSUB[G], INVNSUB[G], ES[G], EC[G], EP[G], EQ[G];
  typename O::F H[G], CZ3[G];
  Bounds<O> bounds[G];
  IntervalCoefficients exact[N];
};
constexpr int INTERVAL_ENTRIES = 64;

// UCMPMX over N = W x G lanes. Every lane takes the intervals in step; within an interval a lane
// with fewer substeps than another waits, masked, for the rest.
template <class O, int G>
void UcmpmxLanes(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                 OscillatorTask* tasks, int real, KernelCounters& counters) {
  using D = typename O::D;
  using F = typename O::F;
  constexpr int W = O::W, N = W * G;
  UcmpmxConstants constants[N];
  alignas(32) float fRW2[N + 4], fRWD[N], fZWD[N], fZW2[N], fOMEGA2[N];
  for (int n = 0; n < N; ++n) {
    const OscillatorTask& t = tasks[n];
    constants[n] = UcmpmxConstantsOf(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
    fRW2[n] = constants[n].RW2;
    fRWD[n] = constants[n].RWD;
    fZWD[n] = constants[n].ZWD;
    fZW2[n] = constants[n].ZW2;
    fOMEGA2[n] = t.OMEGA2;
  }
  D RW2[G], RWD[G], ZWD[G], ZW2[G], absZW2[G], OMEGA2[G], XS[G], VS[G], absX[G], absV[G], threshold[G];
  F RW2f[G];
  Peaks<O> peaks[G];
  for (int g = 0; g < G; ++g) {
    const int o = g * W;
    RW2f[g] = O::LoadF(fRW2 + o);
    RW2[g] = O::LoadFloats(fRW2 + o);
    RWD[g] = O::LoadFloats(fRWD + o);
    ZWD[g] = O::LoadFloats(fZWD + o);
    ZW2[g] = O::LoadFloats(fZW2 + o);
    absZW2[g] = O::Abs(ZW2[g]);
    OMEGA2[g] = O::LoadFloats(fOMEGA2 + o);
    XS[g] = VS[g] = absX[g] = absV[g] = O::Set(0.0);
    for (int kk = 0; kk < 3; ++kk) peaks[g].RMAX[kk] = peaks[g].WHERE[kk] = peaks[g].SUB[kk] = O::Set(0.0);
    threshold[g] = O::Set(0.0);
  }
  IntervalEntry<O, G> entries[INTERVAL_ENTRIES];
  const D c2 = O::Set(BOUND_SCALE * 2.0 * 2.0 * U);
  const int full = (1 << W) - 1;
  long long exactSteps = 0, steps = 0;

  for (int I = 1; I <= NSTEP; ++I) {
    const int id = rd.ID[I];
    IntervalEntry<O, G>& entry = entries[id % INTERVAL_ENTRIES];
    if (entry.id != id) {
      const Extended dti = rd.LENGTH[id];
      const float DTI = R(dti);
      entry.id = id;
      entry.MAXSUB = 0;
      entry.MINSUB = 1 << 30;
      entry.realSubsteps = 0;
      alignas(32) float H[N + 4], CZ3[N + 4], ES[N], EC[N], EP[N], EQ[N];
      alignas(32) double nsub[N];
      LaneBounds laneBounds[N];
      for (int n = 0; n < N; ++n) {
        const OscillatorTask& t = tasks[n];
        const int NSUB = SubstepCount(dti, t.PER);
        IntervalCoefficients& c = entry.exact[n];
        UcmpmxInterval(c, constants[n], t.OMEGA3, t.OMEGAD, t.DAMP, DTI, NSUB);
        H[n] = c.H;
        CZ3[n] = c.CZ3;
        ES[n] = c.ES;
        EC[n] = c.EC;
        EP[n] = c.EP;
        EQ[n] = c.EQ;
        nsub[n] = NSUB;
        laneBounds[n] = BoundsOf(constants[n].RWD, constants[n].ZWD, c.ES, c.EC, c.EP, c.EQ, constants[n].ZW2, t.OMEGA2);
        if (NSUB > entry.MAXSUB) entry.MAXSUB = NSUB;
        if (NSUB < entry.MINSUB) entry.MINSUB = NSUB;
        if (n < real) entry.realSubsteps += NSUB;
      }
      for (int g = 0; g < G; ++g) {
        const int o = g * W;
        entry.NSUB[g] = O::Load(nsub + o);
        entry.INVNSUB[g] = O::Div(O::Set(1.0), entry.NSUB[g]);
        entry.ES[g] = O::LoadFloats(ES + o);
        entry.EC[g] = O::LoadFloats(EC + o);
        entry.EP[g] = O::LoadFloats(EP + o);
        entry.EQ[g] = O::LoadFloats(EQ + o);
        entry.H[g] = O::LoadF(H + o);
        entry.CZ3[g] = O::LoadF(CZ3 + o);
      }
      LoadBounds<O, N>(entry.bounds, laneBounds);
    }
    const Bounds<O>* bounds = entry.bounds;
    steps += entry.realSubsteps;
    const D d = O::Set(rd.D[I]);
    const D derr2 = O::Set(rd.DERR[I]);
    const F a0f = O::SetF(ACC[I]);
    // Local copies of the interval's vectors, which the stores of the substeps cannot alias.
    D NSUB[G], ES[G], EC[G], EP[G], EQ[G];
    for (int g = 0; g < G; ++g) {
      NSUB[g] = entry.NSUB[g];
      ES[g] = entry.ES[g];
      EC[g] = entry.EC[g];
      EP[g] = entry.EP[g];
      EQ[g] = entry.EQ[g];
    }
    D DAW[G], DAZ[G], DAR[G], loadA[G], absDAR[G];
    F DAf[G], ACf[G];
    for (int g = 0; g < G; ++g) {
      const int o = g * W;
      // DA = R((ACC(I + 1) - ACC(I)) / NSUB): with one substep in every lane the record's own 32-bit
      // difference; otherwise the quotient, formed as a product with 1 / NSUB (two roundings), certain
      // or redone.
      int bad = 0;
      if (entry.MAXSUB == 1) {
        DAf[g] = O::SetF(rd.DA[I]);
      } else {
        const D q = O::Mul(d, entry.INVNSUB[g]);
        const Rounded<O> da = Round<O>(q, O::Fma(O::Abs(q), c2, O::Mul(derr2, entry.INVNSUB[g])));
        DAf[g] = da.single;
        bad = ~O::Mask(da.ok) & full;
      }
      if (bad) {
        alignas(32) float t[O::W];
        O::StoreF(t, DAf[g]);
        while (bad) {
          const int lane = __builtin_ctz(static_cast<unsigned>(bad));
          bad &= bad - 1;
          const int n = o + lane;
          t[lane] = UcmpmxLoad(entry.exact[n], constants[n], ACC[I], ACC[I + 1]).DA;
        }
        DAf[g] = O::LoadF(t);
      }
      const F DAWf = O::MulF(RW2f[g], DAf[g]);
      DAW[g] = O::FromFloat(DAWf);
      DAZ[g] = O::FromFloat(O::MulF(entry.CZ3[g], DAf[g]));
      DAR[g] = O::FromFloat(O::DivF(DAWf, entry.H[g]));
      loadA[g] = O::Max(O::Abs(DAZ[g]), O::Abs(DAW[g]));
      absDAR[g] = O::Abs(DAR[g]);
      ACf[g] = a0f;
    }
    for (int L = 1; L <= entry.MAXSUB; ++L) {
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        // Up to the smallest substep count of the interval every lane takes the substep.
        D active = O::AllLanes();
        int activeLanes = full;
        if (L > entry.MINSUB) {
          active = O::NotGreater(O::Set(static_cast<double>(L)), NSUB[g]);
          activeLanes = O::Mask(active);
          if (!activeLanes) continue;
        }
        const D AC = O::FromFloat(ACf[g]);
        const D awu = O::Mul(RW2[g], AC);
        const D AW = O::FromFloat(O::MulF(RW2f[g], ACf[g]));
        const D A = O::Max(O::Max(absX[g], O::Abs(awu)), loadA[g]);
        const D B = O::Max(absV[g], absDAR[g]);
        StepLanes<O> s = Step<O, false>(XS[g], VS[g], awu, AW, DAW[g], DAZ[g], DAR[g], RWD[g], ZWD[g], ES[g],
                                        EC[g], EP[g], EQ[g], bounds[g], A, B, O::Set(0.0));
        const D candidateLanes = Candidates<O>(s, absZW2[g], OMEGA2[g], threshold[g]);
        const int uncertainSteps = ~s.ok & activeLanes;
        // Mostly every rounding is certain and no maximum can change; an event in a waiting lane
        // only takes the longer way, which masks it.
        if (uncertainSteps | Events<O>(peaks[g], s, candidateLanes)) {
          const int candidates = O::Mask(candidateLanes) & activeLanes;
          int uncertain = 0;
          D AT1 = AbsoluteAcceleration<O>(s, ZW2[g], OMEGA2[g], bounds[g], candidates, uncertain);
          int bad = uncertainSteps | uncertain;
          const int redone = bad;
          while (bad) {
            const int lane = __builtin_ctz(static_cast<unsigned>(bad));
            bad &= bad - 1;
            const int n = g * W + lane;
            IntervalLoad l;
            l.DA = LaneOfF<O>(DAf[g], lane);
            l.DAW = static_cast<float>(LaneOf<O>(DAW[g], lane));
            l.DAZ = static_cast<float>(LaneOf<O>(DAZ[g], lane));
            l.DAR = static_cast<float>(LaneOf<O>(DAR[g], lane));
            const StepResult r = UcmpmxSubstep(entry.exact[n], constants[n], l, fOMEGA2[n], LaneOfF<O>(ACf[g], lane),
                                                static_cast<float>(LaneOf<O>(XS[g], lane)),
                                                static_cast<float>(LaneOf<O>(VS[g], lane)));
            TakeExact<O>(s, AT1, lane, r);
            ++exactSteps;
          }
          if (activeLanes == full) {
            PeakSearch<O, true, false>(peaks[g], s, AT1, candidates | redone, active, I, L);
          } else {
            PeakSearch<O, true, true>(peaks[g], s, AT1, candidates | redone, active, I, L);
          }
          if (candidates | redone) threshold[g] = CandidateThreshold<O>(peaks[g].RMAX[2]);
        }
        // The sum of two 32-bit values rounds alike in float and in extended precision.
        const F next = O::AddF(DAf[g], ACf[g]);
        if (activeLanes == full) {
          XS[g] = s.X1;
          VS[g] = s.V1;
          absX[g] = s.absX1;
          absV[g] = s.absV1;
          ACf[g] = next;
        } else {
          XS[g] = O::Blend(XS[g], s.X1, active);
          VS[g] = O::Blend(VS[g], s.V1, active);
          absX[g] = O::Abs(XS[g]);
          absV[g] = O::Abs(VS[g]);
          ACf[g] = O::BlendF(ACf[g], next, active);
        }
      }
    }
  }

  for (int g = 0; g < G; ++g) {
    for (int lane = 0; lane < W; ++lane) {
      OscillatorTask& t = tasks[g * W + lane];
      for (int kk = 0; kk < 3; ++kk) {
        t.RMAX[kk + 1] = static_cast<float>(LaneOf<O>(peaks[g].RMAX[kk], lane));
        const int I = static_cast<int>(LaneOf<O>(peaks[g].WHERE[kk], lane));
        const int L = static_cast<int>(LaneOf<O>(peaks[g].SUB[kk], lane));
        const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
        const float H = R(X(R(dti)) / X(SubstepCount(dti, t.PER)));
        t.TMAX[kk + 1] = R((X(TIM[I]) + X(L) * X(H)) + X(TSTART));
      }
    }
  }
  counters.steps += steps;
  counters.exactSteps += exactSteps;
}

}  // namespace

#undef KORVAB_INLINE
