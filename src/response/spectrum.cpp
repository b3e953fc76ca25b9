#include <algorithm>
#include <cmath>
#include <cstdio>

#include "extended.h"
#include "fatal.h"
#include "kernel.h"
#include "oscillator.h"
#include "report.h"
#include "spectral_table.h"
#include "spectrum.h"

SpectralTable TABLE;

namespace {

// The fast kernel's responses of the current motion, RESPONSE[K][J] for damping ratio K and period J.
OscillatorTask RESPONSE[MAXDMP + 1][MAXPER + 1];

// The tasks of one routine over every period and damping ratio, in the order they are batched.
struct Slot {
  float PER;
  int J, K;
};
Slot SLOTS[MAXDMP * MAXPER];
OscillatorTask TASKS[MAXDMP * MAXPER];

}  // namespace

// The tasks of a routine are batched in order of period, the damping ratios of one period side by
// side: the substep counts of UCMPMX, which depend on the period and not on the damping, then differ
// within a batch only where its period changes, so that hardly any lane waits for another.
void COMPUTE_RESPONSES_FAST(const float DAMPS[], int NDAMP, const Motion& motion, const PeriodSet& periods,
                            KernelCounters* counters) {
  const int NSTEP = motion.NPTS - 1;
  const float TSTART = 0.0f;
  const PreparedRecord& record = PREPARE_RECORD(NSTEP, motion.ACC, motion.TIM);
  for (const bool cmpmax : {true, false}) {
    int n = 0;
    for (int J = 1; J <= periods.NPER; ++J) {
      if (TAKES_CMPMAX(motion.IEQDT, periods.PER[J], motion.DT) != cmpmax) continue;
      for (int K = 1; K <= NDAMP; ++K) SLOTS[n++] = {periods.PER[J], J, K};
    }
    if (n == 0) continue;
    std::sort(SLOTS, SLOTS + n, [](const Slot& a, const Slot& b) {
      if (a.PER != b.PER) return a.PER < b.PER;
      return a.J != b.J ? a.J < b.J : a.K < b.K;
    });
    for (int i = 0; i < n; ++i) TASKS[i] = OSCILLATOR_OF(SLOTS[i].PER, DAMPS[SLOTS[i].K]);
    if (cmpmax) {
      CMPMAX_BATCH(TSTART, record, motion.DT, TASKS, n, counters);
    } else {
      UCMPMX_BATCH(TSTART, record, TASKS, n, counters);
    }
    for (int i = 0; i < n; ++i) RESPONSE[SLOTS[i].K][SLOTS[i].J] = TASKS[i];
  }
}

bool TAKES_CMPMAX(int IEQDT, float PER, float DT) { return IEQDT == 1 && X(PER) >= X(DT) * 10.0L; }

namespace {

double WORK_LIMIT = 0.0;
double WORK_DONE = 0.0;

// Charges the oscillator steps of the motion's spectra to the run and stops the run when they would
// take it past the bound. The motion has passed CHECK_PREPARED_MOTION, so every count fits.
void CHARGE_WORK(const RunOptions& run, const Motion& motion, const PeriodSet& periods) {
  const int NSTEP = motion.NPTS - 1;
  if (NSTEP < 1 || run.NDAMP < 1) return;
  const double left = (WORK_LIMIT - WORK_DONE) / run.NDAMP;
  double perDamping = 0.0;
  for (int J = 1; J <= periods.NPER && perDamping <= left; ++J) {
    if (TAKES_CMPMAX(motion.IEQDT, periods.PER[J], motion.DT)) {
      perDamping += NSTEP;
      continue;
    }
    for (int I = 1; I <= NSTEP && perDamping <= left; ++I) {
      perDamping += SUBSTEPS(X(motion.TIM[I + 1]) - X(motion.TIM[I]), periods.PER[J]);
    }
  }
  if (perDamping > left) {
    FatalStop("the run would take more than %.0f oscillator steps, the bound set for it", WORK_LIMIT);
  }
  WORK_DONE += perDamping * run.NDAMP;
}

void TimesPage(int J, const RunOptions& run, const Motion& motion, float DAMP) {
  if (J == 40 * (J / 40) + 1) {
    PRINT_TITLE_PAGE(run, motion);
    PRINT_TIMES_HEADING(DAMP);
  }
}

void StoreSpectralValues(SpectralTable& T, int J, const float RMAX[4], const OscillatorTask& t) {
  T.RD[J] = RMAX[1];
  T.RV[J] = RMAX[2];
  T.AA[J] = R(X(RMAX[3]) / 981.0L);
  T.PRV[J] = R(X(RMAX[1]) * X(t.OMEGA));
  T.PAA[J] = R(X(RMAX[1]) * X(t.OMEGA2) / 981.0L);
}

// The response loop with the exact routines, one period at a time.
void ResponsesExact(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods, float DAMP) {
  const int NSTEP = motion.NPTS - 1;
  const float TSTART = 0.0f;
  const int NPER = periods.NPER;
  for (int J = 1; J <= NPER; ++J) {
    TimesPage(J, run, motion, DAMP);
    const OscillatorTask t = OSCILLATOR_OF(periods.PER[J], DAMP);
    SHOW_PROGRESS(IEQ, DAMP, t.PER);
    float RMAX[4];
    if (TAKES_CMPMAX(motion.IEQDT, t.PER, motion.DT)) {
      CMPMAX(TSTART, NSTEP, motion.ACC, t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, DAMP, motion.DT, RMAX);
    } else {
      UCMPMX(TSTART, NSTEP, motion.ACC, motion.TIM, t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, DAMP, RMAX);
    }
    StoreSpectralValues(TABLE, J, RMAX, t);
  }
}

// The response loop of the fast kernel: reports the responses COMPUTE_RESPONSES_FAST left, period by
// period exactly as the exact loop reports them.
void ResponsesFast(int IEQ, int K, const RunOptions& run, Motion& motion, const PeriodSet& periods, float DAMP) {
  for (int J = 1; J <= periods.NPER; ++J) {
    const OscillatorTask& t = RESPONSE[K][J];
    const bool cmpmax = TAKES_CMPMAX(motion.IEQDT, t.PER, motion.DT);
    TimesPage(J, run, motion, DAMP);
    SHOW_PROGRESS(IEQ, DAMP, t.PER);
    // Each routine keeps the times of its last call for the next one.
    float* kept = cmpmax ? CMPMAX_TIMES() : UCMPMX_TIMES();
    for (int k = 1; k <= 3; ++k) kept[k] = t.TMAX[k];
    if (cmpmax) {
      WRITE_CMPMAX_LINE(t.PER, kept);
    } else {
      WRITE_UCMPMX_LINE(t.PER, kept);
    }
    StoreSpectralValues(TABLE, J, t.RMAX, t);
  }
}

}  // namespace

OscillatorTask OSCILLATOR_OF(float PER, float DAMP) {
  const float SQDAMP = R(std::sqrt(1.0L - X(DAMP) * X(DAMP)));
  OscillatorTask t;
  t.PER = PER;
  t.DAMP = DAMP;
  const Extended omega = std::asin(1.0L) * 4.0L / X(PER);
  t.OMEGA = R(omega);
  t.OMEGAD = R(omega * X(SQDAMP));
  const Extended omega2 = X(t.OMEGA) * X(t.OMEGA);
  t.OMEGA2 = R(omega2);
  t.OMEGA3 = R(omega2 * X(t.OMEGA));
  return t;
}

void SET_WORK_LIMIT(double steps) {
  WORK_LIMIT = steps;
  WORK_DONE = 0.0;
}

namespace {

// The first spectral value of the damping ratio's table that is not finite (a record scaled to the
// edge of the float range, a time step near the smallest float), refused as no result.
DeckOutcome CheckFinite(const SpectralTable& T, const PeriodSet& periods, float PGAG, float DAMP) {
  for (int J = 1; J <= periods.NPER; ++J) {
    const float RATIO = R(X(T.AA[J]) / X(PGAG));
    const struct {
      const char* name;
      float value;
    } COLUMNS[] = {{"RD", T.RD[J]}, {"RV", T.RV[J]}, {"PRV", T.PRV[J]}, {"AA", T.AA[J]}, {"PAA", T.PAA[J]},
                   {"RATIO", RATIO}};
    for (const auto& c : COLUMNS) {
      if (std::isfinite(c.value)) continue;
      char field[24], value[40], rule[96];
      std::snprintf(field, sizeof field, "%s(%d)", c.name, J);
      std::snprintf(value, sizeof value, "%g", static_cast<double>(c.value));
      std::snprintf(rule, sizeof rule, "is not finite (period %.7g s, damping ratio %.7g)",
                    static_cast<double>(periods.PER[J]), static_cast<double>(DAMP));
      return Refuse("", field, value, rule);
    }
  }
  return DeckOutcome{};
}

}  // namespace

DeckOutcome COMPUTE_SPECTRA(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods) {
  if (WORK_LIMIT > 0.0) CHARGE_WORK(run, motion, periods);
  SpectralTable& T = TABLE;
  const int NDAMP = run.NDAMP;
  // Without a step the routines only report the times they kept; the exact loop does that.
  const bool fast = CHOSEN_KERNEL() == KernelChoice::Fast && motion.NPTS - 1 >= 1;
  if (fast) COMPUTE_RESPONSES_FAST(run.DAMPS, NDAMP, motion, periods, nullptr);
  for (int K = 1; K <= NDAMP; ++K) {
    const float DAMP = run.DAMPS[K];
    if (fast) {
      ResponsesFast(IEQ, K, run, motion, periods, DAMP);
    } else {
      ResponsesExact(IEQ, run, motion, periods, DAMP);
    }
    DeckOutcome finite = CheckFinite(T, periods, motion.PGAG, DAMP);
    if (finite.status != DeckStatus::Ok) return finite;

    const int NPER = periods.NPER;
    for (int k = 1; k <= 6; ++k) T.SPMAX[k] = 0.0f;
    for (int J = 1; J <= NPER; ++J) {
      T.RATIO[J] = R(X(T.AA[J]) / X(motion.PGAG));
      const float FRQ = R(1.0L / X(periods.PER[J]));
      const float row[6] = {T.RD[J], T.RV[J], T.PRV[J], T.AA[J], T.PAA[J], T.RATIO[J]};
      for (int k = 1; k <= 6; ++k) {
        if (row[k - 1] > T.SPMAX[k]) T.SPMAX[k] = row[k - 1];
      }
      if (J == 40 * (J / 40) + 1) {
        PRINT_TITLE_PAGE(run, motion);
        PRINT_SPECTRAL_HEADING(DAMP);
      }
      PRINT_SPECTRAL_ROW(J, periods.PER[J], FRQ, row);
    }
    PRINT_MAXIMA(T.SPMAX);
    WRITE_DATA_FILE(IEQ, run, motion, periods, DAMP, SpectralColumns{T.RD, T.RV, T.PRV, T.AA, T.PAA, T.RATIO});
  }
  return DeckOutcome{};
}
