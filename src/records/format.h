#pragma once

#include <cstdint>
#include <string_view>

// Compiled form of a format in the FORTRAN 77 notation. A format is compiled once into plain,
// fixed-size data and only read afterwards.

constexpr int MAXITEMS = 96;   // edit descriptors of one format, the final End included
constexpr int MAXTEXT = 640;   // characters of all its literal strings
constexpr int MAXGROUPDEPTH = 16;  // nesting of groups inside the outer parentheses

enum class Op : std::uint8_t {
  Literal,                           // apostrophe or H string: text[at .. at+length)
  A, I, F, E, D, G, L, Z,            // data descriptors
  X, T, TL, TR,                      // positioning, count in w
  Slash, Colon, Scale, BN, BZ, S, SP, SS, Dollar, Backslash,
  Open, Close,                       // inner group: repeat, match
  End,                               // the final right parenthesis
  Error                              // a fault found by the compiler, raised when control reaches it
};

struct FormatItem {
  Op op = Op::End;
  int repeat = 1;      // data descriptor or group repeat count
  int w = 0;           // field width, or the count of X, T, TL, TR; the factor k of kP
  int d = 0;           // digits after the point (F, E, D, G) or minimum digits (Iw.m)
  int e = 0;           // exponent digits of Ew.dEe, Gw.dEe
  bool hasW = false;   // A and Aw differ
  bool hasD = false;   // a .d part was given: always for F, E, D, G; for I, Iw.m rather than Iw
  int at = 0;          // Literal: offset of its text
  int length = 0;      // Literal: number of characters
  int match = 0;       // Open: index of its Close; Close: index of its Open
  int column = 0;      // column of the descriptor in the source text, counted from 1
  const char* message = nullptr;  // Error: what is wrong
};

struct Format {
  FormatItem item[MAXITEMS];
  int count = 0;
  int reversion = 0;   // index where format control resumes when the final parenthesis is reached
  char text[MAXTEXT];
  int textLength = 0;
  // Where the format text was read, for its errors: the file, its line and the column of the text's
  // first character. No file: a format of the program's own.
  const char* originFile = nullptr;
  long originLine = 0;
  int originColumn = 0;
};

// Compiles a format text. It never fails by itself: a fault is recorded as an Error item at the
// place where it was found, after everything before it, and format control raises it on arrival.
void CompileFormat(std::string_view source, Format& out);

// Name of a data or positioning descriptor as written in a format ("F9.6", "I5", "A"), for messages.
void DescribeItem(const FormatItem& item, char* out, int size);

// A fixed format text compiled on first use and kept for the run: Compiled<TEXT>(), where TEXT is a
// constexpr character array holding the format.
template <const char* TEXT>
const Format& Compiled() {
  static const Format compiled = [] {
    Format f;
    CompileFormat(TEXT, f);
    return f;
  }();
  return compiled;
}

// True when the compiled format holds no Error item.
bool FormatIsValid(const Format& format);
