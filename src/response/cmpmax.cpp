#include <cmath>

#include "oscillator.h"
#include "oscillator_steps.h"
#include "statement.h"

namespace {

float TMAX_CMPMAX[4];

}  // namespace

void CMPMAX_STEPS(float TSTART, int NSTEP, const float ACC[], float OMEGA, float OMEGA2, float OMEGA3,
                  float OMEGAD, float DAMP, float DT, float RMAX[4], float TMAX[4]) {
  float X0 = 0.0f, V = 0.0f;
  RMAX[1] = RMAX[2] = RMAX[3] = 0.0f;
  const CmpmaxCoefficients c = CMPMAX_COEFFICIENTS(OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, DT);
  for (int I = 1; I <= NSTEP; ++I) {
    const StepResult s = CMPMAX_STEP(c, OMEGA2, DT, ACC[I], ACC[I + 1], X0, V);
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

void WRITE_CMPMAX_LINE(float PER, const float TMAX[4]) {
  Statement st = BeginWrite(LookUpUnit(6), Compiled<CMPMAX_LINE_FMT>());
  Write(st, PER);
  Write(st, TMAX[1]);
  Write(st, TMAX[2]);
  Write(st, TMAX[3]);
  EndStatement(st);
}

void CMPMAX(const float& TSTART, const int& NSTEP, const float ACC[], const float& PER, const float& OMEGA,
            const float& OMEGA2, const float& OMEGA3, const float& OMEGAD, const float& DAMP, const float& DT,
            float RMAX[4]) {
  CMPMAX_STEPS(TSTART, NSTEP, ACC, OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, DT, RMAX, TMAX_CMPMAX);
  WRITE_CMPMAX_LINE(PER, TMAX_CMPMAX);
}

float* CMPMAX_TIMES() { return TMAX_CMPMAX; }
