/*
 * Builds a Refused outcome by copying four texts into its fixed-size fields, cutting any that is
 * too long, so callers may pass local buffers.
 */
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
