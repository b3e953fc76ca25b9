#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number.h"

#include "records_test_util.h"

namespace {

using namespace records_test;

class Input : public RecordsTest {};

// One guarded read statement of `items` under `format`; its status.
template <typename... Items>
IoStatus ReadFrom(Unit& unit, const char* format, Items&... items) {
  Fmt f(format);
  Statement st = BeginRead(unit, f, Guard::Status);
  (Read(st, items), ...);
  return EndStatement(st);
}

// What is left of the current record from the position on (read under A), without trailing blanks.
std::string RestOfRecord(Unit& unit) {
  char rest[40];
  EXPECT_EQ(ReadFrom(unit, "(A)", rest), IoStatus::Ok);
  std::string text(rest, sizeof rest);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

constexpr IoStatus OK = IoStatus::Ok;
constexpr IoStatus ERR = IoStatus::Error;

TEST_F(Input, IntegerFields) {
  const struct {
    const char* record;
    const char* fmt;
    std::int32_t value;
    IoStatus status;
    const char* rest;  // after a failure: the record from the position on
  } CASES[] = {
      {"  1 2", "(I5)", 12, OK, nullptr},
      {" -3  ", "(I5)", -3, OK, nullptr},
      {"     ", "(I5)", 0, OK, nullptr},
      {"", "(I5)", 0, OK, nullptr},
      {"+7", "(I5)", 7, OK, nullptr},
      {"\t1\t2", "(I5)", 12, OK, nullptr},
      {"123456", "(I3)", 123, OK, nullptr},
      {"2147483647", "(I10)", std::numeric_limits<std::int32_t>::max(), OK, nullptr},
      {"-2147483648", "(I11)", std::numeric_limits<std::int32_t>::min(), OK, nullptr},
      // Under BZ, blanks after the first non-blank count as zeros; missing positions add nothing.
      {"  1 2", "(BZ,I5)", 102, OK, nullptr},
      {"12   ", "(BZ,I5)", 12000, OK, nullptr},
      {"12", "(BZ,I5)", 12, OK, nullptr},
      {"1\t2", "(BZ,I3)", 102, OK, nullptr},
      // Failures leave the position just after the field.
      {"2147483648 x", "(I10)", 0, ERR, " x"},
      {"99999999999 x", "(I11)", 0, ERR, " x"},
      {"1.5  7", "(I3)", 0, ERR, "  7"},
      {"  +  9", "(I5)", 0, ERR, "9"},
      {"12X45 789", "(I5)", 0, ERR, " 789"},
      {"1E5", "(I3)", 0, ERR, ""},
      {"1 - 2", "(I5)", 0, ERR, ""},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput(std::string(c.record) + "\n");
    std::int32_t value = -99;
    EXPECT_EQ(ReadFrom(unit, c.fmt, value), c.status) << "'" << c.record << "' " << c.fmt;
    if (c.status == OK) {
      EXPECT_EQ(value, c.value) << "'" << c.record << "' " << c.fmt;
    }
    if (c.status != OK) {
      EXPECT_EQ(value, -99) << "'" << c.record << "' " << c.fmt;
    }
    if (c.rest) {
      EXPECT_EQ(RestOfRecord(unit), c.rest) << "'" << c.record << "' " << c.fmt;
    }
  }
}

TEST_F(Input, RealFields) {
  const float ABOVE_ONE = std::nextafter(1.0f, 2.0f);
  const struct {
    const char* record;
    const char* fmt;
    float value;
    IoStatus status;
    const char* rest;
  } CASES[] = {
      // Without a point the rightmost d digits are the fraction; a point overrides d.
      {" 123456  ", "(F9.6)", 0.123456f, OK, nullptr},
      {"1.5", "(F9.6)", 1.5f, OK, nullptr},
      {"25", "(F10.0)", 25.0f, OK, nullptr},
      {"1", "(F10.0)", 1.0f, OK, nullptr},
      {"0012", "(F4.2)", 0.12f, OK, nullptr},
      {"-1", "(F5.2)", -0.01f, OK, nullptr},
      {"  -.5", "(F10.0)", -0.5f, OK, nullptr},
      {"1 2 3", "(F5.1)", 12.3f, OK, nullptr},
      {"     ", "(F5.1)", 0.0f, OK, nullptr},
      // Exponents: E or D in either case, or a sign alone; the fraction rule still applies.
      {"1.5E2", "(F9.6)", 150.0f, OK, nullptr},
      {"1.5e2", "(F9.6)", 150.0f, OK, nullptr},
      {"1.5D2", "(F9.6)", 150.0f, OK, nullptr},
      {"1.5d+2", "(F9.6)", 150.0f, OK, nullptr},
      {"1.5+2", "(F9.6)", 150.0f, OK, nullptr},
      {"1.5-2", "(F9.6)", 0.015f, OK, nullptr},
      {"15E1", "(F5.1)", 15.0f, OK, nullptr},
      {"1.5E2", "(E10.3)", 150.0f, OK, nullptr},
      {"1.5E2", "(D10.3)", 150.0f, OK, nullptr},
      {"1.5E2", "(G10.3)", 150.0f, OK, nullptr},
      // Under BZ: leading blanks ignored, later ones zeros, but not one right after an exponent letter.
      {" 1 5  ", "(BZ,F6.0)", 10500.0f, OK, nullptr},
      {"1.5E 2", "(BZ,E8.0)", 150.0f, OK, nullptr},
      {"1.5E2 ", "(BZ,E6.0)", 1.5e20f, OK, nullptr},
      // The scale factor divides a value without exponent.
      {"150", "(2PF10.0)", 1.5f, OK, nullptr},
      {"1.5E2", "(2PF10.0)", 150.0f, OK, nullptr},
      {"15", "(-1PF10.0)", 150.0f, OK, nullptr},
      {"123", "(1PF5.2)", 0.123f, OK, nullptr},
      // Correct rounding to the nearest float, ties to even; no double rounding.
      {"0.1", "(F5.0)", 0.1f, OK, nullptr},
      {"16777217", "(F10.0)", 16777216.0f, OK, nullptr},
      {"16777219", "(F10.0)", 16777220.0f, OK, nullptr},
      {"1.000000059604644775390626", "(F30.0)", ABOVE_ONE, OK, nullptr},
      {"1.000000059604644775390625", "(F30.0)", 1.0f, OK, nullptr},
      // Range: beyond the largest float an error, below the smallest zero.
      {"3.4028235E38", "(E15.0)", FLT_MAX, OK, nullptr},
      {"-3.4028235E38", "(E15.0)", -FLT_MAX, OK, nullptr},
      {"1E-46", "(E10.0)", 0.0f, OK, nullptr},
      {"3.5E38 8", "(E6.0)", 0.0f, ERR, " 8"},
      {"-1E39", "(E10.0)", 0.0f, ERR, ""},
      {"1E999999999999", "(E20.0)", 0.0f, ERR, ""},
      // At least one digit; no stray characters.
      {".", "(F5.0)", 0.0f, ERR, ""},
      {" -  ", "(F5.0)", 0.0f, ERR, ""},
      {"E5", "(F5.0)", 0.0f, ERR, ""},
      {".E2", "(F5.0)", 0.0f, ERR, ""},
      {"1.5E", "(F5.0)", 0.0f, ERR, ""},
      {"1.5E+", "(F5.0)", 0.0f, ERR, ""},
      {"1.5X 7", "(F4.0)", 0.0f, ERR, " 7"},
      {"1..5", "(F5.0)", 0.0f, ERR, ""},
      {"1.5E2.0", "(F7.0)", 0.0f, ERR, ""},
      {"1.5E2E3", "(F7.0)", 0.0f, ERR, ""},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput(std::string(c.record) + "\n");
    float value = -99.0f;
    EXPECT_EQ(ReadFrom(unit, c.fmt, value), c.status) << "'" << c.record << "' " << c.fmt;
    if (c.status == OK) {
      EXPECT_EQ(value, c.value) << "'" << c.record << "' " << c.fmt;
    }
    if (c.status != OK) {
      EXPECT_EQ(value, -99.0f) << "'" << c.record << "' " << c.fmt;
    }
    if (c.rest) {
      EXPECT_EQ(RestOfRecord(unit), c.rest) << "'" << c.record << "' " << c.fmt;
    }
  }
}

// Long digit strings: leading zeros carry no value, and digits past those kept still decide the
// rounding.
TEST_F(Input, LongDigitStrings) {
  const std::string half = "1.000000059604644775390625";  // 1 + 2**-24, halfway to the next float
  const struct {
    std::string record;
    float value;
  } CASES[] = {
      {half + std::string(200, '0'), 1.0f},
      {half + std::string(200, '0') + "1", std::nextafter(1.0f, 2.0f)},
      {"0." + std::string(300, '0') + "15E300", 0.15f},
      {std::string(300, '0') + "12.5", 12.5f},
      {"1" + std::string(38, '0'), 1e38f},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput(c.record + "\n");
    float value = -99.0f;
    EXPECT_EQ(ReadFrom(unit, "(F400.0)", value), OK) << c.record;
    EXPECT_EQ(value, c.value) << c.record;
  }
  Unit& unit = OpenInput("0000000000012\n");
  std::int32_t i = 0;
  EXPECT_EQ(ReadFrom(unit, "(I13)", i), OK);
  EXPECT_EQ(i, 12);
}

TEST_F(Input, FieldsOfOneRecord) {
  {
    // A comma ends a field early and is consumed with it.
    Unit& unit = OpenInput("1.5,2.5\n12,345\n,5\n");
    float a = 0, b = 0;
    EXPECT_EQ(ReadFrom(unit, "(2F10.0)", a, b), OK);
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, 2.5f);
    std::int32_t i = -1, j = -1;
    EXPECT_EQ(ReadFrom(unit, "(2I5)", i, j), OK);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(j, 345);
    EXPECT_EQ(ReadFrom(unit, "(2I5)", i, j), OK);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 5);
  }
  {
    // The end of the record cuts a field short; fields beyond it are empty.
    Unit& unit = OpenInput("123\n123\n");
    std::int32_t i = -1, j = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5,I5)", i, j), OK);
    EXPECT_EQ(i, 123);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(ReadFrom(unit, "(T20,I5)", i), OK);
    EXPECT_EQ(i, 0);
  }
  {
    // BN and BZ hold for the rest of the statement only; so does kP.
    Unit& unit = OpenInput("1 21 2\n1 2\n1 2\n  100  200\n");
    std::int32_t i = -1, j = -1;
    EXPECT_EQ(ReadFrom(unit, "(BZ,I3,BN,I3)", i, j), OK);
    EXPECT_EQ(i, 102);
    EXPECT_EQ(j, 12);
    EXPECT_EQ(ReadFrom(unit, "(BZ,I3)", i), OK);
    EXPECT_EQ(i, 102);
    EXPECT_EQ(ReadFrom(unit, "(I3)", i), OK);
    EXPECT_EQ(i, 12);
    float a = 0, b = 0;
    EXPECT_EQ(ReadFrom(unit, "(2P,2F5.0)", a, b), OK);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 2.0f);
  }
  {
    // Positioning: T, TL (not before column 1), TR and X; a zero width reads nothing.
    Unit& unit = OpenInput("0034120\n12\n0042\n0042\n12\n");
    std::int32_t i = -1, j = -1;
    EXPECT_EQ(ReadFrom(unit, "(T5,I2,TL4,I2)", i, j), OK);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(j, 34);
    EXPECT_EQ(ReadFrom(unit, "(I2,TL9,I2)", i, j), OK);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(j, 12);
    EXPECT_EQ(ReadFrom(unit, "(2X,I2)", i), OK);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(ReadFrom(unit, "(TR2,I2)", i), OK);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(ReadFrom(unit, "(I0,I2)", i, j), OK);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 12);
  }
  {
    // "(2I5 3F9.6)" is I53 twice and then F9.6.
    std::string record = std::string(52, ' ') + "1" + std::string(52, ' ') + "2" + "  1.25000";
    Unit& unit = OpenInput(record + "\n");
    std::int32_t i = -1, j = -1;
    float x = 0;
    EXPECT_EQ(ReadFrom(unit, "(2I5 3F9.6)", i, j, x), OK);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(x, 1.25f);
  }
}

// The option card from a line of 70 characters: the fields past column 70 read as blanks.
TEST_F(Input, OptionCardFromAShortLine) {
  std::string line = std::string(60, 'T') + " N   W 299";
  ASSERT_EQ(line.size(), 70u);
  Unit& unit = OpenInput(line + "\n");
  char MTIT[10][6];
  float RES = 0;
  char WRT[1];
  std::int32_t NHEAD = -1, NEQ = -1;
  Fmt f("(10A6, T62, A1, T66, A1, I2, T76, I5)");
  Statement st = BeginRead(unit, f, Guard::Status);
  for (auto& piece : MTIT) Read(st, piece);
  Read(st, RES);
  Read(st, WRT);
  Read(st, NHEAD);
  Read(st, NEQ);
  EXPECT_EQ(EndStatement(st), OK);
  EXPECT_EQ(std::string(&MTIT[0][0], 60), std::string(60, 'T'));
  EXPECT_EQ(std::memcmp(&RES, "N   ", 4), 0);
  EXPECT_EQ(WRT[0], 'W');
  EXPECT_EQ(NHEAD, 2);
  EXPECT_EQ(NEQ, 0);
}

TEST_F(Input, CharacterFields) {
  const struct {
    const char* record;
    const char* fmt;
    int length;
    const char* item;
  } CASES[] = {
      {"ABCDEFGHIJKLMNOPQRST", "(A15)", 16, "ABCDEFGHIJKLMNO "},
      {"XYZ", "(A2)", 6, "XY    "},
      {"ABCDEF", "(A6)", 4, "CDEF"},
      {"ABCDEFGH", "(A)", 6, "ABCDEF"},
      // Cut by the end of the record: the width is the characters present.
      {"ABC", "(A6)", 6, "ABC   "},
      {"ABC", "(A6)", 4, "ABC "},
      {"ABC", "(A6)", 2, "BC"},
      {"ABC", "(A)", 6, "ABC   "},
      {"", "(A3)", 3, "   "},
      {"ABCDEF", "(T5,A4)", 4, "EF  "},
      {"ABCDEF", "(T9,A2)", 2, "  "},
      // Characters are stored as they stand; a comma does not end a character field.
      {"a\tB c", "(A5)", 5, "a\tB c"},
      {"a,bc", "(A3)", 3, "a,b"},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput(std::string(c.record) + "\n");
    char item[32];
    std::memset(item, '#', sizeof item);
    Fmt f(c.fmt);
    Statement st = BeginRead(unit, f, Guard::Status);
    ReadChars(st, item, c.length);
    EXPECT_EQ(EndStatement(st), OK) << c.fmt;
    EXPECT_EQ(std::string(item, static_cast<std::size_t>(c.length)), c.item) << "'" << c.record << "' " << c.fmt;
    EXPECT_EQ(item[c.length], '#') << "'" << c.record << "' " << c.fmt << " wrote past the item";
  }
}

TEST_F(Input, CharacterFieldsIntoNumericItems) {
  Unit& unit = OpenInput("Wxyz\nABCD\nABCDEF\nabc\n");
  float flag = 0;
  EXPECT_EQ(ReadFrom(unit, "(A1)", flag), OK);
  EXPECT_EQ(std::memcmp(&flag, "W   ", 4), 0);
  std::int32_t word = 0;
  EXPECT_EQ(ReadFrom(unit, "(A4)", word), OK);
  EXPECT_EQ(std::memcmp(&word, "ABCD", 4), 0);
  EXPECT_EQ(ReadFrom(unit, "(A6)", flag), OK);
  EXPECT_EQ(std::memcmp(&flag, "CDEF", 4), 0);
  // A field past the end of its record still moves the position by its width.
  char text[5];
  std::int32_t after = -1;
  EXPECT_EQ(ReadFrom(unit, "(A5,I2)", text, after), OK);
  EXPECT_EQ(std::string(text, 5), "abc  ");
  EXPECT_EQ(after, 0);
}

TEST_F(Input, LogicalAndHexadecimalFields) {
  const struct {
    const char* record;
    const char* fmt;
    bool value;
    IoStatus status;
  } LOGICALS[] = {
      {"T", "(L1)", true, OK},         {".FALSE.", "(L7)", false, OK}, {"  .t", "(L4)", true, OK},
      {"f", "(L1)", false, OK},        {"  T", "(BZ,L3)", true, OK},   {"TRUE", "(L2)", true, OK},
      {"", "(L3)", false, ERR},        {"  X", "(L3)", false, ERR},    {" .", "(L2)", false, ERR},
      {"1", "(L1)", false, ERR},
  };
  for (const auto& c : LOGICALS) {
    Unit& unit = OpenInput(std::string(c.record) + "\n");
    bool value = !c.value;
    EXPECT_EQ(ReadFrom(unit, c.fmt, value), c.status) << "'" << c.record << "' " << c.fmt;
    if (c.status == OK) {
      EXPECT_EQ(value, c.value) << "'" << c.record << "' " << c.fmt;
    }
  }

  Unit& unit = OpenInput("1F\n3F800000\n7fffffff\n 1 F\nG\n");
  std::int32_t i = 0;
  float x = 0;
  EXPECT_EQ(ReadFrom(unit, "(Z2)", i), OK);
  EXPECT_EQ(i, 31);
  EXPECT_EQ(ReadFrom(unit, "(Z8)", x), OK);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(ReadFrom(unit, "(Z8)", i), OK);
  EXPECT_EQ(i, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(ReadFrom(unit, "(Z4)", i), OK);
  EXPECT_EQ(i, 31);
  EXPECT_EQ(ReadFrom(unit, "(Z1)", i), ERR);
}

// A descriptor that does not suit its item fails before its field is consumed.
TEST_F(Input, DescriptorThatDoesNotSuitItsItem) {
  Unit& unit = OpenInput("12345\n   12   34\n");
  float x = 0;
  EXPECT_EQ(ReadFrom(unit, "(I5)", x), ERR);
  EXPECT_EQ(ReadFrom(unit, "(F5.0)", x), OK);
  EXPECT_EQ(x, 12345.0f);

  std::int32_t i = -1;
  Fmt f("(I5,I5)");
  Statement st = BeginRead(unit, f, Guard::Status);
  Read(st, i);
  Read(st, x);
  EXPECT_EQ(EndStatement(st), ERR);
  EXPECT_EQ(st.column, 6);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(RestOfRecord(unit), "   34");

  const struct {
    const char* fmt;
    int kind;  // 0 integer, 1 real, 2 character
  } MISMATCHES[] = {{"(F5.0)", 0}, {"(E5.0)", 0}, {"(L1)", 0}, {"(I5)", 1},
                    {"(L1)", 1},   {"(I3)", 2},   {"(F5.0)", 2}, {"(L1)", 2}};
  for (const auto& c : MISMATCHES) {
    Unit& again = OpenInput("T\n");
    Fmt g(c.fmt);
    Statement s = BeginRead(again, g, Guard::Status);
    std::int32_t n = 0;
    float r = 0;
    char text[3];
    if (c.kind == 0) Read(s, n);
    if (c.kind == 1) Read(s, r);
    if (c.kind == 2) Read(s, text);
    EXPECT_EQ(EndStatement(s), ERR) << c.fmt << " kind " << c.kind;
    EXPECT_EQ(RestOfRecord(again), "T") << c.fmt << " kind " << c.kind;
  }
}

// A failed statement skips nothing: the next one starts just after the bad field.
TEST_F(Input, PositionAfterAFailedStatement) {
  Unit& unit = OpenInput("first\n   12   AB   34\nnext\n");
  char skip[5];
  EXPECT_EQ(ReadFrom(unit, "(A5)", skip), OK);
  std::int32_t a = -1, b = -1, c = -1;
  Fmt f("(3I5)");
  Statement st = BeginRead(unit, f, Guard::Status);
  Read(st, a);
  Read(st, b);
  Read(st, c);
  EXPECT_EQ(EndStatement(st), ERR);
  EXPECT_EQ(st.line, 2);
  EXPECT_EQ(st.column, 6);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, -1);
  std::int32_t d = -1;
  EXPECT_EQ(ReadFrom(unit, "(I5)", d), OK);
  EXPECT_EQ(d, 34);
  EXPECT_EQ(RestOfRecord(unit), "next");
}

TEST_F(Input, RecordsOfAStatement) {
  {
    // A statement starts by taking a record and passes over the rest of its last one.
    Unit& unit = OpenInput("1 2\n3 4\n5\n6\n7\n");
    std::int32_t i = -1, j = -1;
    EXPECT_EQ(ReadFrom(unit, "(I2)", i), OK);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(ReadFrom(unit, "(I2)", i), OK);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(ReadFrom(unit, "(I2)"), OK);
    EXPECT_EQ(ReadFrom(unit, "(I1/I1)", i, j), OK);
    EXPECT_EQ(i, 6);
    EXPECT_EQ(j, 7);
  }
  {
    // (8F9.6) reads eight values from a record and the ninth from the next.
    std::string first;
    for (int k = 1; k <= 8; ++k) first += "      " + std::to_string(k) + ".5";
    Unit& unit = OpenInput(first + "\n      9.5    999.5\nnext\n");
    float values[9] = {};
    Fmt f("(8F9.6)");
    Statement st = BeginRead(unit, f, Guard::Status);
    Read(st, values, 9);
    EXPECT_EQ(EndStatement(st), OK);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(values[k], static_cast<float>(k) + 1.5f) << k;
    EXPECT_EQ(RestOfRecord(unit), "next");
  }
  {
    // Reversion to the group, with its repeat count.
    Unit& unit = OpenInput(
        "    1.000 2.000000    3.000 4.000000    5.000 6.000000    7.000 8.000000\n"
        "    9.00010.000000\n"
        " 1  2  3\n  4  5\n");
    float values[10] = {};
    Fmt f("(4(F9.3,F9.6))");
    Statement st = BeginRead(unit, f, Guard::Status);
    Read(st, values, 10);
    EXPECT_EQ(EndStatement(st), OK);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(values[k], static_cast<float>(k + 1)) << k;
    std::int32_t n[5] = {};
    EXPECT_EQ(ReadFrom(unit, "(I2,2(I3))", n[0], n[1], n[2], n[3], n[4]), OK);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(n[k], k + 1) << k;
  }
}

// Format faults are raised when control reaches them; a string on input is one of them.
TEST_F(Input, FormatFaultsWhenReached) {
  const struct {
    const char* fmt;
    const char* items;  // one letter per item: i integer, f real
    IoStatus status;
  } CASES[] = {
      {"(I5,F9.6,Q)", "i", OK},
      {"(I5,F9.6,Q)", "if", ERR},
      {"8F9.6", "f", ERR},
      {"8F9.6", "", ERR},
      {"(I5,'abc')", "i", ERR},
      {"(I5,5Habcde)", "i", ERR},
      {"('abc',I5)", "i", ERR},
      {"(I5,:,'abc')", "i", OK},
      // A reversion that comes round without a data descriptor is an error, not a loop.
      {"(1X)", "i", ERR},
      {"()", "i", ERR},
      {"(I1,(1X))", "ii", ERR},
      {"(I1,(1X,I1))", "iii", OK},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput("1 2 3 4 5 6 7 8 9\n2 3 4\n3 4 5\n4 5 6\n");
    Fmt f(c.fmt);
    Statement st = BeginRead(unit, f, Guard::Status);
    for (const char* kind = c.items; *kind; ++kind) {
      std::int32_t n = 0;
      float x = 0;
      if (*kind == 'i') Read(st, n);
      if (*kind == 'f') Read(st, x);
    }
    EXPECT_EQ(EndStatement(st), c.status) << c.fmt << " with items " << c.items;
  }
}

TEST_F(Input, EndOfFile) {
  {
    Unit& unit = OpenInput("1\n");
    std::int32_t i = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), OK);
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(unit.atEof);
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), IoStatus::End);
    EXPECT_TRUE(unit.atEof);
    EXPECT_EQ(i, 1);
    // Once the end has been met, a further read is an error.
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), ERR);
  }
  {
    // Items read before the end keep their values.
    Unit& unit = OpenInput("1\n");
    std::int32_t i = -1, j = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5/I5)", i, j), IoStatus::End);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, -1);
  }
  {
    Unit& unit = OpenInput("");
    std::int32_t i = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), IoStatus::End);
  }
  {
    // Every device but the console reads as an empty file.
    Unit& unit = LookUpUnit(IN_UNIT);
    char error[200] = {};
    ASSERT_TRUE(OpenUnit(unit, "NUL", true, OpenStatus::Old, error, sizeof error)) << error;
    std::int32_t i = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), IoStatus::End);
  }
}

TEST_F(Input, UnguardedFailuresStopTheRun) {
  std::string empty = FreshPath("empty");
  WriteBytes(empty, "");
  std::string bad = FreshPath("bad");
  WriteBytes(bad, "    1\n  1O2\n");
  auto read = [](const std::string& path, const char* fmt, bool twice) {
    Unit& unit = LookUpUnit(IN_UNIT);
    char error[200] = {};
    if (!OpenUnit(unit, path.c_str(), true, OpenStatus::Old, error, sizeof error)) std::exit(7);
    Fmt f(fmt);
    std::int32_t i = 0;
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
      Statement st = BeginRead(unit, f, Guard::Fatal);
      Read(st, i);
      EndStatement(st);
    }
    std::exit(0);
  };
  EXPECT_EXIT(read(empty, "(I5)", false), testing::ExitedWithCode(1), "READ.*end of file");
  EXPECT_EXIT(read(bad, "(I5)", true), testing::ExitedWithCode(1), "bad[0-9]+\\.txt:2:.*READ.*bad character 'O'");
  EXPECT_EXIT(read(bad, "(I5,Q)", false), testing::ExitedWithCode(1), "READ.*format");
}

TEST_F(Input, LineEnds) {
  {
    // A CR right before the LF is part of the line end; anywhere else it is data.
    Unit& unit = OpenInput("12\r\n1\r2\n\r\r\n7\r");
    char four[4], three[3], two[2];
    EXPECT_EQ(ReadFrom(unit, "(A4)", four), OK);
    EXPECT_EQ(std::string(four, 4), "12  ");
    EXPECT_EQ(ReadFrom(unit, "(A3)", three), OK);
    EXPECT_EQ(std::string(three, 3), "1\r2");
    EXPECT_EQ(ReadFrom(unit, "(A2)", two), OK);
    EXPECT_EQ(std::string(two, 2), "\r ");
    // A last line without LF is a record, and its CR is data.
    EXPECT_EQ(ReadFrom(unit, "(A2)", two), OK);
    EXPECT_EQ(std::string(two, 2), "7\r");
    EXPECT_EQ(ReadFrom(unit, "(A2)", two), IoStatus::End);
  }
  {
    Unit& unit = OpenInput("\n\n3\n5\n6");
    std::int32_t i = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), OK);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), OK);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), OK);
    EXPECT_EQ(i, 3);
    std::int32_t j = -1;
    EXPECT_EQ(ReadFrom(unit, "(I5/I5)", i, j), OK);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(j, 6);
    EXPECT_EQ(ReadFrom(unit, "(I5)", i), IoStatus::End);
  }
  {
    // Records longer than a read chunk arrive whole, and a CR LF split across chunks is one line end.
    std::string longLine(70000, 'x');
    longLine[65535] = '\r';
    longLine.resize(65536);
    Unit& unit = OpenInput(longLine + "\n" + std::string(100000, 'y') + "Z\n");
    char last[1], two[2];
    EXPECT_EQ(ReadFrom(unit, "(T65535,A1,A2)", last, two), OK);
    EXPECT_EQ(last[0], 'x');
    EXPECT_EQ(std::string(two, 2), "  ");
    EXPECT_EQ(ReadFrom(unit, "(T100001,A2)", two), OK);
    EXPECT_EQ(std::string(two, 2), "Z ");
  }
}

// The values of a data file read as a motion's are read, whatever the shape of their fields, as the
// general conversion reads each field on its own: random fields of the shapes data files hold
// (printf's E, F and G forms, D exponents, signed exponents without a letter, long mantissas, blanks
// inside or around a field, plain integers), under fixed formats, BZ, kP and list-directed input.
std::string RandomField(std::mt19937_64& random) {
  static const char* const FORMS[] = {"%.8E", "%.7E", "%.9E", "%.5f", "%.6f", "%.3f", "%.9g", "%.17g", "%.19e"};
  const double magnitude = std::pow(10.0, static_cast<double>(random() % 4000) / 100.0 - 20.0);
  const double value = (random() % 2 ? -1.0 : 1.0) * magnitude * static_cast<double>(random() % 1000) / 999.0;
  char text[64];
  std::snprintf(text, sizeof text, FORMS[random() % std::size(FORMS)], value);
  std::string field = text;
  switch (random() % 8) {
    case 0: {  // a D exponent, or a sign alone
      const std::size_t e = field.find_first_of("eE");
      if (e != std::string::npos) field.replace(e, 1, random() % 2 ? "D" : "");
      break;
    }
    case 1:  // digits alone, the descriptor's d forming the fraction
      field.erase(std::remove(field.begin(), field.end(), '.'), field.end());
      break;
    case 2:  // a blank inside
      field.insert(random() % (field.size() + 1), 1, ' ');
      break;
    default:
      break;
  }
  return field;
}

// The general conversion of one field under the statement's blank mode and scale.
float General(const std::string& field, int d, int scale, bool blankZero) {
  NumberText text;
  bool seen = false;
  for (char c : field) {
    if (c == ' ') {
      if (!blankZero || !seen || text.state == NumberText::State::ExponentLetter) continue;
      c = '0';
    }
    seen = true;
    text.Feed(c, false);
  }
  float value = 0.0f;
  const char* why = "";
  if (!ConvertReal(text, d, scale, &value, &why)) return std::numeric_limits<float>::quiet_NaN();
  return value;
}

TEST_F(Input, ValuesOfADataFileAsTheGeneralConversionReadsEachField) {
  std::mt19937_64 random(20270104);
  const struct {
    const char* format;
    int w, d, scale, perRecord;
    bool blankZero;
  } LAYOUTS[] = {{"(5E16.8)", 16, 8, 0, 5, false}, {"(8F10.5)", 10, 5, 0, 8, false},
                 {"(8F9.6)", 9, 6, 0, 8, false},   {"(4E25.3)", 25, 3, 0, 4, false},
                 {"(2P,6F12.4)", 12, 4, 2, 6, false}, {"(-3P,6F12.4)", 12, 4, -3, 6, false},
                 {"(BZ,6F12.4)", 12, 4, 0, 6, true}};
  for (const auto& l : LAYOUTS) {
    constexpr int N = 4000;
    std::string file;
    std::vector<float> expected;
    while (static_cast<int>(expected.size()) < N) {
      std::string field = RandomField(random);
      if (static_cast<int>(field.size()) > l.w) continue;
      field.insert(0, static_cast<std::size_t>(l.w) - field.size(), ' ');
      const float value = General(field, l.d, l.scale, l.blankZero);
      if (std::isnan(value)) continue;  // beyond the floats: the general way's error, kept out
      expected.push_back(value);
      file += field;
      if (expected.size() % static_cast<std::size_t>(l.perRecord) == 0) file += '\n';
    }
    file += '\n';
    Unit& unit = OpenInput(file);
    std::vector<float> got(N, -99.0f);
    Fmt f(l.format);
    Statement st = BeginRead(unit, f, Guard::Status);
    Read(st, got.data(), N);
    ASSERT_EQ(EndStatement(st), OK) << l.format << ": " << st.message;
    for (int k = 0; k < N; ++k) {
      ASSERT_EQ(std::memcmp(&got[static_cast<std::size_t>(k)], &expected[static_cast<std::size_t>(k)], sizeof(float)), 0)
          << l.format << " value " << k + 1 << ": " << got[static_cast<std::size_t>(k)] << " against "
          << expected[static_cast<std::size_t>(k)];
    }
    CloseUnit(unit, nullptr, 0);
  }
  // List-directed: the fields without blanks, separated by blanks and commas.
  constexpr int N = 20000;
  std::string file;
  std::vector<float> expected;
  while (static_cast<int>(expected.size()) < N) {
    std::string field = RandomField(random);
    if (field.find(' ') != std::string::npos) continue;
    const float value = General(field, 0, 0, false);
    if (std::isnan(value)) continue;
    expected.push_back(value);
    file += field + (random() % 5 == 0 ? ", " : random() % 7 == 0 ? "\n" : " ");
  }
  Unit& unit = OpenInput(file + "\n");
  std::vector<float> got(N, -99.0f);
  Statement st = BeginListRead(unit, Guard::Status);
  for (float& v : got) Read(st, v);
  ASSERT_EQ(EndStatement(st), OK) << st.message;
  for (int k = 0; k < N; ++k) {
    ASSERT_EQ(std::memcmp(&got[static_cast<std::size_t>(k)], &expected[static_cast<std::size_t>(k)], sizeof(float)), 0)
        << "list-directed value " << k + 1;
  }
  CloseUnit(unit, nullptr, 0);
}

}  // namespace
