#include <cstring>

#include "edit.h"
#include "fatal.h"
#include "format_control.h"

namespace {

// Format control that runs this long without a data edit or a new record is caught in a group that
// repeats without data descriptors.
constexpr long IDLE_LIMIT = 1000000;
constexpr int POSITION_LIMIT = MAXRECORD_IN + 1;

bool IsData(Op op) {
  switch (op) {
    case Op::A: case Op::I: case Op::F: case Op::E: case Op::D: case Op::G: case Op::L: case Op::Z:
      return true;
    default:
      return false;
  }
}

int Clamp(long long p) {
  if (p < 0) return 0;
  if (p > POSITION_LIMIT) return POSITION_LIMIT;
  return static_cast<int>(p);
}


// A slash or a reversion: the record ends (output) or the next one is taken (input).
bool NewRecord(Statement& st) {
  st.idleSteps = 0;
  Unit& u = *st.unit;
  if (st.direction == Direction::Write) {
    if (u.kind == UnitKind::Internal) {
      WriteFailure(st, "internal write overflows its character variable");
      return false;
    }
    char cause[MAXMESSAGE];
    if (!EndRecord(u, cause, sizeof cause)) {
      WriteFailure(st, cause);
      return false;
    }
    BeginRecord(u);
    return true;
  }
  char cause[MAXMESSAGE];
  IoStatus s = FetchRecord(u, cause, sizeof cause);
  if (s == IoStatus::End) {
    st.unit->position = 0;
    FailAt(st, IoStatus::End, 0, "end of file");
    return false;
  }
  if (s != IoStatus::Ok) {
    FailAt(st, IoStatus::Error, 0, "%s", cause);
    return false;
  }
  return true;
}

// Applies one item that is not a data descriptor. Returns false when the statement failed.
bool Apply(Statement& st, const FormatItem& it) {
  const Format& f = *st.format;
  Unit& u = *st.unit;
  switch (it.op) {
    case Op::Open:
      st.stack[st.depth++] = {st.pc, it.repeat};
      ++st.pc;
      return true;
    case Op::Close: {
      Statement::Frame& top = st.stack[st.depth - 1];
      if (--top.left > 0) {
        st.pc = top.open + 1;
      } else {
        --st.depth;
        ++st.pc;
      }
      return true;
    }
    case Op::Literal:
      if (st.direction == Direction::Read) {
        FailAt(st, IoStatus::Error, u.position + 1, "format string at column %d used for input", it.column);
        return false;
      }
      if (!PutChars(u, f.text + it.at, it.length)) {
        RecordFull(st);
        return false;
      }
      ++st.pc;
      return true;
    case Op::X:
    case Op::TR:
      u.position = Clamp(static_cast<long long>(u.position) + it.w);
      ++st.pc;
      return true;
    case Op::TL:
      u.position = Clamp(static_cast<long long>(u.position) - it.w);
      ++st.pc;
      return true;
    case Op::T:
      u.position = Clamp(static_cast<long long>(it.w) - 1);
      ++st.pc;
      return true;
    case Op::Slash:
      ++st.pc;
      return NewRecord(st);
    case Op::Scale:
      st.scale = it.w;
      ++st.pc;
      return true;
    case Op::BN:
    case Op::BZ:
      st.blankZero = it.op == Op::BZ;
      ++st.pc;
      return true;
    case Op::Error: {
      const Format& f = *st.format;
      if (f.originFile) {
        FailAt(st, IoStatus::Error, u.position + 1, "format error at column %d (%s:%ld:%d): %s", it.column,
               f.originFile, f.originLine, f.originColumn + it.column - 1, it.message);
      } else {
        FailAt(st, IoStatus::Error, u.position + 1, "format error at column %d: %s", it.column, it.message);
      }
      return false;
    }
    default:  // Colon, S, SP, SS, $ and backslash change nothing here
      ++st.pc;
      return true;
  }
}

bool Idle(Statement& st) {
  if (++st.idleSteps <= IDLE_LIMIT) return true;
  FailAt(st, IoStatus::Error, st.unit->position + 1, "format repeats a group without data descriptors");
  return false;
}

// Runs format control to the next data descriptor, with items still to come. Null on failure.

}  // namespace

void RecordFull(Statement& st) {
  if (st.unit->kind == UnitKind::Internal) {
    WriteFailure(st, "internal write overflows its character variable");
    return;
  }
  WriteFailure(st, "record longer than the unit can hold");
}

void WriteFailure(Statement& st, const char* cause) {
  // A write the system cannot complete always ends the run.
  st.guard = Guard::Fatal;
  FailAt(st, IoStatus::Error, 0, "%s", cause);
}

const FormatItem* NextDataEdit(Statement& st) {
  const Format& f = *st.format;
  if (st.repeatLeft > 0) {
    --st.repeatLeft;
    st.idleSteps = 0;
    return &f.item[st.pc - 1];
  }
  while (st.status == IoStatus::Ok) {
    if (!Idle(st)) return nullptr;
    const FormatItem& it = f.item[st.pc];
    if (IsData(it.op)) {
      st.repeatLeft = it.repeat - 1;
      ++st.pc;
      st.dataSinceReversion = true;
      st.idleSteps = 0;
      return &it;
    }
    if (it.op == Op::End) {
      if (!st.dataSinceReversion) {
        FailAt(st, IoStatus::Error, st.unit->position + 1, "format has no data descriptor for the items that remain");
        return nullptr;
      }
      st.dataSinceReversion = false;
      st.pc = f.reversion;
      if (!NewRecord(st)) return nullptr;
      continue;
    }
    if (!Apply(st, it)) return nullptr;
  }
  return nullptr;
}

// After the last item: control goes on through literals, positioning and slashes to the next data
// descriptor, a colon or the end of the format.
void FinishFormat(Statement& st) {
  const Format& f = *st.format;
  if (st.repeatLeft > 0) return;
  while (st.status == IoStatus::Ok) {
    if (!Idle(st)) return;
    const FormatItem& it = f.item[st.pc];
    if (IsData(it.op) || it.op == Op::Colon || it.op == Op::End) return;
    if (!Apply(st, it)) return;
  }
}
