#include <cmath>

#include "extended.h"
#include "oscillator.h"
#include "report.h"
#include "spectral_table.h"
#include "spectrum.h"

SpectralTable TABLE;

bool TAKES_CMPMAX(int IEQDT, float PER, float DT) { return IEQDT == 1 && X(PER) >= X(DT) * 10.0L; }

void COMPUTE_SPECTRA(int IEQ, const RunOptions& run, Motion& motion, const PeriodSet& periods) {
  SpectralTable& T = TABLE;
  const int NDAMP = run.NDAMP;
  for (int K = 1; K <= NDAMP; ++K) {
    const int NSTEP = motion.NPTS - 1;
    const float TSTART = 0.0f;
    const float DAMP = run.DAMPS[K];
    const float SQDAMP = R(std::sqrt(1.0L - X(DAMP) * X(DAMP)));

    const int NPER = periods.NPER;
    for (int J = 1; J <= NPER; ++J) {
      if (J == 40 * (J / 40) + 1) {
        PRINT_TITLE_PAGE(run, motion);
        PRINT_TIMES_HEADING(DAMP);
      }
      const float PER = periods.PER[J];
      const Extended omega = std::asin(1.0L) * 4.0L / X(PER);
      const float OMEGA = R(omega);
      const float OMEGAD = R(omega * X(SQDAMP));
      const Extended omega2 = X(OMEGA) * X(OMEGA);
      const float OMEGA2 = R(omega2);
      const float OMEGA3 = R(omega2 * X(OMEGA));
      SHOW_PROGRESS(IEQ, DAMP, PER);
      float RMAX[4];
      if (TAKES_CMPMAX(motion.IEQDT, PER, motion.DT)) {
        CMPMAX(TSTART, NSTEP, motion.ACC, PER, OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, motion.DT, RMAX);
      } else {
        UCMPMX(TSTART, NSTEP, motion.ACC, motion.TIM, PER, OMEGA, OMEGA2, OMEGA3, OMEGAD, DAMP, RMAX);
      }
      T.RD[J] = RMAX[1];
      T.RV[J] = RMAX[2];
      T.AA[J] = R(X(RMAX[3]) / 981.0L);
      T.PRV[J] = R(X(RMAX[1]) * X(OMEGA));
      T.PAA[J] = R(X(RMAX[1]) * X(OMEGA2) / 981.0L);
    }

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
