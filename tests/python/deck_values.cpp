// korvab_deck_values DECK: reads a deck in the current folder as the program does and prints, for each
// motion, the motion as read and what the program computes of it (ComputeResponses and AssembleTable,
// called as the driver calls them), every float as its bits in hexadecimal. Writes no report. The
// Python tests give korvab.spectra the same motion and compare the bits.
#include <cstdio>
#include <cstring>
#include <memory>

#include "deck.h"
#include "fatal.h"
#include "motion_prep.h"
#include "spectrum.h"
#include "thread_pool.h"

namespace {

// Prints the label, then each float as eight hex digits on one line. The bytes are copied with
// memcpy, so no decimal rounding comes between the two sides of a comparison: 1.0f prints as
// 3f800000, and -0.0f stays distinct from 0.0f.
void Bits(const char* label, const float* values, int count) {
  std::printf("%s", label);
  for (int i = 0; i < count; ++i) {
    unsigned bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    std::printf(" %08x", bits);
  }
  std::printf("\n");
}

// One motion's working storage, reused for each motion of the deck. The arrays have MAXPTS + 1
// elements because points count from 1.
struct State {
  RunOptions run{};
  PeriodSet periods{};
  Motion motion{};
  float ACCCM[MAXPTS + 1];
  float TIMES[MAXPTS + 1];
  MotionResponses responses;
  KeptTimes kept{};
  FixedRecordStorage<MAXPTS> workspace;
};

// Gives 0 for Ok, otherwise prints the refusal and gives 2, so a caller can write "if (int r =
// Refused(...)) return r" and end with that exit status.
int Refused(const DeckOutcome& outcome) {
  if (outcome.status == DeckStatus::Ok) return 0;
  std::fprintf(stderr, "korvab_deck_values: %s%s %s %s\n", outcome.message, outcome.refusal.field,
               outcome.refusal.value, outcome.refusal.rule);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvab_deck_values DECK\n");
    return 2;
  }
  // On the heap, since the arrays sized by MAXPTS would otherwise take up main's stack.
  const auto state = std::make_unique<State>();
  State& s = *state;
  char cause[200];
  if (!OpenUnit(LookUpUnit(DECK_UNIT), argv[1], true, OpenStatus::Old, cause, sizeof cause)) {
    FatalStop("%s: cannot open the input deck: %s", argv[1], cause);
  }
  if (int r = Refused(ReadOptionCard(s.run))) return r;
  if (int r = Refused(ReadDampingList(s.run))) return r;
  if (s.run.RES[0] == 'U') {
    if (int r = Refused(ReadUserPeriods(s.periods))) return r;
  } else {
    LoadStandardPeriods(s.periods);
  }
  ThreadPool pool(AvailableProcessors());
  // The names of a row's values, as the module's results and the CSV table name them.
  std::printf("columns");
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) std::printf(" %s:%s", c.python, c.csv);
  // The times' names follow all the values' names, in the order in which each row is filled below.
  // Columns whose time is 0 have none.
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
    if (c.time != 0) std::printf(" %s:%s", c.pythonTime, c.csvTime);
  }
  std::printf("\n");
  // A refusal in a later motion returns 2 after earlier motions have been printed, so output alone
  // does not show success.
  for (int IEQ = 1; IEQ <= s.run.NEQ; ++IEQ) {
    Motion& M = s.motion;
    // M still holds the previous motion, whose values would otherwise remain past the end of a
    // shorter one.
    for (int k = 1; k <= MAXPTS; ++k) M.ACC[k] = 0.0f;
    if (int r = Refused(ReadNameCard(M))) return r;
    DefaultDataFormat(M);
    if (int r = Refused(ReadDataCard(M))) return r;
    ReadDatafileCard(M, IEQ);
    for (int k = 1; k <= s.run.NHEAD; ++k) {
      char card[CARDLENGTH];
      if (int r = Refused(ReadHeaderCard(M, k, card))) return r;
    }
    TimesFault fault;
    if (int r = Refused(ReadValues(M, fault))) return r;
    if (int r = Refused(FinishMotionInput(M, fault))) return r;
    const PreparedMotion p = PrepareMotion(M, s.periods, s.ACCCM, s.TIMES);
    if (int r = Refused(CheckPreparedMotion(s.run, p, s.periods))) return r;
    ComputeResponses(s.run.DAMPS, s.run.NDAMP, p, s.periods, FastKernel(), s.workspace.View(), s.kept,
                     s.responses, nullptr, &pool);

    // The name ends at its first blank or after 20 characters; the precision in %.*s stops printf
    // there without a terminator.
    int stem = 0;
    while (stem < 20 && M.OUTFIL[stem] != ' ') ++stem;
    std::printf("motion %d %d %d %c %.*s\n", IEQ, M.NUSED, M.IEQDT, s.run.WRT[0] == 'W' ? 'W' : '-', stem, M.OUTFIL);
    const float scalars[] = {M.DT, M.FACTOR};
    Bits("dt_factor", scalars, 2);
    Bits("acc", M.ACC + 1, M.NUSED);
    // Present only when IEQDT, the third number of the motion line, is 0.
    if (M.IEQDT == 0) Bits("time", M.TIM + 1, M.NUSED);
    Bits("damping", s.run.DAMPS + 1, s.run.NDAMP);
    Bits("periods", s.periods.PER + 1, s.periods.NPER);
    const float ground[] = {p.PGD, p.TPGD, p.PGV, p.TPGV, p.PGA, p.TPGA, p.PGAG, p.PERLIM};
    Bits("ground", ground, 8);
    // Rows carry no damping or period label; position identifies them. With 2 dampings and 3
    // periods, the fourth row is K = 2, J = 1.
    for (int K = 1; K <= s.run.NDAMP; ++K) {
      const SpectralTable T = AssembleTable(s.responses.at[K], s.periods, p.PGAG);
      if (K == 1) Bits("frequency", T.FRQ + 1, s.periods.NPER);
      for (int J = 1; J <= s.periods.NPER; ++J) {
        const OscillatorTask& t = s.responses.at[K][J];
        // Room for each column's value and at most one time for each.
        float row[2 * NCOLUMNS];
        int n = 0;
        for (float v : T.value[J]) row[n++] = v;
        for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
          if (c.time != 0) row[n++] = t.TMAX[c.time];
        }
        Bits("row", row, n);
      }
    }
  }
  return 0;
}
