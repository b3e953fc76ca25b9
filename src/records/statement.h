#pragma once

#include <cstdint>
#include <string_view>

#include "format.h"
#include "io_status.h"
#include "unit.h"

// Input/output statements. A statement is begun on a unit, given its items one by one (a count read
// first may size an array section that follows in the same statement), and ended. Its status is
// latched: the first failure is kept with its message and place, and the items after it do nothing.

enum class Guard : std::uint8_t {
  Fatal,   // a failure ends the run (FatalStop)
  Status   // a failure is handed to the caller by EndStatement
};

enum class Direction : std::uint8_t { Read, Write };

constexpr int MAXMESSAGE = 600;
constexpr int MAXLISTCHARS = 1024;  // characters kept of a repeated list-directed character value

struct Statement {
  Unit* unit = nullptr;
  const Format* format = nullptr;  // null for list-directed input
  Direction direction = Direction::Read;
  Guard guard = Guard::Fatal;
  IoStatus status = IoStatus::Ok;
  bool done = false;               // a colon or a slash (list-directed) ended the item list early

  // Format control cursor.
  int pc = 0;
  int depth = 0;
  struct Frame {
    int open;
    int left;
  } stack[MAXGROUPDEPTH + 1];
  int repeatLeft = 0;              // further uses of the data descriptor at pc - 1
  bool dataSinceReversion = false;
  long idleSteps = 0;              // control steps since the last data edit or record
  int scale = 0;
  bool blankZero = false;

  // List-directed input.
  bool listStarted = false;
  bool listNull = false;           // the last item took a null value (and kept its own)
  int listRepeat = 0;              // values still to be taken from the last r*c
  bool listRepeatNull = false;
  bool listRepeatChar = false;
  int listTokenAt = 0;             // the repeated numeric value, in the current record
  int listTokenLength = 0;
  char listChars[MAXLISTCHARS];
  int listCharsLength = 0;

  // The condition that ended the statement.
  char message[MAXMESSAGE] = {};
  long line = 0;
  int column = 0;
};

// Begins a formatted read, a list-directed read (format null) or a formatted write.
Statement BeginRead(Unit& unit, const Format& format, Guard guard);
Statement BeginListRead(Unit& unit, Guard guard);
Statement BeginWrite(Unit& unit, const Format& format);

// Items. Character items are fixed-length texts, padded with blanks.
void Read(Statement& st, std::int32_t& item);
void Read(Statement& st, float& item);
void Read(Statement& st, bool& item);
void ReadChars(Statement& st, char* item, int length);
template <int N>
void Read(Statement& st, char (&item)[N]) {
  ReadChars(st, item, N);
}
void Read(Statement& st, float* first, int count);

void Write(Statement& st, std::int32_t item);
void Write(Statement& st, float item);
void WriteChars(Statement& st, const char* item, int length);
inline void Write(Statement& st, std::string_view item) {
  WriteChars(st, item.data(), static_cast<int>(item.size()));
}

// Ends the statement: format control runs on to its stopping point, a read passes over the rest
// of its record, a write ends its last record. Returns the latched status.
IoStatus EndStatement(Statement& st);

// Writes a statement without items (a format of literals only) to a unit.
void WriteLine(Unit& unit, const Format& format);
