/*
 * Lays out the times lines and the spectral table of one damping ratio in pages, both loops
 * running over periods from 1 and printing a title and heading wherever StartsPage holds.
 */
#include "report.h"
#include "statement.h"

// The pages of one damping ratio: the times of the maxima period by period, then the spectral table.

void WriteOscillatorLine(bool cmpmax, float PER, const float TMAX[4]) {
  Statement st = BeginWrite(LookUpUnit(REPORT_UNIT), cmpmax ? Compiled<CMPMAX_LINE_FMT>() : Compiled<UCMPMX_LINE_FMT>());
  Write(st, PER);
  Write(st, TMAX[1]);
  Write(st, TMAX[2]);
  Write(st, TMAX[3]);
  EndStatement(st);
}

void WriteTimesPages(int IEQ, const RunOptions& run, const Motion& motion, const PeriodSet& periods, float DAMP,
                     const OscillatorTask at[], const bool cmpmax[]) {
  for (int J = 1; J <= periods.NPER; ++J) {
    // True for J = 1, 41, 81: at 40, 40 * (40 / 40) + 1 is 41, so period 40 still closes the first
    // page.
    if (StartsPage(J)) {
      PrintTitlePage(run, motion);
      PrintTimesHeading(DAMP);
    }
    ShowProgress(IEQ, DAMP, at[J].PER);
    WriteOscillatorLine(cmpmax[J], at[J].PER, at[J].TMAX);
  }
}

void PrintSpectralTable(const RunOptions& run, const Motion& motion, const PeriodSet& periods, float DAMP,
                        const SpectralTable& T) {
  for (int J = 1; J <= periods.NPER; ++J) {
    if (StartsPage(J)) {
      PrintTitlePage(run, motion);
      PrintSpectralHeading(DAMP);
    }
    PrintSpectralRow(J, periods.PER[J], T.FRQ[J], std::span<const float, REPORT_COLUMNS>(T.value[J], REPORT_COLUMNS));
  }
  // Follows the last row on its page, with no heading of its own.
  PrintMaxima(std::span<const float, REPORT_COLUMNS>(T.SPMAX, REPORT_COLUMNS));
}
