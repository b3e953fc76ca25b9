// The format compiler on arbitrary texts: the compiled form must be well made, and format control
// must walk it to an end when it writes items under it (to NUL and to a short internal record).

#include <cmath>
#include <limits>

#include "edit.h"
#include "harness.h"

namespace {

bool IsData(Op op) {
  switch (op) {
    case Op::A: case Op::I: case Op::F: case Op::E: case Op::D: case Op::G: case Op::L: case Op::Z:
      return true;
    default:
      return false;
  }
}

void CheckCompiled(const Format& f) {
  using fuzz::Check;
  Check(f.count >= 1 && f.count <= MAXITEMS, "item count out of range");
  Check(f.textLength >= 0 && f.textLength <= MAXTEXT, "text length out of range");
  const Op last = f.item[f.count - 1].op;
  Check(last == Op::End || last == Op::Error, "format does not end with End or Error");
  int stack[MAXGROUPDEPTH + 2];
  int depth = 0;
  for (int i = 0; i < f.count; ++i) {
    const FormatItem& it = f.item[i];
    if (i < f.count - 1) Check(it.op != Op::End && it.op != Op::Error, "End or Error before the last item");
    if (IsData(it.op)) {
      Check(it.repeat >= 1 && it.w >= 0 && it.d >= 0 && it.e >= 0, "data descriptor with a bad count");
    }
    if (it.op == Op::Literal) {
      Check(it.at >= 0 && it.length >= 0 && it.at + it.length <= f.textLength, "literal outside the text");
    }
    if (it.op == Op::X || it.op == Op::T || it.op == Op::TL || it.op == Op::TR) Check(it.w >= 0, "negative move");
    if (it.op == Op::Open) {
      Check(it.repeat >= 1, "group with a repeat below 1");
      Check(depth < MAXGROUPDEPTH, "groups nested deeper than the limit");
      stack[depth++] = i;
    }
    if (it.op == Op::Close) {
      Check(depth > 0, "Close without Open");
      const int open = stack[--depth];
      Check(it.match == open && f.item[open].match == i, "Open and Close do not match");
    }
  }
  if (last == Op::End) {
    Check(depth == 0, "group left open before End");
    Check(f.reversion == 0 || (f.item[f.reversion].op == Op::Open), "reversion point is not a group");
  }
}

// Records a write under the format can end without taking an item: the slashes, each counted as often
// as the groups around it repeat. A format of a billion slashes is a billion records, not a fault;
// such formats are not written to NUL, where nothing else would stop them.
double SlashRecords(const Format& f) {
  double repeats[MAXGROUPDEPTH + 2] = {1.0};
  int depth = 0;
  double records = 0.0;
  for (int i = 0; i < f.count; ++i) {
    const FormatItem& it = f.item[i];
    if (it.op == Op::Open && depth <= MAXGROUPDEPTH) {
      repeats[depth + 1] = repeats[depth] * it.repeat;
      ++depth;
    }
    if (it.op == Op::Close && depth > 0) --depth;
    if (it.op == Op::Slash) records += repeats[depth];
  }
  return records;
}

// Values that reach the edge cases of the output edits.
const float REALS[] = {0.0f, -0.0f, 0.02f, -0.0004f, 9.99996f, 1234.5678f, 3.4e38f, -1e-45f, 1e-38f,
                       std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0.5f};
const std::int32_t INTEGERS[] = {0, -12, 143, 2147483647, -2147483647 - 1, 7};

// Writes items under the format, each of the kind of the next data descriptor in the order of the
// format (a guess that format control may prove wrong: then the write fails and ends the run).
void WriteUnder(const Format& f, Unit& unit) {
  int data[MAXITEMS];
  int n = 0;
  for (int i = 0; i < f.count; ++i) {
    if (IsData(f.item[i].op)) data[n++] = i;
  }
  try {
    Statement st = BeginWrite(unit, f);
    for (int k = 0; k < 40 && n > 0 && st.status == IoStatus::Ok; ++k) {
      const FormatItem& it = f.item[data[k % n]];
      switch (it.op) {
        case Op::I: Write(st, INTEGERS[k % 6]); break;
        case Op::F: Write(st, REALS[k % 12]); break;
        default: Write(st, std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ", k % 27)); break;
      }
      fuzz::CheckStatement(st);
    }
    EndStatement(st);
  } catch (const fuzz::RunEnded& e) {
    fuzz::Check(e.status == 1, "a write ended the run with a status other than 1");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUp();
  static Format format;
  CompileFormat(std::string_view(reinterpret_cast<const char*>(data), size), format);
  CheckCompiled(format);

  if (SlashRecords(format) <= 100000) {
    Unit& null = LookUpUnit(9);
    char cause[200];
    if (!OpenUnit(null, "NUL", false, OpenStatus::Unknown, cause, sizeof cause)) fuzz::Fault(cause);
    WriteUnder(format, null);
    CloseAllUnits();
  }

  char* record = new char[16];
  Unit internal;
  MakeInternalUnit(internal, record, 16);
  WriteUnder(format, internal);
  delete[] record;
  return 0;
}
