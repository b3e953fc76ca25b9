#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "records_test_util.h"

namespace {

using namespace records_test;

class Output : public RecordsTest {};

TEST_F(Output, FixedPointEditing) {
  const struct {
    float value;
    const char* fmt;
    const char* text;
  } CASES[] = {
      {0.0f, "(F10.5,'|')", "    .00000|"},
      {0.5f, "(F10.5,'|')", "    .50000|"},
      {1.0f, "(F10.5,'|')", "   1.00000|"},
      {-1.25f, "(F10.5,'|')", "  -1.25000|"},
      {1234.5678f, "(F10.5,'|')", "1234.56800|"},
      {0.123456789f, "(F10.5,'|')", "    .12346|"},
      {0.000004f, "(F10.5,'|')", "    .00000|"},
      {12345.678f, "(F15.5,'|')", "    12345.68000|"},
      {0.03f, "(F10.3,'|')", "      .030|"},
      {143.0f, "(F10.3,'|')", "   143.000|"},
      {33.333332f, "(F10.2,'|')", "     33.33|"},
      {0.05f, "(F5.3,'|')", " .050|"},
      {10.0f, "(F5.3,'|')", "*****|"},
      {0.05f, "(F4.2,'|')", " .05|"},
      {0.025f, "(F4.2,'|')", " .03|"},
      {2.675f, "(F5.2,'|')", " 2.67|"},
      {0.02f, "(F6.4,'|')", " .0200|"},
      {0.99999f, "(F6.4,'|')", "1.0000|"},
      {9.99996f, "(F8.4,'|')", " 10.0000|"},
      {123.456f, "(F6.3,'|')", "******|"},
      {99.9996f, "(F6.3,'|')", "******|"},
      {0.0006f, "(F6.3,'|')", "  .001|"},
      {-0.5f, "(F6.3,'|')", " -.500|"},
      {-0.0004f, "(F6.3,'|')", " -.000|"},
      {-0.00004f, "(F6.3,'|')", "  .000|"},
      // A zero has no sign, negative zero included.
      {-0.0f, "(F6.3,'|')", "  .000|"},
      {-0.0f, "(F3.0,'|')", "  .|"},
      // Half up on exact decimal values, not to even.
      {0.125f, "(F4.2,'|')", " .13|"},
      {2.5f, "(F3.0,'|')", " 3.|"},
      {0.5f, "(F3.0,'|')", " 1.|"},
      // At most seven significant digits; the positions beyond them are zeros.
      {16777216.0f, "(F12.1,'|')", "  16777220.0|"},
      {1234567.875f, "(F12.2,'|')", "  1234568.00|"},
      {0.1f, "(F12.10,'|')", " .1000000000|"},
      {1.0e10f, "(F15.1,'|')", "  10000000000.0|"},
      // The rounding carry lengthens the number by one digit, which may overflow the field.
      {-9.9996f, "(F6.3,'|')", "******|"},
      {-9.9996f, "(F7.3,'|')", "-10.000|"},
      {-0.5f, "(F3.1,'|')", "-.5|"},
      {-0.5f, "(F2.1,'|')", "**|"},
      {std::numeric_limits<float>::infinity(), "(F6.1,'|')", "******|"},
  };
  for (const auto& c : CASES) EXPECT_EQ(WriteToString(c.fmt, c.value), c.text) << c.fmt << " " << c.value;
}

// The digits behind every F field come from integer arithmetic on the float's exact value for the
// magnitudes a report holds; they must be the C library's correctly rounded expansion. In [512, 1024)
// every float with an odd significand lies exactly halfway between two 16-digit decimals.
TEST(Expansion, TheDigitsOfTheCLibrary) {
  auto check = [](float magnitude) {
    char fast[16], library[16];
    int fastExponent = 0, libraryExponent = 0;
    ExpandSignificant(magnitude, fast, fastExponent);
    ExpandSignificantThroughLibrary(magnitude, library, libraryExponent);
    const bool same = std::memcmp(fast, library, 16) == 0 && fastExponent == libraryExponent;
    EXPECT_TRUE(same) << std::hexfloat << magnitude << ": " << std::string(fast, 16) << "e" << fastExponent
                      << " against " << std::string(library, 16) << "e" << libraryExponent;
    return same;
  };
  auto bitsOf = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  auto floatOf = [](std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  };
  int failures = 0;
  // A stride through the binade of ties.
  for (std::uint32_t b = bitsOf(512.0f); b < bitsOf(1024.0f) && failures < 10; b += 7) failures += !check(floatOf(b));
  // Around every power of ten the exponent changes; and the edges of the integer range, the smallest
  // normal floats and the subnormals, which go through the library.
  for (int p = -45; p <= 38 && failures < 10; ++p) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", p);
    const float power = std::strtof(text, nullptr);
    if (power == 0.0f || !std::isfinite(power)) continue;
    for (int d = -300; d <= 300; ++d) {
      const std::uint32_t b = bitsOf(power) + static_cast<std::uint32_t>(d);
      if (floatOf(b) > 0.0f && std::isfinite(floatOf(b))) failures += !check(floatOf(b));
    }
  }
  for (float f : {std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::max(), 1.0f, 0.1f, 600.0f, 1.0e-16f, 9.999999e15f})
    failures += !check(f);
  // Every binade, sampled.
  std::uint64_t state = 20261225;
  for (int n = 0; n < 1000000 && failures < 10; ++n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint32_t b = static_cast<std::uint32_t>(state >> 33) % 0x7f800000u;
    if (b != 0) failures += !check(floatOf(b));
  }
}

// Whether FormatFixed writes value in Fw.d as the digits give it one by one; a failure shows both.
bool FixedAsDigitByDigit(float value, int w, int d) {
  char fast[256], digits[256];
  FormatFixed(value, w, d, fast);
  FormatFixedByDigits(value, w, d, digits);
  const bool same = std::memcmp(fast, digits, static_cast<std::size_t>(w)) == 0;
  EXPECT_TRUE(same) << std::hexfloat << value << " F" << std::dec << w << "." << d << ": '"
                    << std::string(fast, static_cast<std::size_t>(w)) << "' against '"
                    << std::string(digits, static_cast<std::size_t>(w)) << "'";
  return same;
}

// F fields are written from one integer count of 10^-d where it fits; the text must be the one the
// digits give one by one, for every width, every number of decimals and every magnitude.
TEST(Expansion, FixedFieldsInOnePieceAsDigitByDigit) {
  std::uint64_t state = 1225;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 33);
  };
  int failures = 0;
  for (int n = 0; n < 400000 && failures < 10; ++n) {
    float value;
    if (n % 2 == 0) {
      const std::uint32_t bits = next() % 0xff800000u;  // every finite float of either sign
      std::memcpy(&value, &bits, sizeof value);
    } else {
      // Magnitudes a report holds, with the halfway and all-nines cases around each rounding place.
      const double scale = std::pow(10.0, static_cast<int>(next() % 14) - 6);
      const double choices[] = {0.5, 0.95, 0.9999995, 0.99999995, 0.12345675, 1.0, 0.4999999};
      value = static_cast<float>(choices[next() % 7] * scale * (next() % 2 ? 1 : -1));
      if (n % 6 == 1) value = static_cast<float>(static_cast<double>(next() % 100000) * scale);
    }
    const int d = static_cast<int>(next() % 14), w = d + 1 + static_cast<int>(next() % 16);
    failures += !FixedAsDigitByDigit(value, w, d);
  }
}

// Many decimals and a value whose digits start after the point: more than 18 decimals to show, but
// few before the point, so that before + d alone looks small.
TEST(Expansion, FixedFieldsWithManyDecimalsAsDigitByDigit) {
  int failures = 0;
  for (int d = 17; d <= 70 && failures < 10; ++d) {
    for (int p = -45; p <= 38; ++p) {
      for (float m : {1.0f, 1.5f, 9.999999f, 3.1415927f}) {
        const float value = m * std::pow(10.0f, static_cast<float>(p));
        if (!std::isfinite(value)) continue;
        for (int w : {d + 1, d + 2, d + 12, d + 45}) {
          failures += !FixedAsDigitByDigit(value, w, d);
          failures += !FixedAsDigitByDigit(-value, w, d);
        }
      }
    }
  }
}

// The rounding place of an F field against the values around its halfway points: binary fractions
// that are exact decimal halves, and the floats next to N + 1/2 units of the last decimal, whose
// expansions read ...4999... or ...5000... at the rounding place.
TEST(Expansion, FixedFieldsAtTheirHalfwayPoints) {
  int failures = 0;
  auto check = [&](float value, int w, int d) { failures += !FixedAsDigitByDigit(value, w, d); };
  for (int j = 1; j <= 24 && failures < 10; ++j) {
    for (int k = 1; k < 64; k += 2) {
      const float tie = std::ldexp(static_cast<float>(k), -j);  // k / 2^j, a decimal ending in 5
      for (int d = 0; d <= 12; ++d) check(tie, 20, d);
    }
  }
  std::uint64_t state = 2512;
  for (int n = 0; n < 200000 && failures < 10; ++n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int d = static_cast<int>((state >> 33) % 9);
    const double unit = std::pow(10.0, -d);
    const double N = static_cast<double>((state >> 40) % 9999999);
    const float near = static_cast<float>((N + 0.5) * unit);
    std::uint32_t b;
    std::memcpy(&b, &near, sizeof b);
    for (int step = -3; step <= 3; ++step) {
      const std::uint32_t c = b + static_cast<std::uint32_t>(step);
      float value;
      std::memcpy(&value, &c, sizeof value);
      if (std::isfinite(value) && value > 0.0f) check(n % 2 ? -value : value, 18, d);
    }
  }
}

TEST_F(Output, IntegerAndCharacterEditing) {
  const struct {
    std::int32_t value;
    const char* fmt;
    const char* text;
  } INTEGERS[] = {
      {143, "(I5,'|')", "  143|"},
      {-12, "(I5,'|')", "  -12|"},
      {12, "(I1,'|')", "*|"},
      {0, "(I1,'|')", "0|"},
      {9, "(I1,'|')", "9|"},
      {-1, "(I1,'|')", "*|"},
      {-1, "(I2,'|')", "-1|"},
      {std::numeric_limits<std::int32_t>::min(), "(I11,'|')", "-2147483648|"},
      {std::numeric_limits<std::int32_t>::max(), "(I9,'|')", "*********|"},
  };
  for (const auto& c : INTEGERS) EXPECT_EQ(WriteToString(c.fmt, c.value), c.text) << c.fmt << " " << c.value;

  const struct {
    const char* value;
    const char* fmt;
    const char* text;
  } CHARACTERS[] = {
      {"ABC", "(A5,'|')", "  ABC|"},
      {"ABC", "(A2,'|')", "AB|"},
      {"ABC", "(A3,'|')", "ABC|"},
      {"ABC", "(A,'|')", "ABC|"},
      {"AB  ", "(A6,'|')", "  AB  |"},
      {"AB  ", "(A,'|')", "AB  |"},
  };
  for (const auto& c : CHARACTERS) {
    EXPECT_EQ(WriteToString(c.fmt, std::string_view(c.value)), c.text) << c.fmt << " " << c.value;
  }
}

// Format control: literals and positions, the end of the item list, slashes and reversion.
TEST_F(Output, RecordsOfAStatement) {
  // A format with an inner group reverts to it with its repeat count; one without starts again.
  EXPECT_EQ(WriteToFile("(I3,2(I2))", 1, 2, 3, 4, 5, 6, 7), "  1 2 3\r\n 4 5\r\n 6 7\r\n");
  EXPECT_EQ(WriteToFile("(I2,I3)", 1, 2, 3), " 1  2\r\n 3\r\n");
  EXPECT_EQ(WriteToFile("(4(F9.3,F9.6))", 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f),
            "    1.000 2.000000    3.000 4.000000    5.000 6.000000    7.000 8.000000\r\n"
            "    9.000\r\n");
  // After the last item, literals up to the next data descriptor are written.
  EXPECT_EQ(WriteToFile("(I3,' end')", 7), "  7 end\r\n");
  EXPECT_EQ(WriteToFile("(I3,' a',I3,' b')", 7), "  7 a\r\n");
  EXPECT_EQ(WriteToFile("('x',1X,I3,'y')"), "x\r\n");
  EXPECT_EQ(WriteToFile("(I3,:,' never')", 7), "  7\r\n");
  // A trailing slash leaves an empty record after the text.
  EXPECT_EQ(WriteToFile("('abc'/)"), "abc\r\n\r\n");
  EXPECT_EQ(WriteToFile("('a'//'b')"), "a\r\n\r\nb\r\n");
  EXPECT_EQ(WriteToFile("(I2/)", 5), " 5\r\n\r\n");
  // Items may be given in pieces: the records are those of one list.
  std::string pieces = FileOutput([](Unit& unit) {
    Fmt f("(3I2)");
    Statement st = BeginWrite(unit, f);
    Write(st, 1);
    Write(st, 2);
    Write(st, 3);
    Write(st, 4);
    EXPECT_EQ(EndStatement(st), IoStatus::Ok);
  });
  EXPECT_EQ(pieces, " 1 2 3\r\n 4\r\n");
}

TEST_F(Output, StringsInTheFormat) {
  EXPECT_EQ(WriteToString("('it''s',1X,5Ha'B c,'|')"), "it's a'B c|");
  EXPECT_EQ(WriteToString("('''',A,'''')", std::string_view("q")), "'q'");
}

TEST_F(Output, PlacementWithinARecord) {
  const std::string A(20, 'A');
  const std::string B(20, 'B');
  // The second text replaces the first in columns 21 to 40; the record is 40 long.
  EXPECT_EQ(WriteToFile("(T21,A,T21,A)", std::string_view(A), std::string_view(B)), std::string(20, ' ') + B + "\r\n");
  EXPECT_EQ(WriteToFile("(T5,'x',T2,'y')"), " y  x\r\n");
  EXPECT_EQ(WriteToFile("('abcdef',TL4,'XY')"), "abXYef\r\n");
  EXPECT_EQ(WriteToFile("('ab',3X,'c',TR1,'d')"), "ab   c d\r\n");
  // Moving the position does not lengthen the record.
  EXPECT_EQ(WriteToFile("('abc',T10)"), "abc\r\n");
  EXPECT_EQ(WriteToFile("('abc',5X)"), "abc\r\n");
  EXPECT_EQ(WriteToFile("('abcdef',T3)"), "abcdef\r\n");
  // A field of asterisks leaves its neighbours alone.
  EXPECT_EQ(WriteToFile("(F6.2,F5.3,F6.2)", 1.0f, 10.0f, 2.0f), "  1.00*****  2.00\r\n");
}

TEST_F(Output, InternalRecord) {
  char variable[8];
  std::memset(variable, 'z', sizeof variable);
  Unit unit;
  MakeInternalUnit(unit, variable, sizeof variable);
  Fmt f("(A2,I2)");
  Statement st = BeginWrite(unit, f);
  Write(st, std::string_view("ab"));
  Write(st, 5);
  EXPECT_EQ(EndStatement(st), IoStatus::Ok);
  EXPECT_EQ(std::string(variable, sizeof variable), "ab 5    ");

  // The variable is the whole record each time; nothing of the previous statement remains.
  char suffix[4];
  MakeInternalUnit(unit, suffix, sizeof suffix);
  Fmt g("(I4.4)");
  Statement two = BeginWrite(unit, g);
  Write(two, 50);
  EndStatement(two);
  EXPECT_EQ(std::string(suffix, 4), "0050");
}

TEST_F(Output, InternalWriteBeyondTheVariableStopsTheRun) {
  EXPECT_EXIT(
      {
        char variable[4];
        Unit unit;
        MakeInternalUnit(unit, variable, sizeof variable);
        Fmt f("(A5)");
        Statement st = BeginWrite(unit, f);
        Write(st, std::string_view("abcde"));
        EndStatement(st);
      },
      testing::ExitedWithCode(1), "WRITE.*internal");
  EXPECT_EXIT(
      {
        char variable[4];
        Unit unit;
        MakeInternalUnit(unit, variable, sizeof variable);
        Fmt f("('a'/'b')");
        WriteLine(unit, f);
      },
      testing::ExitedWithCode(1), "WRITE");
}

TEST_F(Output, ReversionWithoutDataDescriptorStopsTheRun) {
  std::string path = FreshPath("loop");
  EXPECT_EXIT(
      {
        FileOutput(path, [](Unit& unit) {
          Fmt f("(I2,('x'))");
          Statement st = BeginWrite(unit, f);
          Write(st, 1);
          Write(st, 2);
          EndStatement(st);
        });
      },
      testing::ExitedWithCode(1), "WRITE.*data descriptor");
}

TEST_F(Output, FileRecords) {
  // Column 1 is an ordinary character on a file; an empty record is CR LF alone.
  EXPECT_EQ(WriteToFile("('1page'/'0two'/'+three'/)"), "1page\r\n0two\r\n+three\r\n\r\n");

  // An existing file is replaced by what is written, also by shorter text.
  std::string path = FreshPath("old");
  WriteBytes(path, "a much longer existing content\r\nand a second line\r\n");
  std::string bytes = FileOutput(path, [](Unit& unit) { WriteLine(unit, Fmt("('x')")); });
  EXPECT_EQ(bytes, "x\r\n");

  // Many records reach the file in order, across the unit's buffer.
  std::string many = FileOutput([](Unit& unit) {
    Fmt f("(I6,100X,'|')");
    for (int i = 1; i <= 2000; ++i) {
      Statement st = BeginWrite(unit, f);
      Write(st, i);
      EndStatement(st);
    }
  });
  ASSERT_EQ(many.size(), 2000u * 109);
  EXPECT_EQ(many.substr(0, 109), "     1" + std::string(100, ' ') + "|\r\n");
  EXPECT_EQ(many.substr(1999u * 109), "  2000" + std::string(100, ' ') + "|\r\n");
}

// Writes each text as one record under (A) to a unit connected to the name "CON" and closes it;
// the bytes that reach standard output.
std::string DeviceBytes(std::initializer_list<const char*> records) {
  return CaptureStdout([&] {
    Unit& unit = LookUpUnit(DEV_UNIT);
    char error[200] = {};
    EXPECT_TRUE(OpenUnit(unit, "CON", false, OpenStatus::Unknown, error, sizeof error)) << error;
    Fmt f("(A)");
    for (const char* text : records) {
      Statement st = BeginWrite(unit, f);
      Write(st, std::string_view(text));
      EndStatement(st);
    }
    EXPECT_TRUE(CloseUnit(unit, error, sizeof error)) << error;
  });
}

TEST_F(Output, DeviceCarriageControl) {
  const struct {
    std::initializer_list<const char*> records;
    const char* bytes;
  } CASES[] = {
      // The first record of the unit.
      {{" text"}, "text\r\n"},
      {{"+text"}, "\rtext\r\n"},
      {{"0text"}, "\r\ntext\r\n"},
      {{"1text"}, "\r\n\f\b \rtext\r\n"},
      {{"xtext"}, "text\r\n"},
      {{""}, "\r\n"},
      // While the line is open.
      {{" a", " b"}, "a\r\nb\r\n"},
      {{" a", "+b"}, "a\rb\r\n"},
      {{" a", "0b"}, "a\r\n\r\nb\r\n"},
      {{" a", "1b"}, "a\r\n\f\b \rb\r\n"},
      {{" a", "xb"}, "a\r\nb\r\n"},
      {{" a", ""}, "a\r\n\r\n"},
      // A progress line rewritten in place.
      {{"+one", "+two", "+three"}, "\rone\rtwo\rthree\r\n"},
  };
  for (const auto& c : CASES) {
    std::string first = *c.records.begin();
    EXPECT_EQ(Visible(DeviceBytes(c.records)), Visible(c.bytes)) << "first record '" << first << "'";
  }
}

// The console writes to standard output with the same carriage control and keeps its own line.
TEST_F(Output, ConsoleUnit) {
  std::string bytes = CaptureStdout([] {
    Unit& console = LookUpUnit(CONSOLE_UNIT);
    ForgetConsoleLine();
    Fmt f("(A)");
    for (const char* text : {"+first", "+second", " third"}) {
      Statement st = BeginWrite(console, f);
      Write(st, std::string_view(text));
      EndStatement(st);
    }
    // A device unit on CON has a line of its own.
    Unit& unit = LookUpUnit(DEV_UNIT);
    char error[200] = {};
    EXPECT_TRUE(OpenUnit(unit, "con", false, OpenStatus::Unknown, error, sizeof error));
    WriteLine(unit, Fmt("(' report')"));
    CloseUnit(unit, nullptr, 0);
    CloseUnit(console, nullptr, 0);
    // Closing the console ends its line once; it stays usable.
    CloseUnit(console, nullptr, 0);
    WriteLine(console, Fmt("(' again')"));
    CloseUnit(console, nullptr, 0);
  });
  EXPECT_EQ(Visible(bytes), Visible("\rfirst\rsecond\r\nthird" "report\r\n" "\r\n" "again\r\n"));
}

// The NUL device takes records and sends nothing.
TEST_F(Output, NullDevice) {
  std::string bytes = CaptureStdout([] {
    Unit& unit = LookUpUnit(DEV_UNIT);
    char error[200] = {};
    EXPECT_TRUE(OpenUnit(unit, "NUL", false, OpenStatus::Unknown, error, sizeof error));
    WriteLine(unit, Fmt("('1page'/' line')"));
    EXPECT_TRUE(CloseUnit(unit, error, sizeof error));
  });
  EXPECT_EQ(bytes, "");
}

}  // namespace
