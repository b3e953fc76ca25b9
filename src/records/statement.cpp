/*
 * Carries one input or output statement from its beginning through its items to its end. Begin
 * checks the unit and gets a record ready, each item call asks NextDataEdit for the descriptor
 * that governs it and passes the value to the matching edit routine, and EndStatement finishes the
 * format and the record. A read without a format goes to ListReadItem instead. The calls share the
 * Statement, whose status and `done` flag turn later items into no-ops, so callers may pass a
 * whole item list and look at the status once, at the end.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "edit.h"
#include "fatal.h"
#include "format_control.h"

// The statements: formatted and list-directed reads and formatted writes, item by item, and the
// latch of a statement's first failure.

IoStatus FailAt(Statement& st, IoStatus status, int column, const char* format, ...) {
  // A later failure returns the earlier status and leaves its message, line and column untouched.
  if (st.status != IoStatus::Ok) return st.status;
  st.status = status;
  va_list args;
  va_start(args, format);
  std::vsnprintf(st.message, sizeof st.message, format, args);
  va_end(args);
  st.line = st.unit ? st.unit->recordNumber : 0;
  st.column = column;
  // Comes last because FatalStatement is handed the statement itself: message, line and column
  // must be filled in by then.
  if (st.guard == Guard::Fatal) FatalStatement(st);
  return status;
}

namespace {

Statement Begin(Unit& unit, const Format* format, Direction direction, Guard guard) {
  Statement st;
  st.unit = &unit;
  st.format = format;
  st.direction = direction;
  st.guard = guard;
  if (direction == Direction::Write) {
    if (unit.kind == UnitKind::Closed) {
      WriteFailure(st, "unit is not connected");
      return st;
    }
    BeginRecord(unit);
    return st;
  }
  if (unit.kind == UnitKind::Closed || !unit.reading || !unit.source) {
    FailAt(st, IoStatus::Error, 0, "unit is not connected for reading");
    return st;
  }
  // Reading on from the end is an Error, while the End status below is given when FetchRecord
  // itself meets the end.
  if (unit.atEof) {
    st.line = unit.recordNumber;
    FailAt(st, IoStatus::Error, 0, "read after the end of the file");
    return st;
  }
  // A record still held is used as it is. EndStatement lets go of it only after a successful read.
  if (!unit.haveRecord) {
    char cause[MAXMESSAGE];
    IoStatus s = FetchRecord(unit, cause, sizeof cause);
    if (s == IoStatus::End) {
      FailAt(st, IoStatus::End, 0, "end of file");
    } else if (s != IoStatus::Ok) {
      // The cause goes through "%s" so that a percent sign in it is not taken as a conversion.
      FailAt(st, IoStatus::Error, 0, "%s", cause);
    }
  }
  return st;
}

// Columns count from 1, so a mismatch at position 0 is reported in column 1.
IoStatus Mismatch(Statement& st, const FormatItem& it, const char* kind) {
  char name[32];
  DescribeItem(it, name, sizeof name);
  return FailAt(st, IoStatus::Error, st.unit->position + 1, "%s edit descriptor for %s item", name, kind);
}

bool Active(const Statement& st) { return st.status == IoStatus::Ok && !st.done; }

}  // namespace

// The statement keeps the address of `format`, so the format must outlive it.
Statement BeginRead(Unit& unit, const Format& format, Guard guard) {
  return Begin(unit, &format, Direction::Read, guard);
}

Statement BeginListRead(Unit& unit, Guard guard) { return Begin(unit, nullptr, Direction::Read, guard); }

Statement BeginWrite(Unit& unit, const Format& format) {
  return Begin(unit, &format, Direction::Write, Guard::Fatal);
}

void Read(Statement& st, std::int32_t& item) {
  if (!Active(st)) return;
  if (!st.format) return ListReadItem(st, ItemKind::Integer, &item, 4);
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  switch (it->op) {
    case Op::I:
      EditIInput(st, *it, item);
      return;
    case Op::A:
      EditAInput(st, *it, reinterpret_cast<char*>(&item), 4);
      return;
    case Op::Z: {
      std::uint32_t bits = 0;
      // The bits go through a temporary, so a failed edit leaves the item unchanged.
      if (EditZInput(st, *it, bits) == IoStatus::Ok) std::memcpy(&item, &bits, 4);
      return;
    }
    default:
      Mismatch(st, *it, "an integer");
  }
}

void Read(Statement& st, float& item) {
  if (!Active(st)) return;
  if (!st.format) return ListReadItem(st, ItemKind::Real, &item, 4);
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  switch (it->op) {
    case Op::F:
    case Op::E:
    case Op::D:
    case Op::G:
      EditFInput(st, *it, item);
      return;
    case Op::A:
      EditAInput(st, *it, reinterpret_cast<char*>(&item), 4);
      return;
    case Op::Z: {
      std::uint32_t bits = 0;
      if (EditZInput(st, *it, bits) == IoStatus::Ok) std::memcpy(&item, &bits, 4);
      return;
    }
    default:
      Mismatch(st, *it, "a real");
  }
}

void Read(Statement& st, bool& item) {
  if (!Active(st)) return;
  if (!st.format) return ListReadItem(st, ItemKind::Logical, &item, 1);
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  if (it->op == Op::L) {
    EditLInput(st, *it, item);
    return;
  }
  Mismatch(st, *it, "a logical");
}

void ReadChars(Statement& st, char* item, int length) {
  if (!Active(st)) return;
  if (!st.format) return ListReadItem(st, ItemKind::Character, item, length);
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  if (it->op == Op::A) {
    EditAInput(st, *it, item, length);
    return;
  }
  Mismatch(st, *it, "a character");
}

// Each element takes its own data edit. If the third of five fails, the last two are not tried; a
// count of zero or less reads nothing.
void Read(Statement& st, float* first, int count) {
  for (int i = 0; i < count && Active(st); ++i) Read(st, first[i]);
}

void Write(Statement& st, std::int32_t item) {
  if (!Active(st)) return;
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  if (it->op != Op::I) {
    Mismatch(st, *it, "an integer");
    return;
  }
  if (!EditIOutput(*st.unit, *it, item)) RecordFull(st);
}

void Write(Statement& st, float item) {
  if (!Active(st)) return;
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  if (it->op != Op::F) {
    Mismatch(st, *it, "a real");
    return;
  }
  if (!EditFOutput(*st.unit, *it, item)) RecordFull(st);
}

void WriteChars(Statement& st, const char* item, int length) {
  if (!Active(st)) return;
  const FormatItem* it = NextDataEdit(st);
  if (!it) return;
  if (it->op != Op::A) {
    Mismatch(st, *it, "a character");
    return;
  }
  if (!EditAOutput(*st.unit, *it, item, length)) RecordFull(st);
}

IoStatus EndStatement(Statement& st) {
  // FinishFormat can itself fail, hence the second look at the status before the record is ended.
  if (st.status == IoStatus::Ok && st.format && !st.done) FinishFormat(st);
  if (st.status != IoStatus::Ok) return st.status;
  Unit& u = *st.unit;
  if (st.direction == Direction::Write) {
    char cause[MAXMESSAGE];
    if (!EndRecord(u, cause, sizeof cause)) WriteFailure(st, cause);
    return st.status;
  }
  // A completed read passes over the rest of its record.
  u.haveRecord = false;
  return IoStatus::Ok;
}

// With no items, the format is run entirely by FinishFormat within EndStatement.
void WriteLine(Unit& unit, const Format& format) {
  Statement st = BeginWrite(unit, format);
  EndStatement(st);
}
