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

void ResponseHistory(const PreparedMotion& motion, const OscillatorTask& t, float T[], float RD[], float RV[],
                     float AA[]) {
  const int NSTEP = motion.NUSED - 1;
  const float TSTART = 0.0f;
  const float* ACC = motion.ACC;
  const float* TIM = motion.TIM;
  float X0 = 0.0f, V = 0.0f;
  RD[0] = RV[0] = AA[0] = 0.0f;
  if (TakesCmpmax(motion.IEQDT, t.PER, motion.DT)) {
    const float DT = motion.DT;
    const CmpmaxCoefficients c = CmpmaxCoefficientsOf(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
    T[0] = R(X(TSTART) + X(0) * X(DT));
    for (int I = 1; I <= NSTEP; ++I) {
      const StepResult s = CmpmaxStep(c, t.OMEGA2, DT, ACC[I], ACC[I + 1], X0, V);
      T[I] = R(X(TSTART) + X(I) * X(DT));
      RD[I] = s.X1;
      RV[I] = s.V1;
      AA[I] = s.AT1;
      X0 = s.X1;
      V = s.V1;
    }
    return;
  }
  const UcmpmxConstants k = UcmpmxConstantsOf(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
  // As in UCMPMX, intervals of one rounded length and substep count share their coefficients.
  IntervalCoefficients cache[COEFFICIENT_SLOTS];
  T[0] = R(X(TIM[1]) + X(TSTART));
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
      T[n] = R((X(TIM[I]) + X(L) * X(c.H)) + X(TSTART));
      RD[n] = s.X1;
      RV[n] = s.V1;
      AA[n] = s.AT1;
      X0 = s.X1;
      V = s.V1;
      AC = NextAc(l.DA, AC);
    }
  }
}
