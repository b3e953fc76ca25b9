/*
 * Reads the option card and the damping list of the run, then refuses ratios that are out of range
 * or, under option W, have no three-digit file suffix.
 */
#include <cstdio>

#include "deck.h"
#include "guarded.h"

DeckOutcome ReadOptionCard(RunOptions& run) {
  Statement st = BeginRead(LookUpUnit(DECK_UNIT), Compiled<OPTION_CARD_FMT>(), Guard::Status);
  FailedItem failed(st);
  for (auto& piece : run.MTIT) Read(st, piece);
  Read(st, run.RES);
  Read(st, run.WRT);
  Read(st, run.NHEAD);
  failed.After(st, "NHEAD");
  Read(st, run.NEQ);
  failed.After(st, "NEQ");
  return EndGuarded(st, failed, "option card");
}

DeckOutcome ReadDampingList(RunOptions& run) {
  long lines[MAXDMP + 1] = {};
  DeckOutcome outcome = ReadCountedList("NDAMP", run.NDAMP, MAXDMP, "damping ratios", "DAMPS", run.DAMPS, lines,
                                        "damping list");
  if (outcome.status != DeckStatus::Ok) return outcome;
  for (int k = 1; k <= run.NDAMP; ++k) {
    const float damp = run.DAMPS[k];
    // The negated test also refuses NaN.
    if (!(damp >= 0.0f && damp < 1.0f)) {
      return RefuseItem("DAMPS", k, damp, lines, "is outside the range 0.0 <= damping ratio < 1.0");
    }
    // Option W names a data file STEM.nnn after the ratio's thousandths, which must fit three digits.
    if (run.WRT[0] == 'W' && DampingThousandths(damp) > 999) {
      return RefuseItem("DAMPS", k, damp, lines, "rounds to 1000 thousandths: no three-digit suffix names its data file");
    }
  }
  return outcome;
}

std::int32_t DampingThousandths(float damp) {
  using Extended = long double;
  // The added 0.01 makes up for ratios stored slightly low before the fraction is cut off: 0.02 is
  // held as about 0.0199999996, which gives 20.0099 and so 20, not 19. A ratio of 0.999995 reaches
  // 1000.
  return static_cast<std::int32_t>(static_cast<Extended>(damp) * 1000.0L + static_cast<Extended>(0.01f));
}
