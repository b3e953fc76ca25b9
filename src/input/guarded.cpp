/*
 * Turns the way a guarded read ended into a DeckOutcome whose message names the file, the place
 * and the item. A reader calls After behind an item, then hands the statement and the FailedItem
 * to EndGuarded; ReadCountedList does this for a whole counted list. Values that were read well
 * but break a rule go through Refuse instead, and RefuseItem finds their place in the line numbers
 * that ReadCountedList stored.
 */
#include "guarded.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A message cut at the size of its buffer; a file name can be long.
__attribute__((format(printf, 3, 4))) void Compose(char* out, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, static_cast<std::size_t>(size), format, args);
  va_end(args);
}

}  // namespace

// Call it straight after the item's Read: called later, it would blame a later item for the
// failure.
void FailedItem::After(const Statement& st, const char* item) {
  if (!settled && st.status != IoStatus::Ok && name[0] == '\0') std::snprintf(name, sizeof name, "%s", item);
}

void FailedItem::After(const Statement& st, const char* array, int index) {
  if (!settled && st.status != IoStatus::Ok && name[0] == '\0') {
    std::snprintf(name, sizeof name, "%s(%d)", array, index);
  }
}

DeckOutcome EndGuarded(Statement& st, const FailedItem& item, const char* statement) {
  DeckOutcome outcome;
  if (EndStatement(st) == IoStatus::Ok) return outcome;
  outcome.status = DeckStatus::InputError;
  const char* file = st.unit ? st.unit->name : "?";
  // With no item named, the statement's own name stands in.
  const char* what = item.name[0] ? item.name : statement;
  // At the end of the file every line has been taken, so st.line counts the lines of the file.
  char* out = outcome.message;
  const int size = sizeof outcome.message;
  if (st.status == IoStatus::End && st.line > 0) {
    Compose(out, size, "%s: %s: end of file after line %ld", file, what, st.line);
  } else if (st.status == IoStatus::End) {
    Compose(out, size, "%s: %s: end of file: the file is empty", file, what);
  } else if (st.line <= 0) {
    // The read failed before it had a line of the file.
    Compose(out, size, "%s: %s: %s", file, what, st.message);
  } else if (st.column > 0) {
    Compose(out, size, "%s:%ld:%d: %s: %s", file, st.line, st.column, what, st.message);
  } else {
    Compose(out, size, "%s:%ld: %s: %s", file, st.line, what, st.message);
  }
  return outcome;
}

void PlaceOf(const Unit& unit, char* out, int size) {
  std::snprintf(out, size, "%s:%ld", unit.name, unit.recordNumber);
}

DeckOutcome ReadCountedList(const char* countName, int& count, int limit, const char* what, const char* itemName,
                            float values[], long lines[], const char* statement) {
  Unit& deck = LookUpUnit(DECK_UNIT);
  Statement st = BeginListRead(deck, Guard::Status);
  FailedItem failed(st);
  Read(st, count);
  failed.After(st, countName);
  // Checked before a value is stored: the arrays ReadUserPeriods passes end at element MAXPER =
  // 200, so a count of 201 must not reach the loop.
  if (st.status == IoStatus::Ok && count > limit) {
    char where[300 + MAXNAME], value[16], rule[96];
    PlaceOf(deck, where, sizeof where);
    std::snprintf(value, sizeof value, "%d", count);
    std::snprintf(rule, sizeof rule, "exceeds the limit of %d %s", limit, what);
    return Refuse(where, countName, value, rule);
  }
  for (int k = 1; k <= count; ++k) {
    Read(st, values[k]);
    failed.After(st, itemName, k);
    // A list may run over several lines, so the line is noted before the next Read can move the
    // deck on.
    lines[k] = deck.recordNumber;
  }
  return EndGuarded(st, failed, statement);
}

DeckOutcome RefuseItem(const char* itemName, int k, float value, const long lines[], const char* rule) {
  char where[300 + MAXNAME], field[24], shown[40];
  // PlaceOf would give the line where the deck stands now, not the one value k came from.
  std::snprintf(where, sizeof where, "%s:%ld", LookUpUnit(DECK_UNIT).name, lines[k]);
  std::snprintf(field, sizeof field, "%s(%d)", itemName, k);
  ShowReal(value, shown, sizeof shown);
  return Refuse(where, field, shown, rule);
}
