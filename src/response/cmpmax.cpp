/*
 * Steps one oscillator from rest through a record of equal time steps and keeps the largest
 * absolute displacement, velocity and acceleration with their times.
 */
#include <cmath>

#include "oscillator.h"
#include "oscillator_steps.h"

void CMPMAX(float TSTART, int NSTEP, const float ACC[], float OMEGA, float OMEGA2, float OMEGA3,
                  float OMEGAD, float DAMP, float DT, float RMAX[4], float TMAX[4]) {
  float X0 = 0.0f, V = 0.0f;
  // Zero maxima let the first step set TMAX even when the response is zero; with NSTEP below 1
  // TMAX stays untouched.
  RMAX[1] = RMAX[2] = RMAX[3] = 0.0f;
  const CmpmaxCoefficients c = CmpmaxCoefficientsOf(OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, DT);
  for (int I = 1; I <= NSTEP; ++I) {
    const StepResult s = CmpmaxStep(c, OMEGA2, DT, ACC[I], ACC[I + 1], X0, V);
    const float value[4] = {0.0f, std::fabs(s.X1), std::fabs(s.V1), std::fabs(s.AT1)};
    for (int K = 1; K <= 3; ++K) {
      // Equal values move the time on: the last point of the largest value wins.
      if (!(RMAX[K] > value[K])) {
        RMAX[K] = value[K];
        TMAX[K] = R(X(TSTART) + X(I) * X(DT));
      }
    }
    X0 = s.X1;
    V = s.V1;
  }
}

