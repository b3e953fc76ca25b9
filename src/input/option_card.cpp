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
  Unit& deck = LookUpUnit(DECK_UNIT);
  Statement st = BeginListRead(deck, Guard::Status);
  FailedItem failed(st);
  Read(st, run.NDAMP);
  failed.After(st, "NDAMP");
  if (st.status == IoStatus::Ok && run.NDAMP > MAXDMP) {
    char where[300 + MAXNAME], value[16], rule[96];
    PlaceOf(deck, where, sizeof where);
    std::snprintf(value, sizeof value, "%d", run.NDAMP);
    std::snprintf(rule, sizeof rule, "exceeds the limit of %d damping ratios", MAXDMP);
    return Refuse(where, "NDAMP", value, rule);
  }
  // Item by item, so that a refusal can name the line of the ratio it refuses.
  long lines[MAXDMP + 1] = {};
  for (int k = 1; k <= run.NDAMP; ++k) {
    Read(st, run.DAMPS[k]);
    failed.After(st, "DAMPS", k);
    lines[k] = deck.recordNumber;
  }
  DeckOutcome outcome = EndGuarded(st, failed, "damping list");
  if (outcome.status != DeckStatus::Ok) return outcome;
  for (int k = 1; k <= run.NDAMP; ++k) {
    float damp = run.DAMPS[k];
    if (!(damp >= 0.0f && damp < 1.0f)) {
      char where[300 + MAXNAME], field[24], value[40];
      std::snprintf(where, sizeof where, "%s:%ld", deck.name, lines[k]);
      std::snprintf(field, sizeof field, "DAMPS(%d)", k);
      ShowReal(damp, value, sizeof value);
      return Refuse(where, field, value, "is outside the range 0.0 <= damping ratio < 1.0");
    }
    // Option W names a data file STEM.nnn after the ratio's thousandths, which must fit three digits.
    if (run.WRT[0] == 'W' && DampingThousandths(damp) > 999) {
      char where[300 + MAXNAME], field[24], value[40];
      std::snprintf(where, sizeof where, "%s:%ld", deck.name, lines[k]);
      std::snprintf(field, sizeof field, "DAMPS(%d)", k);
      ShowReal(damp, value, sizeof value);
      return Refuse(where, field, value, "rounds to 1000 thousandths: no three-digit suffix names its data file");
    }
  }
  return outcome;
}

std::int32_t DampingThousandths(float damp) {
  using Extended = long double;
  return static_cast<std::int32_t>(static_cast<Extended>(damp) * 1000.0L + static_cast<Extended>(0.01f));
}
