#pragma once

#include <climits>

// Input that the program cannot process, refused where it is read rather than stored or computed
// with: the field, the value as read, the rule it breaks (lower case), and where it was read.
struct Refusal {
  char field[24] = {};
  char value[40] = {};
  char rule[96] = {};
  char where[PATH_MAX + 32] = {};   // "deck.inp:5" or the name of the file
};

// How reading a piece of the deck ended.
enum class DeckStatus { Ok, InputError, Refused };

struct DeckOutcome {
  DeckStatus status = DeckStatus::Ok;
  char message[PATH_MAX + 800] = {};   // InputError: where the read failed and why
  Refusal refusal;          // Refused
};

// Fills a refusal; `value` and `rule` are printf formats of their own.
DeckOutcome Refuse(const char* where, const char* field, const char* value, const char* rule);
