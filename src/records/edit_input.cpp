#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "edit.h"
#include "fatal.h"
#include "number.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The extent of a numeric field: from the position, w characters, cut short by the end of the
// record or by a comma, which is consumed with the field.
struct Field {
  int start;
  int end;    // one past the last character of the field proper
  int after;  // position after the field (past the comma, if any)
};

Field NumericField(const Unit& unit, int w) {
  long long last = static_cast<long long>(unit.position) + w;
  if (last > MAXRECORD_IN + 1) last = MAXRECORD_IN + 1;
  int limit = last < unit.inLength ? static_cast<int>(last) : unit.inLength;
  int i = unit.position;
  while (i < limit && unit.in[i] != ',') ++i;
  Field f{unit.position, i, static_cast<int>(last)};
  if (i < limit) f.after = i + 1;  // stopped at a comma
  return f;
}

// Feeds a field's characters to the number text under the statement's blank mode.
void Collect(const Statement& st, const Field& f, bool integer, NumberText& text) {
  const char* in = st.unit->in;
  bool seenNonBlank = false;
  for (int i = f.start; i < f.end; ++i) {
    char c = in[i];
    if (IsBlank(c)) {
      // Under BZ a blank after the first non-blank character counts as a zero, but not right after
      // an exponent letter.
      if (!st.blankZero || !seenNonBlank) continue;
      if (text.state == NumberText::State::ExponentLetter) continue;
      c = '0';
    }
    seenNonBlank = true;
    text.Feed(c, integer);
    if (text.bad) return;
  }
}

IoStatus BadField(Statement& st, const FormatItem& item, const Field& f, const NumberText& text,
                  const char* why) {
  char name[32];
  DescribeItem(item, name, sizeof name);
  st.unit->position = f.after;
  if (text.bad) {
    unsigned char c = static_cast<unsigned char>(text.badChar);
    if (c >= 0x20 && c < 0x7f) {
      return FailAt(st, IoStatus::Error, f.start + 1, "bad character '%c' in %s field", c, name);
    }
    return FailAt(st, IoStatus::Error, f.start + 1, "bad character (byte %u) in %s field", c, name);
  }
  return FailAt(st, IoStatus::Error, f.start + 1, "%s in %s field", why, name);
}

}  // namespace

IoStatus EditIInput(Statement& st, const FormatItem& item, std::int32_t& value) {
  Field f = NumericField(*st.unit, item.w);
  NumberText text;
  Collect(st, f, true, text);
  std::int32_t v = 0;
  const char* why = "";
  if (!ConvertInteger(text, &v, &why)) return BadField(st, item, f, text, why);
  value = v;
  st.unit->position = f.after;
  return IoStatus::Ok;
}

IoStatus EditFInput(Statement& st, const FormatItem& item, float& value) {
  Field f = NumericField(*st.unit, item.w);
  if (!st.blankZero && ConvertPlainReal(st.unit->in + f.start, f.end - f.start, item.d, st.scale, &value)) {
    st.unit->position = f.after;
    return IoStatus::Ok;
  }
  NumberText text;
  Collect(st, f, false, text);
  float v = 0.0f;
  const char* why = "";
  if (!ConvertReal(text, item.d, st.scale, &v, &why)) return BadField(st, item, f, text, why);
  value = v;
  st.unit->position = f.after;
  return IoStatus::Ok;
}

IoStatus EditLInput(Statement& st, const FormatItem& item, bool& value) {
  Field f = NumericField(*st.unit, item.w);
  const char* in = st.unit->in;
  int i = f.start;
  while (i < f.end && IsBlank(in[i])) ++i;
  if (i < f.end && in[i] == '.') {
    ++i;
    while (i < f.end && IsBlank(in[i])) ++i;
  }
  char c = i < f.end ? in[i] : '\0';
  st.unit->position = f.after;
  if (c == 'T' || c == 't') {
    value = true;
    return IoStatus::Ok;
  }
  if (c == 'F' || c == 'f') {
    value = false;
    return IoStatus::Ok;
  }
  return FailAt(st, IoStatus::Error, f.start + 1, "L field holds neither T nor F");
}

IoStatus EditZInput(Statement& st, const FormatItem& item, std::uint32_t& bits) {
  Field f = NumericField(*st.unit, item.w);
  const char* in = st.unit->in;
  std::uint64_t v = 0;
  for (int i = f.start; i < f.end; ++i) {
    char c = in[i];
    if (IsBlank(c)) {
      if (!st.blankZero) continue;
      c = '0';
    }
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else {
      st.unit->position = f.after;
      return FailAt(st, IoStatus::Error, f.start + 1, "bad character in Z field");
    }
    v = (v << 4) | static_cast<std::uint64_t>(digit);
    if (v > 0xFFFFFFFFull) {
      st.unit->position = f.after;
      return FailAt(st, IoStatus::Error, f.start + 1, "Z field value too large for its item");
    }
  }
  bits = static_cast<std::uint32_t>(v);
  st.unit->position = f.after;
  return IoStatus::Ok;
}

IoStatus EditAInput(Statement& st, const FormatItem& item, char* target, int length) {
  Unit& u = *st.unit;
  int w = item.hasW ? item.w : length;
  // A field cut short by the end of the record consists of the characters present.
  int present = 0;
  if (u.position < u.inLength) {
    long long avail = u.inLength - u.position;
    present = static_cast<int>(avail < w ? avail : w);
  }
  const char* field = u.in + (u.position < u.inLength ? u.position : u.inLength);
  if (present >= length) {
    std::memcpy(target, field + (present - length), static_cast<std::size_t>(length));
  } else {
    std::memcpy(target, field, static_cast<std::size_t>(present));
    std::memset(target + present, ' ', static_cast<std::size_t>(length - present));
  }
  long long next = static_cast<long long>(u.position) + w;
  u.position = next > MAXRECORD_IN + 1 ? MAXRECORD_IN + 1 : static_cast<int>(next);
  return IoStatus::Ok;
}
