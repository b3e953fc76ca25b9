#include <cmath>

#include "extended.h"
#include "fatal.h"
#include "kernel.h"
#include "oscillator.h"
#include "report.h"
#include "spectral_table.h"
#include "spectrum.h"

SpectralTable TABLE;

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

// The response loop with the fast kernel: runs of consecutive periods that take the same routine
// are computed together, then reported period by period exactly as the exact loop reports them.
void ResponsesFast(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods, float DAMP) {
  const int NSTEP = motion.NPTS - 1;
  const float TSTART = 0.0f;
  const int NPER = periods.NPER;
  const PreparedRecord& record = PREPARE_RECORD(NSTEP, motion.ACC, motion.TIM);
  OscillatorTask tasks[MAXBATCH];
  int J = 1;
  while (J <= NPER) {
    const bool cmpmax = TAKES_CMPMAX(motion.IEQDT, periods.PER[J], motion.DT);
    const int first = J;
    int n = 0;
    while (J <= NPER && n < MAXBATCH && TAKES_CMPMAX(motion.IEQDT, periods.PER[J], motion.DT) == cmpmax) {
      tasks[n++] = OSCILLATOR_OF(periods.PER[J], DAMP);
      ++J;
    }
    if (cmpmax) {
      CMPMAX_BATCH(TSTART, record, motion.DT, tasks, n);
    } else {
      UCMPMX_BATCH(TSTART, record, tasks, n);
    }
    for (int i = 0; i < n; ++i) {
      const int j = first + i;
      TimesPage(j, run, motion, DAMP);
      SHOW_PROGRESS(IEQ, DAMP, tasks[i].PER);
      // Each routine keeps the times of its last call for the next one.
      float* kept = cmpmax ? CMPMAX_TIMES() : UCMPMX_TIMES();
      for (int k = 1; k <= 3; ++k) kept[k] = tasks[i].TMAX[k];
      if (cmpmax) {
        WRITE_CMPMAX_LINE(tasks[i].PER, kept);
      } else {
        WRITE_UCMPMX_LINE(tasks[i].PER, kept);
      }
      StoreSpectralValues(TABLE, j, tasks[i].RMAX, tasks[i]);
    }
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

void COMPUTE_SPECTRA(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods) {
  if (WORK_LIMIT > 0.0) CHARGE_WORK(run, motion, periods);
  SpectralTable& T = TABLE;
  const int NDAMP = run.NDAMP;
  for (int K = 1; K <= NDAMP; ++K) {
    const float DAMP = run.DAMPS[K];
    // Without a step the routines only report the times they kept; the exact loop does that.
    if (CHOSEN_KERNEL() == KernelChoice::Fast && motion.NPTS - 1 >= 1) {
      ResponsesFast(IEQ, run, motion, periods, DAMP);
    } else {
      ResponsesExact(IEQ, run, motion, periods, DAMP);
    }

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
    WRITE_DATA_FILE(run, motion, periods, DAMP, SpectralColumns{T.RD, T.RV, T.PRV, T.AA, T.PAA, T.RATIO});
  }
}
