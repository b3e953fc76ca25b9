/*
 * Reads list-directed values for one statement, one item per call. ListReadItem first serves what
 * is left of a repeat, then passes blanks, record ends and at most one comma, and gives the text
 * at the position to ReadValue. Quoted text goes through ReadQuoted and AssignChars, other text
 * through Assign. The Statement carries the state between calls: the repeat in progress, its token
 * or quoted text, and whether a value has already been taken. Null values set listNull, a slash
 * sets done, and both leave the item untouched.
 */
#include <cstring>

#include "edit.h"
#include "number.h"

// List-directed input. Values are separated by blanks, tabs, line ends, or a comma with optional
// blanks around it; a slash ends the statement; r*c repeats a value and r* gives r null values.

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// Passes over blanks and line ends. False when the file ends (or fails) first.
bool SkipBlanks(Statement& st) {
  Unit& u = *st.unit;
  // On true, u.in[u.position] is a readable non-blank character, which ListReadItem relies on.
  // Empty and all-blank records are passed over.
  while (true) {
    while (u.position < u.inLength && IsBlank(u.in[u.position])) ++u.position;
    if (u.position < u.inLength) return true;
    char cause[MAXMESSAGE];
    IoStatus s = FetchRecord(u, cause, sizeof cause);
    if (s == IoStatus::End) {
      FailAt(st, IoStatus::End, 0, "end of file");
      return false;
    }
    if (s != IoStatus::Ok) {
      FailAt(st, IoStatus::Error, 0, "%s", cause);
      return false;
    }
  }
}

const char* KindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::Integer: return "an integer";
    case ItemKind::Real: return "a real";
    case ItemKind::Logical: return "a logical";
    case ItemKind::Character: return "a character";
  }
  return "an";
}

// Converts a numeric or logical value text into the item.
void Assign(Statement& st, ItemKind kind, void* item, const char* text, int length, int column) {
  if (kind == ItemKind::Character) {
    FailAt(st, IoStatus::Error, column, "value for a character item must be in apostrophes");
    return;
  }
  if (kind == ItemKind::Logical) {
    // Only the first letter after an optional point counts: ".TRUE.", "T" and "Txy" all give true.
    int i = 0;
    if (i < length && text[i] == '.') ++i;
    char c = i < length ? text[i] : '\0';
    if (c == 'T' || c == 't' || c == 'F' || c == 'f') {
      *static_cast<bool*>(item) = c == 'T' || c == 't';
      return;
    }
    FailAt(st, IoStatus::Error, column, "bad logical value");
    return;
  }
  // The zeros mean no implied fraction and no scale factor, so "15" reads as 15. When this quick
  // way declines a field, the general way below converts it or supplies the reason for the error.
  if (kind == ItemKind::Real && ConvertPlainReal(text, length, 0, 0, static_cast<float*>(item))) return;
  NumberText number;
  for (int i = 0; i < length; ++i) number.Feed(text[i], kind == ItemKind::Integer);
  const char* why = "";
  if (kind == ItemKind::Integer) {
    std::int32_t v;
    if (!ConvertInteger(number, &v, &why)) {
      // Feed refuses the point of "12.5" for an integer and keeps that first refused character,
      // which allows a clearer reason than "bad character".
      if (number.bad && number.badChar == '.') why = "decimal point in an integer value";
      FailAt(st, IoStatus::Error, column, "%s in list-directed value for %s item", why, KindName(kind));
      return;
    }
    *static_cast<std::int32_t*>(item) = v;
    return;
  }
  float v;
  if (!ConvertReal(number, 0, 0, &v, &why)) {
    FailAt(st, IoStatus::Error, column, "%s in list-directed value for %s item", why, KindName(kind));
    return;
  }
  *static_cast<float*>(item) = v;
}

void AssignChars(Statement& st, char* item, int length) {
  // Cuts or pads with blanks to the item's length: for length 5, ABCDEFG gives ABCDE and ABC gives
  // ABC and two blanks.
  int n = st.listCharsLength < length ? st.listCharsLength : length;
  std::memcpy(item, st.listChars, static_cast<std::size_t>(n));
  std::memset(item + n, ' ', static_cast<std::size_t>(length - n));
}

// Reads an apostrophe-delimited value, which may continue onto the next records, into listChars.
// The position is at the opening apostrophe.
bool ReadQuoted(Statement& st) {
  Unit& u = *st.unit;
  st.listCharsLength = 0;
  ++u.position;
  while (true) {
    // A record end inside the quotes adds no character; the text goes on directly with the next
    // record.
    if (u.position >= u.inLength) {
      char cause[MAXMESSAGE];
      IoStatus s = FetchRecord(u, cause, sizeof cause);
      if (s == IoStatus::End) {
        FailAt(st, IoStatus::End, 0, "end of file inside a character value");
        return false;
      }
      if (s != IoStatus::Ok) {
        FailAt(st, IoStatus::Error, 0, "%s", cause);
        return false;
      }
      continue;
    }
    char c = u.in[u.position++];
    if (c == '\'') {
      // A doubled apostrophe stands for one, so 'DON''T' gives DON'T. Both must be in the same
      // record: an apostrophe that ends a record closes the value.
      if (u.position < u.inLength && u.in[u.position] == '\'') {
        ++u.position;
      } else {
        break;
      }
    }
    // Characters beyond the buffer are dropped but still scanned, so that the closing apostrophe
    // is found.
    if (st.listCharsLength < MAXLISTCHARS) st.listChars[st.listCharsLength++] = c;
  }
  if (u.position < u.inLength && !IsSeparator(u.in[u.position])) {
    int start = u.position + 1;
    while (u.position < u.inLength && !IsSeparator(u.in[u.position])) ++u.position;
    FailAt(st, IoStatus::Error, start, "characters after the closing apostrophe of a value");
    return false;
  }
  return true;
}

// Takes the value of the item from the text at the position: [r*]c, r* or c.
void ReadValue(Statement& st, ItemKind kind, void* item, int length) {
  Unit& u = *st.unit;
  int start = u.position;
  // The digits are scanned without moving the position, because they are a repeat count only if an
  // asterisk follows; "12" alone is read again below as a value.
  int i = start;
  while (i < u.inLength && u.in[i] >= '0' && u.in[i] <= '9') ++i;
  if (i > start && i < u.inLength && u.in[i] == '*') {
    long long r = 0;
    for (int k = start; k < i; ++k) {
      r = r * 10 + (u.in[k] - '0');
      // Capping at each step keeps r from overflowing and lets it fit the int listRepeat.
      if (r > 0x7fffffff) r = 0x7fffffff;
    }
    u.position = i + 1;
    if (r < 1) {
      while (u.position < u.inLength && !IsSeparator(u.in[u.position])) ++u.position;
      FailAt(st, IoStatus::Error, start + 1, "repeat count below 1 in a list-directed value");
      return;
    }
    int valueStart = u.position;
    if (valueStart >= u.inLength || IsSeparator(u.in[valueStart])) {
      // r* stands for r null values; this item is the first of them.
      st.listRepeat = static_cast<int>(r - 1);
      st.listRepeatNull = true;
      st.listNull = true;
      return;
    }
    if (u.in[valueStart] == '\'') {
      if (!ReadQuoted(st)) return;
      // Set even when the kind does not match below. The text stays in listChars for the later
      // items of the repeat.
      st.listRepeat = static_cast<int>(r - 1);
      st.listRepeatNull = false;
      st.listRepeatChar = true;
      if (kind == ItemKind::Character) {
        AssignChars(st, static_cast<char*>(item), length);
      } else {
        FailAt(st, IoStatus::Error, valueStart + 1, "character value for %s item", KindName(kind));
      }
      return;
    }
    int end = valueStart;
    while (end < u.inLength && !IsSeparator(u.in[end])) ++end;
    u.position = end;
    for (int k = valueStart; k < end; ++k) {
      if (u.in[k] == '*') {
        FailAt(st, IoStatus::Error, start + 1, "repeat of a repeat in a list-directed value");
        return;
      }
    }
    st.listRepeat = static_cast<int>(r - 1);
    st.listRepeatNull = false;
    st.listRepeatChar = false;
    // The token's place is kept rather than its value, since each item converts it for its own
    // kind: 2*5 can fill an integer and then a real. The offset stays valid because ListReadItem
    // fetches no record while repeats remain.
    st.listTokenAt = valueStart;
    st.listTokenLength = end - valueStart;
    Assign(st, kind, item, u.in + valueStart, end - valueStart, valueStart + 1);
    return;
  }
  if (start < u.inLength && u.in[start] == '\'') {
    if (!ReadQuoted(st)) return;
    if (kind == ItemKind::Character) {
      AssignChars(st, static_cast<char*>(item), length);
    } else {
      FailAt(st, IoStatus::Error, start + 1, "character value for %s item", KindName(kind));
    }
    return;
  }
  int end = start;
  while (end < u.inLength && !IsSeparator(u.in[end])) ++end;
  u.position = end;
  Assign(st, kind, item, u.in + start, end - start, start + 1);
}

}  // namespace

void ListReadItem(Statement& st, ItemKind kind, void* item, int length) {
  if (st.status != IoStatus::Ok || st.done) return;
  Unit& u = *st.unit;
  st.listNull = false;
  if (st.listRepeat > 0) {
    --st.listRepeat;
    if (st.listRepeatNull) {
      st.listNull = true;
      return;
    }
    if (st.listRepeatChar) {
      if (kind == ItemKind::Character) {
        AssignChars(st, static_cast<char*>(item), length);
      } else {
        FailAt(st, IoStatus::Error, u.position + 1, "character value for %s item", KindName(kind));
      }
      return;
    }
    Assign(st, kind, item, u.in + st.listTokenAt, st.listTokenLength, st.listTokenAt + 1);
    return;
  }
  st.listRepeat = 0;
  if (!SkipBlanks(st)) return;
  // Only one comma is passed, so in "1,,3" the second call passes the first comma, stops at the
  // next and gives a null value; the third call passes that one and reads 3. Before the first
  // value no comma is passed, so a leading comma is a null value too.
  if (st.listStarted) {
    // The separator after the previous value: a comma with optional blanks, or blanks alone.
    if (u.in[u.position] == ',') {
      ++u.position;
      if (!SkipBlanks(st)) return;
    }
  }
  st.listStarted = true;
  char c = u.in[u.position];
  if (c == ',') {  // a null value: the item keeps its value
    st.listNull = true;
    return;
  }
  if (c == '/') {
    ++u.position;
    st.done = true;
    return;
  }
  ReadValue(st, kind, item, length);
}
