/*
 * Reads one motion from the deck: its name, data and data-file cards, its header cards and its
 * values, which stand in the deck or in a file of their own. The data-file card settles IUNIT, and
 * the header cards and values are then read from that unit, so it must come before them.
 * ReadValues only notes a time that fails to increase; FinishMotionInput, called after it, decides
 * whether that matters. The cards fill the shared Motion, on which the later steps rely for NPTS,
 * IEQDT, DATFMT and the line of the name card.
 */
#include <cstdio>
#include <cstring>

#include "deck.h"
#include "edit.h"
#include "fatal.h"
#include "guarded.h"

namespace {

bool AllBlank(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

// The place is the deck's latest record, so this must be called before another card is read.
DeckOutcome RefuseCount(const Unit& deck, const char* field, int value, const char* rule) {
  char where[300 + MAXNAME], text[16];
  PlaceOf(deck, where, sizeof where);
  std::snprintf(text, sizeof text, "%d", value);
  return Refuse(where, field, text, rule);
}

}  // namespace

DeckOutcome ReadNameCard(Motion& motion) {
  Unit& deck = LookUpUnit(DECK_UNIT);
  Statement st = BeginRead(deck, Compiled<NAME_CARD_FMT>(), Guard::Status);
  FailedItem failed(st);
  for (auto& piece : motion.EQN) Read(st, piece);
  ReadChars(st, motion.DATFMT, 15);
  // The card gives 15 characters and the field has 16; the last is blanked because the later steps
  // look at all 16.
  motion.DATFMT[15] = ' ';
  Read(st, motion.FACTOR);
  failed.After(st, "FACTOR");
  DeckOutcome outcome = EndGuarded(st, failed, "name card");
  // Kept now because the deck has moved on by the time ReadValues compiles DATFMT and needs the
  // line for its messages.
  motion.nameCardLine = deck.recordNumber;
  // In Fortran a blank numeric field reads as zero, so a card without a factor also ends up with
  // 1.0.
  if (motion.FACTOR == 0.0f) motion.FACTOR = 1.0f;
  return outcome;
}

void DefaultDataFormat(Motion& motion) {
  if (!AllBlank(motion.DATFMT, 16)) return;
  std::memset(motion.DATFMT, ' ', 16);
  // The closing NUL is left out: DATFMT is a blank-padded field, and a NUL would become part of
  // the format text.
  std::memcpy(motion.DATFMT, DEFAULT_DATFMT, sizeof DEFAULT_DATFMT - 1);
}

DeckOutcome ReadDataCard(Motion& motion) {
  Unit& deck = LookUpUnit(DECK_UNIT);
  Statement st = BeginRead(deck, Compiled<DATA_CARD_FMT>(), Guard::Status);
  FailedItem failed(st);
  Read(st, motion.NPTS);
  failed.After(st, "NPTS");
  Read(st, motion.NUSED);
  failed.After(st, "NUSED");
  Read(st, motion.DT);
  failed.After(st, "DT");
  Read(st, motion.OUTFIL);
  DeckOutcome outcome = EndGuarded(st, failed, "data card");
  // The rules below look at the fields only once the whole card has been read without error.
  if (outcome.status != DeckStatus::Ok) return outcome;
  // A step of 0.02 gives 1; 0.0 or a negative step gives 0, and ReadValues then expects a time
  // before each value.
  motion.IEQDT = motion.DT > 0.0f ? 1 : 0;
  char rule[96];
  std::snprintf(rule, sizeof rule, "exceeds the limit of %d points", MAXPTS);
  // ACC and TIM end at element MAXPTS, so this limit is what keeps the loops of ReadValues inside
  // them.
  if (motion.NPTS > MAXPTS) return RefuseCount(deck, "NPTS", motion.NPTS, rule);
  if (motion.NUSED > MAXPTS) return RefuseCount(deck, "NUSED", motion.NUSED, rule);
  if (motion.NUSED < 0) return RefuseCount(deck, "NUSED", motion.NUSED, "is negative");
  // NUSED of 5000 with NPTS of 4000 is refused here. Zero passes, since FinishMotionInput replaces
  // it by NPTS.
  if (motion.NUSED != 0 && motion.NUSED > motion.NPTS) {
    std::snprintf(rule, sizeof rule, "exceeds the %d points of the accelerogram (NPTS)", motion.NPTS);
    return RefuseCount(deck, "NUSED", motion.NUSED, rule);
  }
  return outcome;
}

void ReadDatafileCard(Motion& motion, int ieq) {
  if (ReadDatafileName(motion)) OpenDatafile(motion, ieq);
}

bool ReadDatafileName(Motion& motion) {
  Statement st = BeginRead(LookUpUnit(DECK_UNIT), Compiled<DATAFILE_CARD_FMT>(), Guard::Fatal);
  Read(st, motion.DATFIL);
  EndStatement(st);
  const bool named = !AllBlank(motion.DATFIL, 40);
  // Set for every motion, so one without a file goes back to the deck even when the motion before
  // it used unit 8.
  motion.IUNIT = named ? VALUES_UNIT : DECK_UNIT;
  return named;
}

void OpenDatafile(const Motion& motion, int ieq) {
  Unit& deck = LookUpUnit(DECK_UNIT);
  const std::string_view trimmed = TrimmedName(motion.DATFIL, sizeof motion.DATFIL);
  const int length = static_cast<int>(trimmed.size());
  // The 40 columns of the card and a closing NUL.
  char name[41];
  std::memcpy(name, trimmed.data(), trimmed.size());
  name[length] = '\0';
  // A NUL would cut the name short, and the file read would be another one.
  char shown[2 * sizeof name];
  if (NameHoldsNul(name, length, shown, sizeof shown)) {
    FatalStop("%s:%ld: cannot open the data file '%s': the name holds a NUL character", deck.name,
              deck.recordNumber, shown);
  }
  char cause[200], role[48];
  std::snprintf(role, sizeof role, "the data file of motion %d", ieq);
  const FileUse use{role};
  Unit& unit = LookUpUnit(VALUES_UNIT);
  if (!OpenUnit(unit, name, true, OpenStatus::Old, cause, sizeof cause, &use)) {
    FatalStop("%s:%ld: cannot open the data file '%s': %s", deck.name, deck.recordNumber, name, cause);
  }
}

DeckOutcome ReadHeaderCard(const Motion& motion, int k, char (&card)[CARDLENGTH]) {
  Statement st = BeginRead(LookUpUnit(motion.IUNIT), Compiled<CARD_IMAGE_FMT>(), Guard::Status);
  // This k counts pieces and hides the parameter only inside the loop; the message below uses the
  // card's number.
  for (int k = 0; k < 13; ++k) ReadChars(st, card + 6 * k, 6);
  // The 13 pieces fill 13 x 6 = 78 characters; these two complete the 80 of CARDLENGTH.
  ReadChars(st, card + 78, 2);
  char statement[32];
  std::snprintf(statement, sizeof statement, "header card %d", k);
  // An empty FailedItem makes EndGuarded name the card itself, as in "header card 2".
  return EndGuarded(st, FailedItem{}, statement);
}

IoStatus ReadEchoCard(char (&card)[CARDLENGTH], char* why, int size) {
  Unit& deck = LookUpUnit(DECK_UNIT);
  Statement st = BeginRead(deck, Compiled<CARD_IMAGE_FMT>(), Guard::Status);
  for (int k = 0; k < 13; ++k) ReadChars(st, card + 6 * k, 6);
  ReadChars(st, card + 78, 2);
  const IoStatus status = EndStatement(st);
  // A deck that has met its end fails every further read: it has no card left.
  if (status != IoStatus::Ok && deck.atEof) return IoStatus::End;
  // `why` is written only for Error; on Ok and End the caller's buffer is left as it was.
  if (status == IoStatus::Error) DescribeCondition(st, why, size, "READ");
  return status;
}

namespace {

bool ListDirected(const Motion& motion) {
  return TrimmedName(motion.DATFMT, sizeof motion.DATFMT) == LIST_DIRECTED_DATFMT;
}

// After a list-directed item: a slash or a null value leaves the item without a value of its own,
// which fails the read as a file that ends too soon would. A guarded read's message names the item
// itself; a fatal one names it here.
void CheckListItem(Statement& st, const char* item, int k, int count, const char* what) {
  // Belongs between Read and After: a missing value has to become a failure before After looks at
  // the status, or the message would not name the item.
  if (st.status != IoStatus::Ok || (!st.done && !st.listNull)) return;
  char named[40] = "";
  if (st.guard == Guard::Fatal) std::snprintf(named, sizeof named, " for %s(%d)", item, k);
  const Unit& u = *st.unit;
  if (st.done) {
    FailAt(st, IoStatus::Error, u.position, "a slash ends the values too soon%s: %d %s wanted", named, count,
           what);
  } else {
    FailAt(st, IoStatus::Error, u.position + 1, "null value%s: each of the %d %s needs its own", named, count,
           what);
  }
}

DeckOutcome ReadListedValues(Motion& motion, TimesFault& fault) {
  Unit& unit = LookUpUnit(motion.IUNIT);
  if (motion.IEQDT == 1) {
    Statement st = BeginListRead(unit, Guard::Fatal);
    for (int k = 1; k <= motion.NPTS; ++k) {
      Read(st, motion.ACC[k]);
      CheckListItem(st, "ACC", k, motion.NPTS, "values");
    }
    EndStatement(st);
    return DeckOutcome{};
  }
  Statement st = BeginListRead(unit, Guard::Status);
  FailedItem failed(st);
  fault = TimesFault{};
  // Times and values alternate within one statement, so a pair may be split between two lines. The
  // loop stops at the first failure.
  for (int k = 1; k <= motion.NPTS && st.status == IoStatus::Ok; ++k) {
    Read(st, motion.TIM[k]);
    CheckListItem(st, "TIM", k, motion.NPTS, "time-value pairs");
    failed.After(st, "TIM", k);
    // Written as a negated comparison so that an equal time and a NaN count too. Times 0.00, 0.02,
    // 0.02 give fault.k = 3; later faults do not replace the first.
    if (fault.k == 0 && k > 1 && st.status == IoStatus::Ok && !(motion.TIM[k] > motion.TIM[k - 1])) {
      fault.k = k;
      // Taken before ACC(k) is read, because that read may move on to the next line.
      fault.line = unit.recordNumber;
    }
    Read(st, motion.ACC[k]);
    CheckListItem(st, "ACC", k, motion.NPTS, "time-value pairs");
    failed.After(st, "ACC", k);
  }
  return EndGuarded(st, failed, "values");
}

}  // namespace

DeckOutcome ReadValues(Motion& motion, TimesFault& fault) {
  if (ListDirected(motion)) return ReadListedValues(motion, fault);
  Format DATA_FORMAT;  // the motion's DATFMT
  CompileFormat(std::string_view(motion.DATFMT, 16), DATA_FORMAT);
  // The format text came from the name card, so it carries that card's file, line and column for
  // messages about it.
  DATA_FORMAT.originFile = LookUpUnit(DECK_UNIT).name;
  DATA_FORMAT.originLine = motion.nameCardLine;
  DATA_FORMAT.originColumn = DATFMT_FIELD.column;
  Unit& unit = LookUpUnit(motion.IUNIT);
  if (motion.IEQDT == 1) {
    Statement st = BeginRead(unit, DATA_FORMAT, Guard::Fatal);
    // One statement takes the whole array, starting at element 1 as element 0 is unused. With
    // (8F9.6), 20 points take three lines: 8, 8 and 4.
    if (motion.NPTS > 0) Read(st, &motion.ACC[1], motion.NPTS);
    EndStatement(st);
    return DeckOutcome{};
  }
  Statement st = BeginRead(unit, DATA_FORMAT, Guard::Status);
  FailedItem failed(st);
  fault = TimesFault{};
  // The pairs share one statement, so a line of (8F9.6) holds four of them.
  for (int k = 1; k <= motion.NPTS && st.status == IoStatus::Ok; ++k) {
    Read(st, motion.TIM[k]);
    failed.After(st, "TIM", k);
    if (fault.k == 0 && k > 1 && st.status == IoStatus::Ok && !(motion.TIM[k] > motion.TIM[k - 1])) {
      fault.k = k;
      fault.line = unit.recordNumber;
    }
    Read(st, motion.ACC[k]);
    failed.After(st, "ACC", k);
  }
  return EndGuarded(st, failed, "values");
}

DeckOutcome FinishMotionInput(Motion& motion, const TimesFault& fault) {
  if (motion.IUNIT == VALUES_UNIT) CloseUnit(LookUpUnit(VALUES_UNIT), nullptr, 0);
  // Must come before the test below. With NPTS 500 and a fault at 300, NUSED 0 becomes 500 and the
  // motion is refused; with NUSED 200 the fault lies beyond the points used and is let through.
  if (motion.NUSED == 0) motion.NUSED = motion.NPTS;
  // The first time that fails to increase is the one refused, when it lies within the points used.
  const int k = fault.k;
  if (motion.IEQDT == 0 && k >= 2 && k <= motion.NUSED) {
    char where[300 + MAXNAME], field[24], value[40], rule[96], previous[40];
    // Unit 8 has been closed above, so the file's name is taken from the card's field instead of
    // from the unit.
    if (motion.IUNIT == VALUES_UNIT) {
      const std::string_view file = TrimmedName(motion.DATFIL, sizeof motion.DATFIL);
      std::snprintf(where, sizeof where, "%.*s:%ld", static_cast<int>(file.size()), file.data(), fault.line);
    } else {
      std::snprintf(where, sizeof where, "%s:%ld", LookUpUnit(DECK_UNIT).name, fault.line);
    }
    std::snprintf(field, sizeof field, "TIM(%d)", k);
    ShowReal(motion.TIM[k], value, sizeof value);
    ShowReal(motion.TIM[k - 1], previous, sizeof previous);
    std::snprintf(rule, sizeof rule, "does not exceed TIM(%d) = %s; times must increase", k - 1, previous);
    return Refuse(where, field, value, rule);
  }
  return DeckOutcome{};
}
