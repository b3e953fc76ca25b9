/*
 * Turns the text of a format into a flat array of items that format control steps through by
 * index. CompileFormat resets the Format, checks the opening parenthesis and hands over to List,
 * which passes each entry to Descriptor; Group calls List again for nested parentheses. The
 * methods share one cursor, pos, and the failed flag, and append to the same Format. The first
 * error becomes an Error item behind the items already compiled, so format control can still apply
 * those before it reaches the error. The finished array closes with either End or Error.
 */
#include "format.h"

#include <cstdio>

namespace {

// The largest number a format may hold, 1073741824. It fits an int, negated too, so the casts to
// int further down lose nothing.
constexpr long long NUMBER_LIMIT = 1LL << 30;

struct Compiler {
  std::string_view src;
  std::size_t pos = 0;
  Format& out;
  bool failed = false;

  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

  // Blanks and tabs outside strings carry no meaning; every lookahead passes over them.
  void SkipBlanks() {
    while (pos < src.size() && IsBlank(src[pos])) ++pos;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos >= src.size();
  }
  // Letters come back in upper case, so f8.3 and F8.3 compile alike, and '\0' stands for the end.
  // Strings read src directly instead, which keeps their blanks and lower case.
  char Peek() {
    SkipBlanks();
    return pos < src.size() ? Upper(src[pos]) : '\0';
  }
  int Column() const { return static_cast<int>(pos) + 1; }

  FormatItem* Add(Op op, int column) {
    // Stopping one short of MAXITEMS leaves a slot for the item that closes the array, be it Error
    // or the End that CompileFormat appends without a check.
    if (out.count >= MAXITEMS - 1) {
      Fail("format has too many edit descriptors", column);
      return nullptr;
    }
    FormatItem& it = out.item[out.count++];
    it = FormatItem{};
    it.op = op;
    it.column = column;
    return &it;
  }

  // The first failure wins; a second call has no effect, so the array gets one Error item at most.
  void Fail(const char* message, int column) {
    if (failed) return;
    failed = true;
    // The last slot is always free for the Error item.
    FormatItem& it = out.item[out.count++];
    it = FormatItem{};
    it.op = Op::Error;
    it.column = column;
    it.message = message;
  }

  // An unsigned number whose digits may be separated by blanks; -1 when there is no digit.
  long long Number() {
    SkipBlanks();
    if (pos >= src.size() || !IsDigit(src[pos])) return -1;
    long long value = 0;
    while (true) {
      // Blanks are skipped between digits as well, so "1 2X" reads as 12X.
      SkipBlanks();
      if (pos >= src.size() || !IsDigit(src[pos])) break;
      value = value * 10 + (src[pos] - '0');
      // Past the limit the value is held at NUMBER_LIMIT + 1, which times ten still exceeds the
      // limit. More digits can neither overflow it nor bring it back into range, and callers just
      // test for a value above NUMBER_LIMIT.
      if (value > NUMBER_LIMIT) value = NUMBER_LIMIT + 1;
      ++pos;
    }
    return value;
  }

  bool NeedNumber(long long& value, const char* message, int column) {
    value = Number();
    if (value < 0) {
      Fail(message, column);
      return false;
    }
    if (value > NUMBER_LIMIT) {
      Fail("number too large in format", column);
      return false;
    }
    return true;
  }

  // A string that cannot be completed is not kept: the Error item takes its place.
  void FailString(FormatItem& it, const char* message) {
    // The item must be the newest one, since lowering the count removes it. Its characters go too,
    // by moving textLength back to where they began.
    out.textLength = it.at;
    --out.count;
    // Fail refills the slot just given up; the column is passed by value, so it is read before the
    // slot is cleared.
    Fail(message, it.column);
  }

  bool AddString(FormatItem& it, char c) {
    if (out.textLength >= MAXTEXT) {
      FailString(it, "format strings too long");
      return false;
    }
    out.text[out.textLength++] = c;
    ++it.length;
    return true;
  }

  // Apostrophe string; the opening apostrophe is at pos.
  void QuotedString(int column) {
    FormatItem* it = Add(Op::Literal, column);
    if (!it) return;
    it->at = out.textLength;
    ++pos;
    while (true) {
      if (pos >= src.size()) {
        FailString(*it, "string not closed before the end of the format");
        return;
      }
      char c = src[pos++];
      if (c == '\'') {
        // Two apostrophes in a row stand for one: 'IT''S' stores the four characters IT'S. A
        // single one ends the string.
        if (pos < src.size() && src[pos] == '\'') {
          ++pos;
        } else {
          return;
        }
      }
      if (!AddString(*it, c)) return;
    }
  }

  // nH string; the H is at pos.
  void HollerithString(long long n, int column) {
    FormatItem* it = Add(Op::Literal, column);
    if (!it) return;
    it->at = out.textLength;
    ++pos;
    // The n characters are taken as they stand: 3HA,) stores "A,)" and that parenthesis closes no
    // group.
    for (long long k = 0; k < n; ++k) {
      if (pos >= src.size()) {
        FailString(*it, "H string runs past the end of the format");
        return;
      }
      if (!AddString(*it, src[pos++])) return;
    }
  }

  static bool IsDataLetter(char c) {
    return c == 'A' || c == 'I' || c == 'F' || c == 'E' || c == 'D' || c == 'G' || c == 'L' || c == 'Z';
  }

  // A data descriptor whose letter is at pos.
  void DataDescriptor(int repeat, int column) {
    char letter = Upper(src[pos]);
    ++pos;
    Op op = Op::A;
    switch (letter) {
      case 'A': op = Op::A; break;
      case 'I': op = Op::I; break;
      case 'F': op = Op::F; break;
      case 'E': op = Op::E; break;
      case 'D': op = Op::D; break;
      case 'G': op = Op::G; break;
      case 'L': op = Op::L; break;
      default: op = Op::Z; break;
    }
    // The item is built aside and added once it has passed its checks, so a failure leaves no
    // half-filled descriptor in front of the Error item.
    FormatItem item{};
    item.op = op;
    item.repeat = repeat;
    item.column = column;
    long long w = Number();
    if (w > NUMBER_LIMIT) return Fail("number too large in format", column);
    if (w < 0) {
      if (op != Op::A) return Fail("edit descriptor needs a field width", column);
    } else {
      item.w = static_cast<int>(w);
      item.hasW = true;
    }
    if (op == Op::F || op == Op::E || op == Op::D || op == Op::G) {
      if (Peek() != '.') return Fail("edit descriptor needs a '.d' part", column);
      ++pos;
      long long d;
      if (!NeedNumber(d, "edit descriptor needs digits after its '.'", column)) return;
      item.d = static_cast<int>(d);
      item.hasD = true;
      // E10.3E2 gives w 10, d 3 and e 2. An E after the digits is taken as the exponent part even
      // across blanks, so a following E descriptor needs a comma before it.
      if ((op == Op::E || op == Op::G) && Peek() == 'E') {
        ++pos;
        long long e;
        if (!NeedNumber(e, "exponent part needs a number of digits", column)) return;
        item.e = static_cast<int>(e);
      }
    } else if (op == Op::I && Peek() == '.') {
      ++pos;
      long long m;
      if (!NeedNumber(m, "edit descriptor needs digits after its '.'", column)) return;
      if (m > item.w) return Fail("minimum digits exceed the field width", column);
      item.d = static_cast<int>(m);
      item.hasD = true;
    }
    FormatItem* it = Add(op, column);
    if (it) *it = item;
  }

  // The items of a group up to its closing parenthesis, which is consumed. depth counts the groups
  // inside the outer parentheses (0 for the outer list).
  void List(int depth) {
    while (!failed) {
      if (AtEnd()) return Fail("format ends before its closing parenthesis", Column());
      int column = Column();
      char c = Peek();
      if (c == ')') {
        ++pos;
        return;
      }
      // Commas are merely passed over: descriptors may follow one another without one, and several
      // in a row act like one.
      if (c == ',') {
        ++pos;
        continue;
      }
      Descriptor(depth, column);
    }
  }

  void Group(int repeat, int depth, int column) {
    // The limit bounds the recursion between List and Group, and also the frames that format
    // control pushes, one per Open, without a check of its own.
    if (depth + 1 > MAXGROUPDEPTH) return Fail("groups nested more than 16 deep", column);
    ++pos;
    FormatItem* open = Add(Op::Open, column);
    if (!open) return;
    int openIndex = static_cast<int>(open - out.item);
    open->repeat = repeat;
    List(depth + 1);
    if (failed) return;
    // List has consumed the ')', so pos is one past it and Column() - 1 is the column of the
    // parenthesis.
    FormatItem* close = Add(Op::Close, Column() - 1);
    if (!close) return;
    int closeIndex = static_cast<int>(close - out.item);
    out.item[openIndex].match = closeIndex;
    close->match = openIndex;
    // A later outermost group overwrites this, so the last one counts. (I5,2(F4.1,A)) compiles to
    // I, Open, F, A, Close, End and gives reversion 1, the Open with its repeat count. Without
    // groups it stays 0 and control starts again at the first item.
    if (depth == 0) out.reversion = openIndex;
  }

  void Descriptor(int depth, int column) {
    char c = Peek();
    bool sign = false;
    bool negative = false;
    if (c == '+' || c == '-') {
      sign = true;
      negative = c == '-';
      ++pos;
      c = Peek();
      if (!IsDigit(c)) return Fail("a sign must be followed by the factor of a P", column);
    }
    if (IsDigit(c)) {
      long long n = Number();
      if (n > NUMBER_LIMIT) return Fail("number too large in format", column);
      c = Peek();
      if (c == 'P') {
        ++pos;
        FormatItem* it = Add(Op::Scale, column);
        if (it) it->w = static_cast<int>(negative ? -n : n);
        return;
      }
      if (sign) return Fail("a sign must be followed by the factor of a P", column);
      // Zero gets this far because 0P is a valid scale factor. The cases below can rely on n being
      // at least 1.
      if (n == 0) return Fail("a count of zero is only allowed before P", column);
      if (c == 'X') {
        ++pos;
        FormatItem* it = Add(Op::X, column);
        if (it) it->w = static_cast<int>(n);
        return;
      }
      if (c == 'H') return HollerithString(n, column);
      if (c == '(') return Group(static_cast<int>(n), depth, column);
      if (IsDataLetter(c)) return DataDescriptor(static_cast<int>(n), column);
      return Fail("a repeat count must be followed by a group, X, H, P or a data descriptor", column);
    }
    switch (c) {
      case '(':
        return Group(1, depth, column);
      case '\'':
        return QuotedString(column);
      case '/': {
        ++pos;
        Add(Op::Slash, column);
        return;
      }
      case ':': {
        ++pos;
        Add(Op::Colon, column);
        return;
      }
      case '$': {
        ++pos;
        Add(Op::Dollar, column);
        return;
      }
      case '\\': {
        ++pos;
        Add(Op::Backslash, column);
        return;
      }
      case 'X':
        return Fail("X needs a count", column);
      case 'H':
        return Fail("H needs a count", column);
      case 'P':
        return Fail("P needs a scale factor", column);
      case 'T': {
        ++pos;
        Op op = Op::T;
        char next = Peek();
        if (next == 'L') {
          op = Op::TL;
          ++pos;
        } else if (next == 'R') {
          op = Op::TR;
          ++pos;
        }
        long long n;
        if (!NeedNumber(n, "T, TL and TR need a column count", column)) return;
        FormatItem* it = Add(op, column);
        if (it) it->w = static_cast<int>(n);
        return;
      }
      case 'B': {
        ++pos;
        char next = Peek();
        if (next == 'N' || next == 'Z') {
          ++pos;
          Add(next == 'N' ? Op::BN : Op::BZ, column);
          return;
        }
        return Fail("B must be BN or BZ", column);
      }
      case 'S': {
        ++pos;
        char next = Peek();
        if (next == 'P' || next == 'S') {
          ++pos;
          Add(next == 'P' ? Op::SP : Op::SS, column);
        } else {
          Add(Op::S, column);
        }
        return;
      }
      default:
        break;
    }
    if (IsDataLetter(c)) return DataDescriptor(1, column);
    Fail("unexpected character in format", column);
  }
};

}  // namespace

void CompileFormat(std::string_view source, Format& out) {
  out.count = 0;
  out.reversion = 0;
  out.textLength = 0;
  out.originFile = nullptr;
  Compiler c{source, 0, out};
  if (c.Peek() != '(') {
    c.Fail("format must begin with '('", c.Column());
    return;
  }
  ++c.pos;
  c.List(0);
  // After a failure the Error item already closes the array, so no End is added.
  if (c.failed) return;
  // Text after the closing parenthesis is ignored.
  out.item[out.count++] = FormatItem{Op::End};
  out.item[out.count - 1].column = static_cast<int>(c.pos);
}

void DescribeItem(const FormatItem& item, char* out, int size) {
  const char* name = "?";
  switch (item.op) {
    case Op::A: name = "A"; break;
    case Op::I: name = "I"; break;
    case Op::F: name = "F"; break;
    case Op::E: name = "E"; break;
    case Op::D: name = "D"; break;
    case Op::G: name = "G"; break;
    case Op::L: name = "L"; break;
    case Op::Z: name = "Z"; break;
    default: break;
  }
  if (!item.hasW) {
    std::snprintf(out, size, "%s", name);
  } else if (item.op == Op::F || item.op == Op::E || item.op == Op::D || item.op == Op::G) {
    std::snprintf(out, size, "%s%d.%d", name, item.w, item.d);
  } else {
    std::snprintf(out, size, "%s%d", name, item.w);
  }
}

bool FormatIsValid(const Format& format) {
  for (int i = 0; i < format.count; ++i) {
    if (format.item[i].op == Op::Error) return false;
  }
  return true;
}
