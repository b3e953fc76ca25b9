#include <cstdint>
#include <cstdlib>
#include <string>

#include "records_test_util.h"

namespace {

using namespace records_test;

class ListInput : public RecordsTest {};

constexpr IoStatus OK = IoStatus::Ok;
constexpr IoStatus ERR = IoStatus::Error;

template <typename... Items>
IoStatus ListRead(Unit& unit, Items&... items) {
  Statement st = BeginListRead(unit, Guard::Status);
  (Read(st, items), ...);
  return EndStatement(st);
}

// A count read first sizes the array section that follows in the same statement; the next
// statement starts on the record after the last value.
TEST_F(ListInput, CountThenArraySection) {
  const char* LAYOUTS[] = {
      "3, 0.02 .05  0.10\n7\n",
      "3\n0.02\n.05\n0.10\n7\n",
      "  3 ,0.02,\t.05,0.10   \n7\n",
      "\n\n3\n\n0.02 .05\n0.10\n7",
      "3 0.02 .05 0.10 0.20 0.30\n7\n",
  };
  for (const char* layout : LAYOUTS) {
    Unit& unit = OpenInput(layout);
    std::int32_t NDAMP = 0;
    float DAMPS[11] = {};
    Statement st = BeginListRead(unit, Guard::Status);
    Read(st, NDAMP);
    Read(st, &DAMPS[1], NDAMP);
    EXPECT_EQ(EndStatement(st), OK) << Visible(layout);
    EXPECT_EQ(NDAMP, 3) << Visible(layout);
    EXPECT_EQ(DAMPS[1], 0.02f) << Visible(layout);
    EXPECT_EQ(DAMPS[2], 0.05f) << Visible(layout);
    EXPECT_EQ(DAMPS[3], 0.10f) << Visible(layout);
    EXPECT_EQ(DAMPS[4], 0.0f) << Visible(layout);
    std::int32_t next = 0;
    EXPECT_EQ(ListRead(unit, next), OK) << Visible(layout);
    EXPECT_EQ(next, 7) << Visible(layout);
  }
}

// Separators, null values, repeats and the slash, read into three integers that start at 9.
TEST_F(ListInput, SeparatorsNullsRepeatsAndSlash) {
  const struct {
    const char* text;
    std::int32_t a, b, c;
  } CASES[] = {
      {"1 2 3", 1, 2, 3},
      {"1,2,3", 1, 2, 3},
      {"1 , 2 ,3", 1, 2, 3},
      {"1\t2\t\t3", 1, 2, 3},
      {"1\n2\n\n3", 1, 2, 3},
      {"1,\n2,\n3", 1, 2, 3},
      {"1\n,2\n,3", 1, 2, 3},
      // Two commas with nothing between them give a null value.
      {"1,,3", 1, 9, 3},
      {"1, ,3", 1, 9, 3},
      {",2,3", 9, 2, 3},
      {"1,\n,3", 1, 9, 3},
      {"1,2,,", 1, 2, 9},
      // r*c is r copies of c; r* is r null values.
      {"3*4", 4, 4, 4},
      {"2*4 5", 4, 4, 5},
      {"1*4,2*5", 4, 5, 5},
      {"2* 5", 9, 9, 5},
      {"2*,5", 9, 9, 5},
      {"1 2*", 1, 9, 9},
      // A slash ends the statement; the items not read keep their values.
      {"1 / 2 3", 1, 9, 9},
      {"1/2", 1, 9, 9},
      {"1,/", 1, 9, 9},
      {"/", 9, 9, 9},
      {"1 2\n/", 1, 2, 9},
      {"-1 +2 -0", -1, 2, 0},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput(std::string(c.text) + "\n");
    std::int32_t a = 9, b = 9, v = 9;
    EXPECT_EQ(ListRead(unit, a, b, v), OK) << Visible(c.text);
    EXPECT_EQ(a, c.a) << Visible(c.text);
    EXPECT_EQ(b, c.b) << Visible(c.text);
    EXPECT_EQ(v, c.c) << Visible(c.text);
  }
}

TEST_F(ListInput, RecordsOfAStatement) {
  // The rest of the last record is skipped; a slash skips the rest of its record as well.
  Unit& unit = OpenInput("1 2 3\n4 / 5\n6\n2*7 8\n9\n");
  std::int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(ListRead(unit, a, b), OK);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(ListRead(unit, a, b), OK);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(ListRead(unit, a), OK);
  EXPECT_EQ(a, 6);
  // A repeat that is not used up does not reach into the next statement.
  EXPECT_EQ(ListRead(unit, a), OK);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(ListRead(unit, a, b, c), IoStatus::End);
  EXPECT_EQ(a, 9);
}

TEST_F(ListInput, RealLogicalAndCharacterValues) {
  Unit& unit = OpenInput(
      "5 1.5E2 -.25 1.5+2 2*0.05\n"
      "T .F. .true. f\n"
      "'it''s' 'ab' 'abcdef'\n"
      "'abc\n"
      "def' 5\n"
      "2*'xy', ''\n");
  float r[6] = {};
  EXPECT_EQ(ListRead(unit, r[0], r[1], r[2], r[3], r[4], r[5]), OK);
  EXPECT_EQ(r[0], 5.0f);
  EXPECT_EQ(r[1], 150.0f);
  EXPECT_EQ(r[2], -0.25f);
  EXPECT_EQ(r[3], 150.0f);
  EXPECT_EQ(r[4], 0.05f);
  EXPECT_EQ(r[5], 0.05f);

  bool t1 = false, f1 = true, t2 = false, f2 = true;
  EXPECT_EQ(ListRead(unit, t1, f1, t2, f2), OK);
  EXPECT_TRUE(t1);
  EXPECT_FALSE(f1);
  EXPECT_TRUE(t2);
  EXPECT_FALSE(f2);

  char six[6], two[2], three[3];
  EXPECT_EQ(ListRead(unit, six, two, three), OK);
  EXPECT_EQ(std::string(six, 6), "it's  ");
  EXPECT_EQ(std::string(two, 2), "ab");
  EXPECT_EQ(std::string(three, 3), "abc");

  // A character value may continue onto the next line; the line end is not part of it.
  char joined[8];
  std::int32_t after = 0;
  EXPECT_EQ(ListRead(unit, joined, after), OK);
  EXPECT_EQ(std::string(joined, 8), "abcdef  ");
  EXPECT_EQ(after, 5);

  char x1[3], x2[3], empty[2] = {'#', '#'};
  EXPECT_EQ(ListRead(unit, x1, x2, empty), OK);
  EXPECT_EQ(std::string(x1, 3), "xy ");
  EXPECT_EQ(std::string(x2, 3), "xy ");
  EXPECT_EQ(std::string(empty, 2), "  ");
}

// A failed value leaves the position just after it; the next statement reads on from there.
TEST_F(ListInput, BadValues) {
  const struct {
    const char* text;
    char kind;  // i integer, f real, c character, l logical
    const char* rest;  // what the next list-directed read of a character value finds
  } CASES[] = {
      {"3.0 'next'", 'i', "next"},
      {"1E2 'next'", 'i', "next"},
      {"99999999999 'next'", 'i', "next"},
      {"1.5.2 'next'", 'f', "next"},
      {"- 'next'", 'f', "next"},
      {"1E40 'next'", 'f', "next"},
      {"0*5 'next'", 'i', "next"},
      {"2*3*4 'next'", 'i', "next"},
      {"abc 'next'", 'c', "next"},
      {"'abc' 'next'", 'i', "next"},
      {"'abc'x 'next'", 'c', "next"},
      {"X 'next'", 'l', "next"},
  };
  for (const auto& c : CASES) {
    Unit& unit = OpenInput(std::string(c.text) + "\n'other'\n");
    Statement st = BeginListRead(unit, Guard::Status);
    std::int32_t n = -5;
    float x = -5.0f;
    char text[4] = {'#', '#', '#', '#'};
    bool flag = true;
    if (c.kind == 'i') Read(st, n);
    if (c.kind == 'f') Read(st, x);
    if (c.kind == 'c') Read(st, text);
    if (c.kind == 'l') Read(st, flag);
    EXPECT_EQ(EndStatement(st), ERR) << c.text;
    EXPECT_EQ(n, -5) << c.text;
    EXPECT_EQ(x, -5.0f) << c.text;
    char rest[5];
    EXPECT_EQ(ListRead(unit, rest), OK) << c.text;
    EXPECT_EQ(std::string(rest, 5), "next ") << c.text;
  }
}

TEST_F(ListInput, EndOfFile) {
  {
    Unit& unit = OpenInput("1\n\n  \n");
    std::int32_t a = 0, b = -1;
    EXPECT_EQ(ListRead(unit, a, b), IoStatus::End);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_TRUE(unit.atEof);
    EXPECT_EQ(ListRead(unit, a), ERR);
  }
  {
    Unit& unit = OpenInput("'abc\n");
    char text[4];
    EXPECT_EQ(ListRead(unit, text), IoStatus::End);
  }
  {
    Unit& unit = OpenInput("");
    std::int32_t a = 0;
    EXPECT_EQ(ListRead(unit, a), IoStatus::End);
  }
  {
    // A value on a last line without a line end.
    Unit& unit = OpenInput("1\n2");
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(ListRead(unit, a, b), OK);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(ListRead(unit, a), IoStatus::End);
  }
  std::string path = FreshPath("short");
  WriteBytes(path, "1 2\n");
  EXPECT_EXIT(
      {
        Unit& unit = LookUpUnit(IN_UNIT);
        char error[200] = {};
        if (!OpenUnit(unit, path.c_str(), true, OpenStatus::Old, error, sizeof error)) std::exit(7);
        float values[3];
        Statement st = BeginListRead(unit, Guard::Fatal);
        Read(st, values, 3);
        EndStatement(st);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "short[0-9]+\\.txt.*READ.*end of file");
}

}  // namespace
