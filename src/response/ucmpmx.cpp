#include <cmath>
#include <cstring>

#include "oscillator.h"
#include "oscillator_steps.h"

int CoefficientSlot(float DTI, int NSUB) {
  unsigned bits;
  std::memcpy(&bits, &DTI, sizeof bits);
  // Lengths of one record differ in their upper bits as often as in their lower ones: mix them all.
  const unsigned key = (bits ^ (static_cast<unsigned>(NSUB) * 0x85ebca6bu)) * 0x9e3779b1u;
  return static_cast<int>(key >> 28);
}

void UCMPMX(float TSTART, int NSTEP, const float ACC[], const float TIM[], float PER, float OMEGA,
                  float OMEGA2, float OMEGA3, float OMEGAD, float DAMP, float RMAX[4], float TMAX[4]) {
  float X0 = 0.0f, V = 0.0f;
  RMAX[1] = RMAX[2] = RMAX[3] = 0.0f;
  const UcmpmxConstants k = UcmpmxConstantsOf(OMEGA, OMEGA2, OMEGAD, DAMP);
  // The coefficients of an interval depend only on its rounded length and substep count, so
  // intervals that repeat them reuse the bits computed before.
  IntervalCoefficients cache[COEFFICIENT_SLOTS];

  for (int I = 1; I <= NSTEP; ++I) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    const int NSUB = SubstepCount(dti, PER);
    IntervalCoefficients& c = cache[CoefficientSlot(DTI, NSUB)];
    if (!(c.DTI == DTI && c.NSUB == NSUB && std::signbit(c.DTI) == std::signbit(DTI))) {
      UcmpmxInterval(c, k, OMEGA3, OMEGAD, DAMP, DTI, NSUB);
    }
    const IntervalLoad l = UcmpmxLoad(c, k, ACC[I], ACC[I + 1]);
    float AC = ACC[I];
    for (int L = 1; L <= NSUB; ++L) {
      const StepResult s = UcmpmxSubstep(c, k, l, OMEGA2, AC, X0, V);
      const float value[4] = {0.0f, std::fabs(s.X1), std::fabs(s.V1), std::fabs(s.AT1)};
      for (int K = 1; K <= 3; ++K) {
        if (!(RMAX[K] > value[K])) {
          RMAX[K] = value[K];
          TMAX[K] = R((X(TIM[I]) + X(L) * X(c.H)) + X(TSTART));
        }
      }
      X0 = s.X1;
      V = s.V1;
      AC = NextAc(l.DA, AC);
    }
  }
}

