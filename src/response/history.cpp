#include "history.h"

#include <cmath>

#include "oscillator.h"
#include "oscillator_steps.h"
#include "spectrum.h"

long long HistoryLength(const PreparedMotion& motion, float PER) {
  const int NSTEP = motion.NUSED - 1;
  if (TakesCmpmax(motion.IEQDT, PER, motion.DT)) return 1LL + NSTEP;
  long long n = 1;
  for (int I = 1; I <= NSTEP; ++I) n += SubstepCount(X(motion.TIM[I + 1]) - X(motion.TIM[I]), PER);
  return n;
}

namespace {

// The history, all of it (ALL) or the displacements alone, which skip the times and the
// accelerations the recurrence does not need.
template <bool ALL>
void History(const PreparedMotion& motion, const OscillatorTask& t, float T[], float RD[], float RV[], float AA[]) {
  const int NSTEP = motion.NUSED - 1;
  const float TSTART = 0.0f;
  const float* ACC = motion.ACC;
  const float* TIM = motion.TIM;
  float X0 = 0.0f, V = 0.0f;
  RD[0] = 0.0f;
  if constexpr (ALL) RV[0] = AA[0] = 0.0f;
  if (TakesCmpmax(motion.IEQDT, t.PER, motion.DT)) {
    const float DT = motion.DT;
    const CmpmaxCoefficients c = CmpmaxCoefficientsOf(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
    if constexpr (ALL) T[0] = R(X(TSTART) + X(0) * X(DT));
    for (int I = 1; I <= NSTEP; ++I) {
      const StepResult s = CmpmaxStep(c, t.OMEGA2, DT, ACC[I], ACC[I + 1], X0, V);
      RD[I] = s.X1;
      if constexpr (ALL) {
        T[I] = R(X(TSTART) + X(I) * X(DT));
        RV[I] = s.V1;
        AA[I] = s.AT1;
      }
      X0 = s.X1;
      V = s.V1;
    }
    return;
  }
  const UcmpmxConstants k = UcmpmxConstantsOf(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
  // As in UCMPMX, intervals of one rounded length and substep count share their coefficients.
  IntervalCoefficients cache[COEFFICIENT_SLOTS];
  if constexpr (ALL) T[0] = R(X(TIM[1]) + X(TSTART));
  long long n = 1;
  for (int I = 1; I <= NSTEP; ++I) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    const int NSUB = SubstepCount(dti, t.PER);
    IntervalCoefficients& c = cache[CoefficientSlot(DTI, NSUB)];
    if (!(c.DTI == DTI && c.NSUB == NSUB && std::signbit(c.DTI) == std::signbit(DTI))) {
      UcmpmxInterval(c, k, t.OMEGA3, t.OMEGAD, t.DAMP, DTI, NSUB);
    }
    const IntervalLoad l = UcmpmxLoad(c, k, ACC[I], ACC[I + 1]);
    float AC = ACC[I];
    for (int L = 1; L <= NSUB; ++L, ++n) {
      const StepResult s = UcmpmxSubstep(c, k, l, t.OMEGA2, AC, X0, V);
      RD[n] = s.X1;
      if constexpr (ALL) {
        T[n] = R((X(TIM[I]) + X(L) * X(c.H)) + X(TSTART));
        RV[n] = s.V1;
        AA[n] = s.AT1;
      }
      X0 = s.X1;
      V = s.V1;
      AC = NextAc(l.DA, AC);
    }
  }
}

}  // namespace

void ResponseHistory(const PreparedMotion& motion, const OscillatorTask& t, float T[], float RD[], float RV[],
                     float AA[]) {
  History<true>(motion, t, T, RD, RV, AA);
}

void DisplacementHistory(const PreparedMotion& motion, const OscillatorTask& t, float RD[]) {
  History<false>(motion, t, nullptr, RD, nullptr, nullptr);
}

void PairDisplacementHistory(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask& t, float RD1[],
                             float RD2[]) {
  // The two recurrences in one loop: their steps are independent, so each hides the other's latency.
  const int NSTEP = m1.NUSED - 1;
  const float* ACC1 = m1.ACC;
  const float* ACC2 = m2.ACC;
  float X1 = 0.0f, V1 = 0.0f, X2 = 0.0f, V2 = 0.0f;
  RD1[0] = RD2[0] = 0.0f;
  if (TakesCmpmax(m1.IEQDT, t.PER, m1.DT)) {
    const float DT = m1.DT;
    const CmpmaxCoefficients c = CmpmaxCoefficientsOf(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
    for (int I = 1; I <= NSTEP; ++I) {
      const StepResult s1 = CmpmaxStep(c, t.OMEGA2, DT, ACC1[I], ACC1[I + 1], X1, V1);
      const StepResult s2 = CmpmaxStep(c, t.OMEGA2, DT, ACC2[I], ACC2[I + 1], X2, V2);
      RD1[I] = X1 = s1.X1;
      V1 = s1.V1;
      RD2[I] = X2 = s2.X1;
      V2 = s2.V1;
    }
    return;
  }
  const float* TIM = m1.TIM;
  const UcmpmxConstants k = UcmpmxConstantsOf(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
  IntervalCoefficients cache[COEFFICIENT_SLOTS];
  long long n = 1;
  for (int I = 1; I <= NSTEP; ++I) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    const int NSUB = SubstepCount(dti, t.PER);
    IntervalCoefficients& c = cache[CoefficientSlot(DTI, NSUB)];
    if (!(c.DTI == DTI && c.NSUB == NSUB && std::signbit(c.DTI) == std::signbit(DTI))) {
      UcmpmxInterval(c, k, t.OMEGA3, t.OMEGAD, t.DAMP, DTI, NSUB);
    }
    const IntervalLoad l1 = UcmpmxLoad(c, k, ACC1[I], ACC1[I + 1]);
    const IntervalLoad l2 = UcmpmxLoad(c, k, ACC2[I], ACC2[I + 1]);
    float AC1 = ACC1[I], AC2 = ACC2[I];
    for (int L = 1; L <= NSUB; ++L, ++n) {
      const StepResult s1 = UcmpmxSubstep(c, k, l1, t.OMEGA2, AC1, X1, V1);
      const StepResult s2 = UcmpmxSubstep(c, k, l2, t.OMEGA2, AC2, X2, V2);
      RD1[n] = X1 = s1.X1;
      V1 = s1.V1;
      RD2[n] = X2 = s2.X1;
      V2 = s2.V1;
      AC1 = NextAc(l1.DA, AC1);
      AC2 = NextAc(l2.DA, AC2);
    }
  }
}
