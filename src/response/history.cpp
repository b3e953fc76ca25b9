#include "history.h"

#include <cmath>
#include <vector>

#include "oscillator.h"
#include "oscillator_steps.h"
#include "spectrum.h"

namespace {

// SubstepCount of the intervals of one period, kept for the few interval lengths a record repeats
// (the times I x DT of a uniform record differ by two or three values): the count is a function of
// the exact length alone, and its division and conversion cost more than a substep.
class SubstepCounts {
 public:
  explicit SubstepCounts(float PER = 0.0f) : PER_(PER) {}
  // A miss computes the count and overwrites the entries in turn: 0, 1, 2, 3, then 0 again. An
  // object serves a single period, since PER is not part of the comparison.
  int operator()(Extended dti) {
    for (int e = 0; e < ENTRIES; ++e) {
      // Without used_, the zeroed entries would match a length of 0 and return a count of 0 that
      // was never computed.
      if (used_[e] && dti_[e] == dti) return nsub_[e];
    }
    const int e = next_;
    next_ = (next_ + 1) % ENTRIES;
    used_[e] = true;
    dti_[e] = dti;
    nsub_[e] = SubstepCount(dti, PER_);
    return nsub_[e];
  }

 private:
  static constexpr int ENTRIES = 4;
  float PER_;
  Extended dti_[ENTRIES] = {};
  int nsub_[ENTRIES] = {};
  bool used_[ENTRIES] = {};
  int next_ = 0;
};

}  // namespace

long long HistoryLength(const PreparedMotion& motion, float PER) {
  const int NSTEP = motion.NUSED - 1;
  if (TakesCmpmax(motion.IEQDT, PER, motion.DT)) return 1LL + NSTEP;
  SubstepCounts count(PER);
  // The 1 is the start value at index 0. Intervals of 2, 1 and 3 substeps give 1 + 6 = 7 values.
  long long n = 1;
  for (int I = 1; I <= NSTEP; ++I) n += count(X(motion.TIM[I + 1]) - X(motion.TIM[I]));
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
    // The count takes the unrounded length and the coefficients the rounded one. Lengths that
    // round alike may differ in count, so the cache compares both DTI and NSUB.
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    const int NSUB = SubstepCount(dti, t.PER);
    IntervalCoefficients& c = cache[CoefficientSlot(DTI, NSUB)];
    // A slot keeps one set of coefficients, and another length or count that falls on it replaces
    // them. The sign test separates 0 from -0, which compare equal.
    if (!(c.DTI == DTI && c.NSUB == NSUB && std::signbit(c.DTI) == std::signbit(DTI))) {
      UcmpmxInterval(c, k, t.OMEGA3, t.OMEGAD, t.DAMP, DTI, NSUB);
    }
    const IntervalLoad l = UcmpmxLoad(c, k, ACC[I], ACC[I + 1]);
    // AC restarts from the record at each interval, so rounding gathered by NextAc over the
    // substeps does not carry into the next one.
    float AC = ACC[I];
    for (int L = 1; L <= NSUB; ++L, ++n) {
      const StepResult s = UcmpmxSubstep(c, k, l, t.OMEGA2, AC, X0, V);
      RD[n] = s.X1;
      if constexpr (ALL) {
        // Times are counted from the interval's start rather than summed substep by substep, so
        // their rounding does not build up.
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
  // The null pointers are never written: with ALL false the stores to T, RV and AA are not
  // compiled in.
  History<false>(motion, t, nullptr, RD, nullptr, nullptr);
}

namespace {

// Where DisplacementHistories puts its values: Put(o, x1, x2) for oscillator o's next value of each
// motion, in order, starting with the oscillator at rest.

// Into the caller's arrays, whole.
template <int N>
struct IntoArrays {
  float** RD1;
  float** RD2;
  long long n[N] = {};
  void Put(int o, float x1, float x2) {
    RD1[o][n[o]] = x1;
    RD2[o][n[o]] = x2;
    ++n[o];
  }
  void End() {}
};

// Into blocks of BLOCK values per oscillator, each handed to the caller's DisplacementBlocks when full
// and the last when the history ends.
template <int N>
struct IntoBlocks {
  DisplacementBlocks& sink;
  float* u1[N];
  float* u2[N];
  int n[N] = {};
  void Put(int o, float x1, float x2) {
    u1[o][n[o]] = x1;
    u2[o][n[o]] = x2;
    if (++n[o] == DisplacementBlocks::BLOCK) Flush(o);
  }
  [[gnu::noinline]] void Flush(int o) {
    sink.Take(o, {u1[o], static_cast<std::size_t>(n[o])}, {u2[o], static_cast<std::size_t>(n[o])});
    n[o] = 0;
  }
  void End() {
    for (int o = 0; o < N; ++o) {
      if (n[o] > 0) Flush(o);
    }
  }
};

// The displacements of N oscillators of one routine for two motions, the 2N recurrences in one loop:
// their steps are independent, so each hides the others' latency. Within an interval an oscillator
// with fewer substeps than another simply stops sooner.
template <int N, class Out>
void DisplacementHistories(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[], Out& out) {
  const int NSTEP = m1.NUSED - 1;
  const float* ACC1 = m1.ACC;
  const float* ACC2 = m2.ACC;
  float X1[N], V1[N], X2[N], V2[N];
  for (int o = 0; o < N; ++o) {
    X1[o] = V1[o] = X2[o] = V2[o] = 0.0f;
    out.Put(o, 0.0f, 0.0f);
  }
  if (TakesCmpmax(m1.IEQDT, t[0].PER, m1.DT)) {
    const float DT = m1.DT;
    CmpmaxCoefficients c[N];
    for (int o = 0; o < N; ++o) c[o] = CmpmaxCoefficientsOf(t[o].OMEGA, t[o].OMEGA2, t[o].OMEGA3, t[o].OMEGAD, t[o].DAMP, DT);
    for (int I = 1; I <= NSTEP; ++I) {
      for (int o = 0; o < N; ++o) {
        const StepResult s1 = CmpmaxStep(c[o], t[o].OMEGA2, DT, ACC1[I], ACC1[I + 1], X1[o], V1[o]);
        const StepResult s2 = CmpmaxStep(c[o], t[o].OMEGA2, DT, ACC2[I], ACC2[I + 1], X2[o], V2[o]);
        X1[o] = s1.X1;
        V1[o] = s1.V1;
        X2[o] = s2.X1;
        V2[o] = s2.V1;
        out.Put(o, X1[o], X2[o]);
      }
    }
    out.End();
    return;
  }
  const float* TIM = m1.TIM;
  UcmpmxConstants k[N];
  for (int o = 0; o < N; ++o) k[o] = UcmpmxConstantsOf(t[o].OMEGA, t[o].OMEGA2, t[o].OMEGAD, t[o].DAMP);
  IntervalCoefficients cache[N][COEFFICIENT_SLOTS];
  SubstepCounts counts[N];
  for (int o = 0; o < N; ++o) counts[o] = SubstepCounts(t[o].PER);
  for (int I = 1; I <= NSTEP; ++I) {
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    const float DTI = R(dti);
    const IntervalCoefficients* c[N];
    IntervalLoad l1[N], l2[N];
    int NSUB[N], most = 0;
    float AC1[N], AC2[N];
    for (int o = 0; o < N; ++o) {
      NSUB[o] = counts[o](dti);
      most = NSUB[o] > most ? NSUB[o] : most;
      IntervalCoefficients& e = cache[o][CoefficientSlot(DTI, NSUB[o])];
      if (!(e.DTI == DTI && e.NSUB == NSUB[o] && std::signbit(e.DTI) == std::signbit(DTI))) {
        UcmpmxInterval(e, k[o], t[o].OMEGA3, t[o].OMEGAD, t[o].DAMP, DTI, NSUB[o]);
      }
      c[o] = &e;
      l1[o] = UcmpmxLoad(e, k[o], ACC1[I], ACC1[I + 1]);
      l2[o] = UcmpmxLoad(e, k[o], ACC2[I], ACC2[I + 1]);
      AC1[o] = ACC1[I];
      AC2[o] = ACC2[I];
    }
    for (int L = 1; L <= most; ++L) {
      for (int o = 0; o < N; ++o) {
        if (L > NSUB[o]) continue;
        const StepResult s1 = UcmpmxSubstep(*c[o], k[o], l1[o], t[o].OMEGA2, AC1[o], X1[o], V1[o]);
        const StepResult s2 = UcmpmxSubstep(*c[o], k[o], l2[o], t[o].OMEGA2, AC2[o], X2[o], V2[o]);
        X1[o] = s1.X1;
        V1[o] = s1.V1;
        X2[o] = s2.X1;
        V2[o] = s2.V1;
        out.Put(o, X1[o], X2[o]);
        AC1[o] = NextAc(l1[o].DA, AC1[o]);
        AC2[o] = NextAc(l2[o].DA, AC2[o]);
      }
    }
  }
  out.End();
}

template <int N>
void IntoTheArrays(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[], float* RD1[],
                   float* RD2[]) {
  IntoArrays<N> out{RD1, RD2};
  DisplacementHistories<N>(m1, m2, t, out);
}

template <int N>
void IntoTheBlocks(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[],
                   DisplacementBlocks& sink) {
  std::vector<float> storage(static_cast<std::size_t>(2 * N * DisplacementBlocks::BLOCK));
  IntoBlocks<N> out{sink, {}, {}};
  for (int o = 0; o < N; ++o) {
    out.u1[o] = storage.data() + static_cast<std::size_t>(2 * o) * DisplacementBlocks::BLOCK;
    out.u2[o] = out.u1[o] + DisplacementBlocks::BLOCK;
  }
  DisplacementHistories<N>(m1, m2, t, out);
}

}  // namespace

void PairDisplacementHistory(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask& t, float RD1[],
                             float RD2[]) {
  IntoTheArrays<1>(m1, m2, &t, &RD1, &RD2);
}

void PairDisplacementHistories(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[], int count,
                               float* RD1[], float* RD2[]) {
  if (count == 1) return IntoTheArrays<1>(m1, m2, t, RD1, RD2);
  IntoTheArrays<2>(m1, m2, t, RD1, RD2);
}

void PairDisplacementBlocks(const PreparedMotion& m1, const PreparedMotion& m2, const OscillatorTask t[], int count,
                            DisplacementBlocks& sink) {
  if (count == 1) return IntoTheBlocks<1>(m1, m2, t, sink);
  IntoTheBlocks<2>(m1, m2, t, sink);
}
