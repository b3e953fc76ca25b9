#pragma once

// The lane kernels of kernel.h, written once over an operations type O (SSE2 with two double lanes,
// AVX2 with four) and G interleaved vectors, so that independent periods hide each other's latency.
// Included by one source file per instruction set, each with a copy of its own (anonymous namespace).

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel_record.h"
#include "oscillator.h"
#include "oscillator_steps.h"

namespace {

#define KORVAB_INLINE inline __attribute__((always_inline))

// Unit roundoffs of the double and of the 80-bit evaluation: a bound on the relative error of one
// operation of each, added, because both evaluations are compared with the exact value.
constexpr double U = 0x1p-53 + 0x1p-64;
// Bounds of k roundings on a sum of magnitudes S, with a factor 2 to spare for the rounding of the
// bound itself and of the ends of the interval.
constexpr double C1 = 2.0 * 1.0 * U;
constexpr double C2 = 2.0 * 2.0 * U;
constexpr double C5 = 2.0 * 5.0 * U;
// Magnitudes beyond this go to the exact formulas, so that no 32-bit rounding overflows here.
constexpr double LIMIT = 0x1p120;

// Per-call coefficients of CMPMAX for the lanes of one batch.
template <int N>
struct CmpmaxLaneCoefficients {
  alignas(32) float RW2[N], CZ3[N], RWD[N], ZWD[N], ES[N], EC[N], EP[N], EQ[N], ZW2[N], OMEGA2[N];
  CmpmaxCoefficients exact[N];
};

template <class O>
struct Rounded {
  typename O::D value;  // the 32-bit rounding, widened
  int ok;               // lanes whose rounding is certain
};

// The 32-bit rounding of v, certain in the lanes where every value within e of v rounds alike.
template <class O>
KORVAB_INLINE Rounded<O> Round(typename O::D v, typename O::D e) {
  const auto f = O::ToFloat(v);
  const int ok = O::SameBits(O::ToFloat(O::Sub(v, e)), O::ToFloat(O::Add(v, e)));
  return {O::FromFloat(f), ok};
}

// The rounding error of s = a + b, exactly (the two-sum algorithm).
template <class O>
KORVAB_INLINE typename O::D TwoSumError(typename O::D a, typename O::D b, typename O::D s) {
  const auto bb = O::Sub(s, a);
  return O::Add(O::Sub(a, O::Sub(s, bb)), O::Sub(b, bb));
}

template <class O>
KORVAB_INLINE typename O::D Round32(typename O::D v) {
  return O::FromFloat(O::ToFloat(v));
}

// One step (or substep) of the recurrence for one vector of lanes. The load terms DAW, AW, DAZ and
// DAR are already 32-bit values; AWU is the product RW2 x ACC that BH adds before its rounding (AW
// itself for CMPMAX, whose product is exact in both evaluations).
template <class O>
struct StepLanes {
  typename O::D X1, V1, AT1;
  int ok;
};

template <class O>
KORVAB_INLINE StepLanes<O> Step(typename O::D X0, typename O::D V, typename O::D AWU, typename O::D AW,
                         typename O::D DAW, typename O::D DAZ, typename O::D DAR, typename O::D RWD,
                         typename O::D ZWD, typename O::D ES, typename O::D EC, typename O::D EP,
                         typename O::D EQ, typename O::D ZW2, typename O::D OMEGA2) {
  using D = typename O::D;
  const D c1 = O::Set(C1), c2 = O::Set(C2), c5 = O::Set(C5), limit = O::Set(LIMIT);

  const D bhFirst = O::Add(AWU, X0);
  const D bhSum = O::Sub(bhFirst, DAZ);
  const D bhMag = O::Add(O::Add(O::Abs(AWU), O::Abs(X0)), O::Abs(DAZ));
  Rounded<O> BH = Round<O>(bhSum, O::Mul(bhMag, c2));
  // Three 32-bit values often add up exactly, ties between two floats included; the double sum is
  // then the exact one, and so is the extended one, and both round alike.
  BH.ok |= O::Mask(O::And(O::IsZero(TwoSumError<O>(AWU, X0, bhFirst)),
                          O::IsZero(TwoSumError<O>(bhFirst, O::Neg(DAZ), bhSum))));

  const D p1 = O::Mul(V, RWD), p2 = O::Mul(ZWD, BH.value), p3 = O::Mul(RWD, DAR);
  const D ch = O::Add(O::Add(p1, p2), p3);
  const D chMag = O::Add(O::Add(O::Abs(p1), O::Abs(p2)), O::Abs(p3));
  const D chErr = O::Mul(chMag, c2);
  const Rounded<O> CH = Round<O>(ch, chErr);

  const D q1 = O::Mul(ch, ES), q2 = O::Mul(BH.value, EC);
  const D x = O::Sub(O::Sub(O::Add(O::Add(q1, q2), DAZ), AW), DAW);
  const D xMag = O::Add(O::Add(O::Add(O::Add(O::Abs(q1), O::Abs(q2)), O::Abs(DAZ)), O::Abs(AW)), O::Abs(DAW));
  const Rounded<O> X1 = Round<O>(x, O::Add(O::Mul(xMag, c5), chErr));  // |ES| <= 1 carries CH's error

  const D r1 = O::Mul(CH.value, EP), r2 = O::Mul(BH.value, EQ);
  const D v = O::Sub(O::Sub(r1, r2), DAR);
  const D vMag = O::Add(O::Add(O::Abs(r1), O::Abs(r2)), O::Abs(DAR));
  const D vErr = O::Mul(vMag, c2);
  const Rounded<O> V1 = Round<O>(v, vErr);

  const D s1 = O::Mul(v, ZW2), s2 = O::Mul(OMEGA2, X1.value);
  const D a = O::Sub(O::Neg(s1), s2);
  const D aMag = O::Add(O::Abs(s1), O::Abs(s2));
  const Rounded<O> AT1 = Round<O>(a, O::Add(O::Mul(aMag, c2), O::Mul(O::Abs(ZW2), vErr)));
  (void)c1;

  const D largest = O::Max(O::Max(O::Max(bhMag, chMag), O::Max(xMag, vMag)), aMag);
  const int ok = BH.ok & CH.ok & X1.ok & V1.ok & AT1.ok & O::Less(largest, limit);
  return {X1.value, V1.value, AT1.value, ok};
}

// Running maxima of the three responses of a vector of lanes and where they were taken.
template <class O>
struct Peaks {
  typename O::D RMAX[3];
  typename O::D WHERE[3];  // step (CMPMAX) or interval (UCMPMX)
  typename O::D SUB[3];    // substep (UCMPMX)
};

template <class O>
KORVAB_INLINE void TakePeaks(Peaks<O>& p, const typename O::D value[3], typename O::D active, typename O::D where,
                      typename O::D sub) {
  for (int k = 0; k < 3; ++k) {
    // A value that the held maximum does not exceed replaces it: of equal values the later wins.
    const auto take = O::And(O::NotGreater(p.RMAX[k], value[k]), active);
    p.RMAX[k] = O::Blend(p.RMAX[k], value[k], take);
    p.WHERE[k] = O::Blend(p.WHERE[k], where, take);
    p.SUB[k] = O::Blend(p.SUB[k], sub, take);
  }
}

// The lanes of vector g that hold one of the first `real` tasks.
inline int RealLanes(int real, int g, int W) {
  const int first = g * W;
  if (real >= first + W) return (1 << W) - 1;
  if (real <= first) return 0;
  return (1 << (real - first)) - 1;
}

template <class O>
inline typename O::D Lane(typename O::D v, int lane, double value) {
  alignas(32) double t[O::W];
  O::Store(t, v);
  t[lane] = value;
  return O::Load(t);
}

template <class O>
inline double LaneOf(typename O::D v, int lane) {
  alignas(32) double t[O::W];
  O::Store(t, v);
  return t[lane];
}

// CMPMAX over N = W x G lanes; tasks holds N tasks (the caller pads a short batch).
template <class O, int G>
void CmpmaxLanes(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                 OscillatorTask* tasks, int real, KernelCounters& counters) {
  using D = typename O::D;
  constexpr int W = O::W, N = W * G;
  CmpmaxLaneCoefficients<N> k;
  for (int n = 0; n < N; ++n) {
    const OscillatorTask& t = tasks[n];
    const CmpmaxCoefficients c = CMPMAX_COEFFICIENTS(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
    k.exact[n] = c;
    k.RW2[n] = c.RW2;
    k.CZ3[n] = c.CZ3;
    k.RWD[n] = c.RWD;
    k.ZWD[n] = c.ZWD;
    k.ES[n] = c.ES;
    k.EC[n] = c.EC;
    k.EP[n] = c.EP;
    k.EQ[n] = c.EQ;
    k.ZW2[n] = c.ZW2;
    k.OMEGA2[n] = t.OMEGA2;
  }
  D RW2[G], CZ3[G], RWD[G], ZWD[G], ES[G], EC[G], EP[G], EQ[G], ZW2[G], OMEGA2[G];
  D XS[G], VS[G];
  Peaks<O> peaks[G];
  for (int g = 0; g < G; ++g) {
    const int o = g * W;
    RW2[g] = O::LoadFloats(k.RW2 + o);
    CZ3[g] = O::LoadFloats(k.CZ3 + o);
    RWD[g] = O::LoadFloats(k.RWD + o);
    ZWD[g] = O::LoadFloats(k.ZWD + o);
    ES[g] = O::LoadFloats(k.ES + o);
    EC[g] = O::LoadFloats(k.EC + o);
    EP[g] = O::LoadFloats(k.EP + o);
    EQ[g] = O::LoadFloats(k.EQ + o);
    ZW2[g] = O::LoadFloats(k.ZW2 + o);
    OMEGA2[g] = O::LoadFloats(k.OMEGA2 + o);
    XS[g] = VS[g] = O::Set(0.0);
    for (int kk = 0; kk < 3; ++kk) peaks[g].RMAX[kk] = peaks[g].WHERE[kk] = peaks[g].SUB[kk] = O::Set(0.0);
  }
  const D dt = O::Set(DT), c1 = O::Set(C1), limit = O::Set(LIMIT), all = O::AllLanes(), zero = O::Set(0.0);
  const int full = (1 << W) - 1;
  long long exact = 0;

  for (int I = 1; I <= NSTEP; ++I) {
    const D d = O::Set(rd.D[I]);
    const D derr2 = O::Set(2.0 * rd.DERR[I]);
    const D DA = O::Set(static_cast<double>(rd.DA[I]));
    const D a0 = O::Set(static_cast<double>(ACC[I]));
    const D here = O::Set(static_cast<double>(I));
    for (int g = 0; g < G; ++g) {
      const D p = O::Mul(d, RW2[g]);
      Rounded<O> DAW = Round<O>(p, O::Add(O::Mul(O::Abs(p), c1), O::Mul(derr2, O::Abs(RW2[g]))));
      DAW.ok &= O::Less(O::Abs(p), limit);
      const D AW = Round32<O>(O::Mul(RW2[g], a0));
      const D DAZ = Round32<O>(O::Mul(CZ3[g], DA));
      const D DAR = Round32<O>(O::Div(DAW.value, dt));
      StepLanes<O> s = Step<O>(XS[g], VS[g], AW, AW, DAW.value, DAZ, DAR, RWD[g], ZWD[g], ES[g], EC[g], EP[g], EQ[g],
                               ZW2[g], OMEGA2[g]);
      int bad = ~(s.ok & DAW.ok) & full;
      while (bad) {
        const int lane = __builtin_ctz(static_cast<unsigned>(bad));
        bad &= bad - 1;
        const int n = g * W + lane;
        const StepResult r = CMPMAX_STEP(k.exact[n], k.OMEGA2[n], DT, ACC[I], ACC[I + 1],
                                         static_cast<float>(LaneOf<O>(XS[g], lane)),
                                         static_cast<float>(LaneOf<O>(VS[g], lane)));
        s.X1 = Lane<O>(s.X1, lane, r.X1);
        s.V1 = Lane<O>(s.V1, lane, r.V1);
        s.AT1 = Lane<O>(s.AT1, lane, r.AT1);
        ++exact;
      }
      const D value[3] = {O::Abs(s.X1), O::Abs(s.V1), O::Abs(s.AT1)};
      TakePeaks<O>(peaks[g], value, all, here, zero);
      XS[g] = s.X1;
      VS[g] = s.V1;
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
  counters.exactSteps += exact;
}

// The coefficients of one interval length for every lane of a UCMPMX batch.
template <int N>
struct IntervalEntry {
  bool used = false;
  Extended dti = 0.0L;
  int MAXSUB = 0;
  alignas(32) float H[N], CZ3[N], ES[N], EC[N], EP[N], EQ[N];
  alignas(32) double NSUB[N];
  IntervalCoefficients exact[N];
};

// UCMPMX over N = W x G lanes. Every lane takes the intervals in step; within an interval a lane
// with fewer substeps than another waits, masked, for the rest.
template <class O, int G>
void UcmpmxLanes(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                 OscillatorTask* tasks, int real, KernelCounters& counters) {
  using D = typename O::D;
  constexpr int W = O::W, N = W * G;
  UcmpmxConstants k[N];
  alignas(32) float fRW2[N], fRWD[N], fZWD[N], fZW2[N], fOMEGA2[N];
  for (int n = 0; n < N; ++n) {
    const OscillatorTask& t = tasks[n];
    k[n] = UCMPMX_CONSTANTS(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
    fRW2[n] = k[n].RW2;
    fRWD[n] = k[n].RWD;
    fZWD[n] = k[n].ZWD;
    fZW2[n] = k[n].ZW2;
    fOMEGA2[n] = t.OMEGA2;
  }
  D RW2[G], RWD[G], ZWD[G], ZW2[G], OMEGA2[G], XS[G], VS[G];
  Peaks<O> peaks[G];
  for (int g = 0; g < G; ++g) {
    const int o = g * W;
    RW2[g] = O::LoadFloats(fRW2 + o);
    RWD[g] = O::LoadFloats(fRWD + o);
    ZWD[g] = O::LoadFloats(fZWD + o);
    ZW2[g] = O::LoadFloats(fZW2 + o);
    OMEGA2[g] = O::LoadFloats(fOMEGA2 + o);
    XS[g] = VS[g] = O::Set(0.0);
    for (int kk = 0; kk < 3; ++kk) peaks[g].RMAX[kk] = peaks[g].WHERE[kk] = peaks[g].SUB[kk] = O::Set(0.0);
  }
  static IntervalEntry<N> entries[COEFFICIENT_SLOTS];
  for (auto& e : entries) e.used = false;
  const D c1 = O::Set(C1), limit = O::Set(LIMIT);
  const int full = (1 << W) - 1;
  long long exact = 0, steps = 0;

  for (int I = 1; I <= NSTEP; ++I) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    IntervalEntry<N>& e = entries[COEFFICIENT_SLOT(DTI, 0)];
    if (!e.used || !(e.dti == dti)) {
      e.used = true;
      e.dti = dti;
      e.MAXSUB = 0;
      for (int n = 0; n < N; ++n) {
        const OscillatorTask& t = tasks[n];
        const int NSUB = SUBSTEP_COUNT(dti, t.PER);
        UCMPMX_INTERVAL(e.exact[n], k[n], t.OMEGA3, t.OMEGAD, t.DAMP, DTI, NSUB);
        e.H[n] = e.exact[n].H;
        e.CZ3[n] = e.exact[n].CZ3;
        e.ES[n] = e.exact[n].ES;
        e.EC[n] = e.exact[n].EC;
        e.EP[n] = e.exact[n].EP;
        e.EQ[n] = e.exact[n].EQ;
        e.NSUB[n] = NSUB;
        if (NSUB > e.MAXSUB) e.MAXSUB = NSUB;
      }
    }
    const D d = O::Set(rd.D[I]);
    const D derr2 = O::Set(2.0 * rd.DERR[I]);
    const D a0 = O::Set(static_cast<double>(ACC[I]));
    const D here = O::Set(static_cast<double>(I));
    D NSUB[G], H[G], CZ3[G], ES[G], EC[G], EP[G], EQ[G], DA[G], DAW[G], DAZ[G], DAR[G], AC[G];
    for (int g = 0; g < G; ++g) {
      const int o = g * W;
      NSUB[g] = O::Load(e.NSUB + o);
      H[g] = O::LoadFloats(e.H + o);
      CZ3[g] = O::LoadFloats(e.CZ3 + o);
      ES[g] = O::LoadFloats(e.ES + o);
      EC[g] = O::LoadFloats(e.EC + o);
      EP[g] = O::LoadFloats(e.EP + o);
      EQ[g] = O::LoadFloats(e.EQ + o);
      // DA = R((ACC(I + 1) - ACC(I)) / NSUB): the quotient of the difference, certain or redone.
      const D q = O::Div(d, NSUB[g]);
      const Rounded<O> da = Round<O>(q, O::Add(O::Mul(O::Abs(q), c1), O::Div(derr2, NSUB[g])));
      DA[g] = da.value;
      int bad = ~(da.ok & O::Less(O::Abs(q), limit)) & full;
      while (bad) {
        const int lane = __builtin_ctz(static_cast<unsigned>(bad));
        bad &= bad - 1;
        const int n = o + lane;
        DA[g] = Lane<O>(DA[g], lane, UCMPMX_LOAD(e.exact[n], k[n], ACC[I], ACC[I + 1]).DA);
      }
      DAW[g] = Round32<O>(O::Mul(RW2[g], DA[g]));
      DAZ[g] = Round32<O>(O::Mul(CZ3[g], DA[g]));
      DAR[g] = Round32<O>(O::Div(DAW[g], H[g]));
      AC[g] = a0;
    }
    for (int L = 1; L <= e.MAXSUB; ++L) {
      const D sub = O::Set(static_cast<double>(L));
      for (int g = 0; g < G; ++g) {
        const D active = O::NotGreater(sub, NSUB[g]);
        const int activeLanes = O::Mask(active);
        if (!activeLanes) continue;
        steps += __builtin_popcount(static_cast<unsigned>(activeLanes & RealLanes(real, g, W)));
        const D awu = O::Mul(RW2[g], AC[g]);
        const D AW = Round32<O>(awu);
        StepLanes<O> s = Step<O>(XS[g], VS[g], awu, AW, DAW[g], DAZ[g], DAR[g], RWD[g], ZWD[g], ES[g], EC[g], EP[g],
                                 EQ[g], ZW2[g], OMEGA2[g]);
        int bad = ~s.ok & activeLanes;
        while (bad) {
          const int lane = __builtin_ctz(static_cast<unsigned>(bad));
          bad &= bad - 1;
          const int n = g * W + lane;
          IntervalLoad l;
          l.DA = static_cast<float>(LaneOf<O>(DA[g], lane));
          l.DAW = static_cast<float>(LaneOf<O>(DAW[g], lane));
          l.DAZ = static_cast<float>(LaneOf<O>(DAZ[g], lane));
          l.DAR = static_cast<float>(LaneOf<O>(DAR[g], lane));
          const StepResult r = UCMPMX_SUBSTEP(e.exact[n], k[n], l, fOMEGA2[n], static_cast<float>(LaneOf<O>(AC[g], lane)),
                                              static_cast<float>(LaneOf<O>(XS[g], lane)),
                                              static_cast<float>(LaneOf<O>(VS[g], lane)));
          s.X1 = Lane<O>(s.X1, lane, r.X1);
          s.V1 = Lane<O>(s.V1, lane, r.V1);
          s.AT1 = Lane<O>(s.AT1, lane, r.AT1);
          ++exact;
        }
        const D value[3] = {O::Abs(s.X1), O::Abs(s.V1), O::Abs(s.AT1)};
        TakePeaks<O>(peaks[g], value, active, here, sub);
        XS[g] = O::Blend(XS[g], s.X1, active);
        VS[g] = O::Blend(VS[g], s.V1, active);
        // The sum of two 32-bit values rounds alike from double and from extended precision.
        AC[g] = O::Blend(AC[g], Round32<O>(O::Add(DA[g], AC[g])), active);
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
        const float H = R(X(R(dti)) / X(SUBSTEP_COUNT(dti, t.PER)));
        t.TMAX[kk + 1] = R((X(TIM[I]) + X(L) * X(H)) + X(TSTART));
      }
    }
  }
  counters.steps += steps;
  counters.exactSteps += exact;
}

}  // namespace
