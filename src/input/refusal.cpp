#include "refusal.h"

#include <cstdio>

DeckOutcome Refuse(const char* where, const char* field, const char* value, const char* rule) {
  DeckOutcome outcome;
  outcome.status = DeckStatus::Refused;
  std::snprintf(outcome.refusal.where, sizeof outcome.refusal.where, "%s", where);
  std::snprintf(outcome.refusal.field, sizeof outcome.refusal.field, "%s", field);
  std::snprintf(outcome.refusal.value, sizeof outcome.refusal.value, "%s", value);
  std::snprintf(outcome.refusal.rule, sizeof outcome.refusal.rule, "%s", rule);
  return outcome;
}

#include "fatal.h"
#include "guarded.h"

DeckOutcome EndGuarded(Statement& st) {
  DeckOutcome outcome;
  if (EndStatement(st) == IoStatus::Ok) return outcome;
  outcome.status = DeckStatus::InputError;
  DescribeCondition(st, outcome.message, sizeof outcome.message);
  return outcome;
}

void PlaceOf(const Unit& unit, char* out, int size) {
  std::snprintf(out, size, "%s:%ld", unit.name, unit.recordNumber);
}

void ShowReal(float value, char* out, int size) { std::snprintf(out, size, "%.7g", static_cast<double>(value)); }
