#pragma once

#include <cmath>

#include "extended.h"

// The exact step formulas of the two oscillator routines, in extended precision with every named
// value rounded to 32 bits where it is assigned. The reference loops and the fast kernel's fallback
// both use these, so a step redone exactly gives the reference bits. Every translation unit keeps a
// copy of its own (anonymous namespace): the kernels built for different instruction sets never
// share one.

namespace {

// Coefficients of CMPMAX, once per call.
struct CmpmaxCoefficients {
  float CZ3, RW2, ZW, RWD, ZWD, ZW2, EX, ES, EC, EP, EQ;
};

inline CmpmaxCoefficients CmpmaxCoefficientsOf(float OMEGA, float OMEGA2, float OMEGA3, float OMEGAD, float DAMP,
                                              float DT) {
  CmpmaxCoefficients c;
  c.CZ3 = R((X(DAMP) * 2.0L) / (X(OMEGA3) * X(DT)));
  c.RW2 = R(1.0L / X(OMEGA2));
  c.ZW = R(X(OMEGA) * X(DAMP));
  const Extended rwd = 1.0L / X(OMEGAD);
  c.RWD = R(rwd);
  c.ZWD = R(rwd * X(c.ZW));
  c.ZW2 = R(X(c.ZW) * 2.0L);
  c.EX = R(std::exp(-(X(c.ZW) * X(DT))));
  c.ES = R(std::sin(X(OMEGAD) * X(DT)) * X(c.EX));
  const Extended ec = std::cos(X(OMEGAD) * X(DT)) * X(c.EX);
  c.EC = R(ec);
  c.EP = R(ec * X(OMEGAD) - X(c.ZW) * X(c.ES));
  c.EQ = R(X(c.ZW) * X(c.EC) + X(c.ES) * X(OMEGAD));
  return c;
}

struct StepResult {
  float X1, V1, AT1;
};

// One step of CMPMAX from the state (X, V) at point I, whose accelerations are A0 = ACC(I) and
// A1 = ACC(I + 1).
inline StepResult CmpmaxStep(const CmpmaxCoefficients& c, float OMEGA2, float DT, float A0, float A1, float X0,
                              float V) {
  const Extended da = X(A1) - X(A0);
  const float DA = R(da);
  const float DAW = R(da * X(c.RW2));
  const float AW = R(X(c.RW2) * X(A0));
  const float DAZ = R(X(c.CZ3) * X(DA));
  const float DAR = R(X(DAW) / X(DT));
  const float BH = R(X(X0) + X(AW) - X(DAZ));
  const Extended ch = X(V) * X(c.RWD) + X(c.ZWD) * X(BH) + X(c.RWD) * X(DAR);
  const float CH = R(ch);
  StepResult s;
  s.X1 = R(ch * X(c.ES) + X(BH) * X(c.EC) + X(DAZ) - X(AW) - X(DAW));
  const Extended v1 = X(CH) * X(c.EP) - X(BH) * X(c.EQ) - X(DAR);
  s.V1 = R(v1);
  s.AT1 = R(-(v1 * X(c.ZW2)) - X(OMEGA2) * X(s.X1));
  return s;
}

// Constants of UCMPMX, once per call.
struct UcmpmxConstants {
  float RW2, ZW, RWD, ZWD, ZW2;
};

inline UcmpmxConstants UcmpmxConstantsOf(float OMEGA, float OMEGA2, float OMEGAD, float DAMP) {
  UcmpmxConstants k;
  k.RW2 = R(1.0L / X(OMEGA2));
  k.ZW = R(X(DAMP) * X(OMEGA));
  const Extended rwd = 1.0L / X(OMEGAD);
  k.RWD = R(rwd);
  k.ZWD = R(rwd * X(k.ZW));
  k.ZW2 = R(X(k.ZW) * 2.0L);
  return k;
}

// Substeps of an interval of (unrounded) length DTI at period PER.
inline int SubstepCount(Extended DTI, float PER) { return static_cast<int>(DTI * 10.0L / X(PER) - X(0.01f)) + 1; }

// Coefficients of an interval of rounded length DTI cut into NSUB substeps.
struct IntervalCoefficients {
  float DTI = -1.0f;
  int NSUB = 0;
  float H, CZ3, EX, ES, EC, EP, EQ;
};

inline void UcmpmxInterval(IntervalCoefficients& c, const UcmpmxConstants& k, float OMEGA3, float OMEGAD, float DAMP,
                            float DTI, int NSUB) {
  c.DTI = DTI;
  c.NSUB = NSUB;
  c.H = R(X(DTI) / X(NSUB));
  c.CZ3 = R(((X(DAMP) * 2.0L) / X(OMEGA3)) / X(c.H));
  c.EX = R(std::exp(-(X(k.ZW) * X(c.H))));
  c.ES = R(std::sin(X(c.H) * X(OMEGAD)) * X(c.EX));
  const Extended ec = std::cos(X(c.H) * X(OMEGAD)) * X(c.EX);
  c.EC = R(ec);
  c.EP = R(ec * X(OMEGAD) - X(k.ZW) * X(c.ES));
  c.EQ = R(X(k.ZW) * X(c.EC) + X(c.ES) * X(OMEGAD));
}

// Load terms of an interval: the increase DA of the ground acceleration per substep and its terms.
struct IntervalLoad {
  float DA, DAW, DAZ, DAR;
};

inline IntervalLoad UcmpmxLoad(const IntervalCoefficients& c, const UcmpmxConstants& k, float A0, float A1) {
  IntervalLoad l;
  l.DA = R((X(A1) - X(A0)) / X(c.NSUB));
  l.DAW = R(X(k.RW2) * X(l.DA));
  l.DAZ = R(X(c.CZ3) * X(l.DA));
  l.DAR = R(X(l.DAW) / X(c.H));
  return l;
}

// One substep of UCMPMX from the state (X, V) with the ground acceleration AC at its start.
inline StepResult UcmpmxSubstep(const IntervalCoefficients& c, const UcmpmxConstants& k, const IntervalLoad& l,
                                 float OMEGA2, float AC, float X0, float V) {
  const Extended aw = X(k.RW2) * X(AC);
  const float AW = R(aw);
  const float BH = R(aw + X(X0) - X(l.DAZ));
  const Extended ch = X(V) * X(k.RWD) + X(k.ZWD) * X(BH) + X(k.RWD) * X(l.DAR);
  const float CH = R(ch);
  StepResult s;
  s.X1 = R(ch * X(c.ES) + X(BH) * X(c.EC) + X(l.DAZ) - X(AW) - X(l.DAW));
  const Extended v1 = X(CH) * X(c.EP) - X(BH) * X(c.EQ) - X(l.DAR);
  s.V1 = R(v1);
  s.AT1 = R(-(v1 * X(k.ZW2)) - X(OMEGA2) * X(s.X1));
  return s;
}

// The ground acceleration at the start of the next substep.
inline float NextAc(float DA, float AC) { return R(X(DA) + X(AC)); }

}  // namespace
