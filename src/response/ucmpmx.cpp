#include <cmath>
#include <cstring>

#include "extended.h"
#include "oscillator.h"
#include "statement.h"

namespace {

float TMAX_UCMPMX[4];

// The coefficients of an interval depend only on its rounded length DTI and its substep count NSUB
// (besides the call's own constants), so intervals that repeat them reuse the bits computed before.
struct IntervalCoefficients {
  float DTI = -1.0f;
  int NSUB = 0;
  float H, CZ3, EX, ES, EC, EP, EQ;
};
constexpr int COEFFICIENT_SLOTS = 16;  // the slot is the top four bits of a hash

int SlotOf(float DTI, int NSUB) {
  unsigned bits;
  std::memcpy(&bits, &DTI, sizeof bits);
  // Lengths of one record differ in their upper bits as often as in their lower ones: mix them all.
  const unsigned key = (bits ^ (static_cast<unsigned>(NSUB) * 0x85ebca6bu)) * 0x9e3779b1u;
  return static_cast<int>(key >> 28);
}

}  // namespace

int SUBSTEPS(long double DTI, float PER) {
  return static_cast<int>(DTI * 10.0L / X(PER) - X(0.01f)) + 1;
}

void UCMPMX_STEPS(float TSTART, int NSTEP, const float ACC[], const float TIM[], float PER, float OMEGA,
                  float OMEGA2, float OMEGA3, float OMEGAD, float DAMP, float RMAX[4], float TMAX[4]) {
  float X0 = 0.0f, V = 0.0f, AT = 0.0f;
  RMAX[1] = RMAX[2] = RMAX[3] = 0.0f;
  (void)AT;

  const float RW2 = R(1.0L / X(OMEGA2));
  const float ZW = R(X(DAMP) * X(OMEGA));
  const Extended rwd = 1.0L / X(OMEGAD);
  const float RWD = R(rwd);
  const float ZWD = R(rwd * X(ZW));
  const float ZW2 = R(X(ZW) * 2.0L);
  IntervalCoefficients cache[COEFFICIENT_SLOTS];

  for (int I = 1; I <= NSTEP; ++I) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    const int NSUB = SUBSTEPS(dti, PER);
    IntervalCoefficients& c = cache[SlotOf(DTI, NSUB)];
    if (!(c.DTI == DTI && c.NSUB == NSUB && std::signbit(c.DTI) == std::signbit(DTI))) {
      c.DTI = DTI;
      c.NSUB = NSUB;
      c.H = R(X(DTI) / X(NSUB));
      c.CZ3 = R(((X(DAMP) * 2.0L) / X(OMEGA3)) / X(c.H));
      c.EX = R(std::exp(-(X(ZW) * X(c.H))));
      c.ES = R(std::sin(X(c.H) * X(OMEGAD)) * X(c.EX));
      const Extended ec = std::cos(X(c.H) * X(OMEGAD)) * X(c.EX);
      c.EC = R(ec);
      c.EP = R(ec * X(OMEGAD) - X(ZW) * X(c.ES));
      c.EQ = R(X(ZW) * X(c.EC) + X(c.ES) * X(OMEGAD));
    }
    const float H = c.H, CZ3 = c.CZ3, ES = c.ES, EC = c.EC, EP = c.EP, EQ = c.EQ;
    const float DA = R((X(ACC[I + 1]) - X(ACC[I])) / X(NSUB));
    float AC = ACC[I];
    const float DAW = R(X(RW2) * X(DA));
    const float DAZ = R(X(CZ3) * X(DA));
    const float DAR = R(X(DAW) / X(H));

    for (int L = 1; L <= NSUB; ++L) {
      const Extended aw = X(RW2) * X(AC);
      const float AW = R(aw);
      const float BH = R(aw + X(X0) - X(DAZ));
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
          TMAX[K] = R((X(TIM[I]) + X(L) * X(H)) + X(TSTART));
        }
      }
      X0 = X1;
      V = V1;
      AT = AT1;
      AC = R(X(DA) + X(AC));
    }
  }
}

void UCMPMX(const float& TSTART, const int& NSTEP, const float ACC[], const float TIM[], const float& PER,
            const float& OMEGA, const float& OMEGA2, const float& OMEGA3, const float& OMEGAD,
            const float& DAMP, float RMAX[4]) {
  UCMPMX_STEPS(TSTART, NSTEP, ACC, TIM, PER, OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, RMAX, TMAX_UCMPMX);
  Statement st = BeginWrite(LookUpUnit(6), Compiled<UCMPMX_LINE_FMT>());
  Write(st, PER);
  Write(st, TMAX_UCMPMX[1]);
  Write(st, TMAX_UCMPMX[2]);
  Write(st, TMAX_UCMPMX[3]);
  EndStatement(st);
}

const float* UCMPMX_TIMES() { return TMAX_UCMPMX; }
