#pragma once

#include <cstdint>

#include "format.h"
#include "statement.h"

// Edit routines, one per descriptor and direction. Output editing cannot fail but for a record that
// is full; input editing returns the condition it met, with its reason in the statement.

// Output: each writes its field at the unit's position. False when the record has no room.
bool EditAOutput(Unit& unit, const FormatItem& item, const char* text, int length);
bool EditIOutput(Unit& unit, const FormatItem& item, std::int32_t value);
bool EditFOutput(Unit& unit, const FormatItem& item, float value);

// The text of value under Fw.d into field[0 .. w): right-justified, or w asterisks.
void FormatFixed(float value, int w, int d, char* field);
// The same text, digit by digit, for any field: the way FormatFixed takes for the widest ones.
void FormatFixedByDigits(float value, int w, int d, char* field);

// The first 16 significant digits of a finite nonzero magnitude's exact value, correctly rounded
// (ties to even), and the decimal exponent of the first: the digits of "%.15e". The second form
// always asks the C library, for tests of the first.
void ExpandSignificant(float magnitude, char digits[16], int& exponent);
void ExpandSignificantThroughLibrary(float magnitude, char digits[16], int& exponent);

// Input: each reads its field at the unit's position and leaves the position after it.
IoStatus EditIInput(Statement& st, const FormatItem& item, std::int32_t& value);
IoStatus EditFInput(Statement& st, const FormatItem& item, float& value);
IoStatus EditLInput(Statement& st, const FormatItem& item, bool& value);
IoStatus EditZInput(Statement& st, const FormatItem& item, std::uint32_t& bits);
// A field into a character item, or into the bytes of a numeric item.
IoStatus EditAInput(Statement& st, const FormatItem& item, char* target, int length);

// Latches a failure of the statement at the given 1-based column; a fatal statement stops the run.
IoStatus FailAt(Statement& st, IoStatus status, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// List-directed input of one item.
enum class ItemKind : std::uint8_t { Integer, Real, Logical, Character };
void ListReadItem(Statement& st, ItemKind kind, void* item, int length);
