#include <cmath>

#include "extended.h"
#include "oscillator.h"
#include "statement.h"

namespace {

float TMAX_CMPMAX[4];

void WriteTimes(const Format& format, float PER, const float TMAX[4]) {
  Statement st = BeginWrite(LookUpUnit(6), format);
  Write(st, PER);
  Write(st, TMAX[1]);
  Write(st, TMAX[2]);
  Write(st, TMAX[3]);
  EndStatement(st);
}

}  // namespace

void CMPMAX_STEPS(float TSTART, int NSTEP, const float ACC[], float OMEGA, float OMEGA2, float OMEGA3,
                  float OMEGAD, float DAMP, float DT, float RMAX[4], float TMAX[4]) {
  float X0 = 0.0f, V = 0.0f, AT = 0.0f;
  RMAX[1] = RMAX[2] = RMAX[3] = 0.0f;
  (void)AT;

  const float CZ3 = R((X(DAMP) * 2.0L) / (X(OMEGA3) * X(DT)));
  const float RW2 = R(1.0L / X(OMEGA2));
  const float ZW = R(X(OMEGA) * X(DAMP));
  const Extended rwd = 1.0L / X(OMEGAD);
  const float RWD = R(rwd);
  const float ZWD = R(rwd * X(ZW));
  const float ZW2 = R(X(ZW) * 2.0L);
  const float EX = R(std::exp(-(X(ZW) * X(DT))));
  const float ES = R(std::sin(X(OMEGAD) * X(DT)) * X(EX));
  const Extended ec = std::cos(X(OMEGAD) * X(DT)) * X(EX);
  const float EC = R(ec);
  const float EP = R(ec * X(OMEGAD) - X(ZW) * X(ES));
  const float EQ = R(X(ZW) * X(EC) + X(ES) * X(OMEGAD));

  for (int I = 1; I <= NSTEP; ++I) {
    const Extended da = X(ACC[I + 1]) - X(ACC[I]);
    const float DA = R(da);
    const float DAW = R(da * X(RW2));
    const float AW = R(X(RW2) * X(ACC[I]));
    const float DAZ = R(X(CZ3) * X(DA));
    const float DAR = R(X(DAW) / X(DT));
    const float BH = R(X(X0) + X(AW) - X(DAZ));
    const Extended ch = X(V) * X(RWD) + X(ZWD) * X(BH) + X(RWD) * X(DAR);
    const float CH = R(ch);
    const float X1 = R(ch * X(ES) + X(BH) * X(EC) + X(DAZ) - X(AW) - X(DAW));
    const Extended v1 = X(CH) * X(EP) - X(BH) * X(EQ) - X(DAR);
    const float V1 = R(v1);
    const float AT1 = R(-(v1 * X(ZW2)) - X(OMEGA2) * X(X1));

    const float value[4] = {0.0f, std::fabs(X1), std::fabs(V1), std::fabs(AT1)};
    for (int K = 1; K <= 3; ++K) {
      if (!(RMAX[K] > value[K])) {
        RMAX[K] = value[K];
        TMAX[K] = R(X(TSTART) + X(I) * X(DT));
      }
    }
    X0 = X1;
    V = V1;
    AT = AT1;
  }
}

void CMPMAX(const float& TSTART, const int& NSTEP, const float ACC[], const float& PER, const float& OMEGA,
            const float& OMEGA2, const float& OMEGA3, const float& OMEGAD, const float& DAMP, const float& DT,
            float RMAX[4]) {
  CMPMAX_STEPS(TSTART, NSTEP, ACC, OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, DT, RMAX, TMAX_CMPMAX);
  WriteTimes(Compiled<CMPMAX_LINE_FMT>(), PER, TMAX_CMPMAX);
}

const float* CMPMAX_TIMES() { return TMAX_CMPMAX; }
