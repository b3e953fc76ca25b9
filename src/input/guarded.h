#pragma once

#include "number.h"
#include "refusal.h"
#include "statement.h"

// The item a guarded read failed on, for its message: After() is called after each item and keeps
// the name of the first one after which the statement no longer stands at Ok.
// A statement that has failed before its first item (the end of the file at its start) names none.
struct FailedItem {
  char name[32] = {};
  bool settled = false;
  FailedItem() = default;
  explicit FailedItem(const Statement& st) : settled(st.status != IoStatus::Ok) {}
  void After(const Statement& st, const char* item);
  void After(const Statement& st, const char* array, int index);  // "DAMPS(3)"
};

// Ends a guarded read named `statement` ("data card", "header card 2"). A bad field gives
// "deck.inp:5:1: NPTS: bad character 'O' in I5 field"; the end of the file gives
// "deck.inp: data card: end of file after line 4", or names the item when one was reached.
DeckOutcome EndGuarded(Statement& st, const FailedItem& item, const char* statement);

// A counted list of the deck, list-directed: the count `countName` (NDAMP, NPER), refused beyond
// `limit` ("damping ratios"), then that many reals `itemName`(1..count) into values[1..], read item by
// item so that lines[k] holds the line value k came from. `statement` names the list in messages.
DeckOutcome ReadCountedList(const char* countName, int& count, int limit, const char* what, const char* itemName,
                            float values[], long lines[], const char* statement);

// Refuses value k of a counted list read by ReadCountedList.
DeckOutcome RefuseItem(const char* itemName, int k, float value, const long lines[], const char* rule);

// "deck.inp:7": the file and line a unit's last record came from.
void PlaceOf(const Unit& unit, char* out, int size);

