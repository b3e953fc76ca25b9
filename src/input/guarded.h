#pragma once

#include "refusal.h"
#include "statement.h"

// Ends a guarded read: its failure becomes an input error with the place and the cause.
DeckOutcome EndGuarded(Statement& st);

// "deck.inp:7": the file and line a unit's last record came from.
void PlaceOf(const Unit& unit, char* out, int size);

// A real as the refusal messages show it.
void ShowReal(float value, char* out, int size);
