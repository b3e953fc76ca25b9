// The conversion of a numeric field to a real: the short fields most records hold take a way of their
// own, which must give the very float the general conversion gives (the correctly rounded one).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "number.h"

namespace {

float Converted(const std::string& field, int impliedFraction) {
  NumberText text;
  for (char c : field) text.Feed(c, false);
  float value = 0.0f;
  const char* why = "";
  EXPECT_TRUE(ConvertReal(text, impliedFraction, 0, &value, &why)) << field << ": " << why;
  return value;
}

TEST(Conversion, ShortFieldsGiveTheCorrectlyRoundedFloat) {
  std::mt19937_64 random(20261225);
  std::uniform_int_distribution<int> digitsOf(1, 9), exponentOf(-14, 14), fractionOf(0, 9), sign(0, 1);
  for (int n = 0; n < 300000; ++n) {
    const int count = digitsOf(random);
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    const bool negative = sign(random) == 1;
    std::string field = negative ? "-" : "";
    std::string exact;  // the same value for strtof
    int implied = 0;
    switch (n % 3) {
      case 0: {  // a point somewhere in the digits
        const int at = static_cast<int>(random() % (digits.size() + 1));
        field += digits.substr(0, at) + "." + digits.substr(at);
        exact = field;
        break;
      }
      case 1: {  // an exponent
        const int e = exponentOf(random);
        field += digits + "E" + std::to_string(e);
        exact = field;
        break;
      }
      default: {  // no point: the descriptor's d digits form the fraction
        implied = fractionOf(random);
        field += digits;
        exact = field + "e-" + std::to_string(implied);
      }
    }
    const float expected = std::strtof(exact.c_str(), nullptr);
    const float got = Converted(field, implied);
    ASSERT_EQ(std::signbit(got), std::signbit(expected)) << field;
    ASSERT_EQ(got, expected) << field << " (implied fraction " << implied << ")";
  }
}

TEST(Conversion, EdgesOfTheShortWay) {
  // Seven digits and powers of ten up to 10^10 take the short way, eight digits or 10^11 the general
  // one; both give the correctly rounded float.
  const struct {
    const char* field;
    int implied;
    const char* exact;
  } CASES[] = {{"9999999", 0, "9999999"},         {"99999999", 0, "99999999"},   {"16777217", 0, "16777217"},
               {"1234567E10", 0, "1234567e10"},   {"1234567E11", 0, "1234567e11"}, {".0000000001", 0, "1e-10"},
               {"1E-17", 0, "1e-17"},             {"0.1", 0, "0.1"},              {"3", 9, "3e-9"},
               {"-0.000001", 0, "-1e-6"},         {"0.33554431", 0, "0.33554431"}, {"-.0", 0, "-0.0"}};
  for (const auto& c : CASES) {
    const float expected = std::strtof(c.exact, nullptr);
    const float got = Converted(c.field, c.implied);
    EXPECT_EQ(got, expected) << c.field;
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << c.field;
  }
}


// The plain fields of a record are read in one pass; every field that way takes must get the very
// float of the general conversion, and the fields it does not take must be left to it.
// A field's characters through the general conversion as the F editor feeds them, blanks ignored.
float ConvertedIgnoringBlanks(const std::string& field, int impliedFraction, int scale = 0) {
  NumberText text;
  for (char c : field) {
    if (c != ' ' && c != '\t') text.Feed(c, false);
  }
  float value = 0.0f;
  const char* why = "";
  EXPECT_TRUE(ConvertReal(text, impliedFraction, scale, &value, &why)) << field << ": " << why;
  return value;
}

// The plain way's value, or false when it leaves the field to the general one; a taken field must
// give the general value, sign of zero included.
bool PlainMatchesGeneral(const std::string& field, int implied, int scale) {
  float plain = 1.0f;
  if (!ConvertPlainReal(field.data(), static_cast<int>(field.size()), implied, scale, &plain)) return false;
  const float general = ConvertedIgnoringBlanks(field, implied, scale);
  EXPECT_EQ(plain, general) << "'" << field << "' implied " << implied << " scale " << scale;
  EXPECT_EQ(std::signbit(plain), std::signbit(general)) << "'" << field << "'";
  return true;
}

TEST(Conversion, PlainFieldsGiveTheGeneralValue) {
  const struct {
    const char* field;
    int implied;
    int scale;
    bool plain;
  } CASES[] = {
      // Short fields, the common ones.
      {"  0.012345", 6, 0, true}, {" -0.001234", 6, 0, true}, {"   12.", 0, 0, true}, {"12", 6, 0, true},
      {"+1234567", 3, 0, true}, {"-0.000", 2, 0, true}, {"0.0000000001", 0, 0, true}, {"\t1.5\t", 0, 0, true},
      {"0000000000.5", 0, 0, true}, {"12", 11, 0, true}, {"0.00000000001", 0, 0, true},
      // Longer mantissas and exponents, as E16.8 and F10.5 fields hold them.
      {"  2.94300003E+02", 8, 0, true}, {" -1.00000000E-05", 8, 0, true}, {"-294.30000", 5, 0, true},
      {"12345678", 0, 0, true}, {"1.5E3", 0, 0, true}, {"1.5e3", 0, 0, true}, {"1.5D3", 0, 0, true},
      {"1.5d-3", 0, 0, true}, {"1.5-3", 0, 0, true}, {"1.5+3", 0, 0, true}, {"15E+0", 3, 0, true},
      {".5E1", 0, 0, true}, {"5.E1", 0, 0, true}, {"0.0E+00", 8, 0, true}, {"-0.0E+00", 8, 0, true},
      {"1234567890123456789", 0, 0, true}, {"9999999999999999999", 0, 0, true},
      {"0.000000001234567890123456789", 0, 0, true}, {"123456789012345678.9", 0, 0, true},
      {"3402823466385288598E20", 0, 0, true}, {"1E27", 0, 0, true}, {"1E-27", 0, 0, true},
      // The scale factor, without an exponent only.
      {"150", 0, 2, true}, {"15", 0, -1, true}, {"1.5E2", 0, 2, true}, {"12345678", 3, 5, true},
      // Left to the general way: twenty significant digits, powers beyond 10^27, the floats'
      // largest float, midpoints of two floats, and every field that is not plain.
      {"12345678901234567890", 0, 0, false}, {"18446744073709551616", 0, 0, false},
      {"00018446744073709551616E-5", 0, 0, false}, {"000184467440737095516.1", 0, 0, true}, {"1E28", 0, 0, false}, {"1E-28", 0, 0, false},
      {"3.4028234E38", 0, 0, false}, {"1.1754944E-38", 0, 0, false}, {"3402823669209384634E20", 0, 0, false},
      {"16777217", 0, 0, false}, {"8388608.5", 0, 0, false}, {"1", 30, 0, false}, {"1", 0, -30, false},
      {"1 2.5", 0, 0, false}, {"- 12.5", 0, 0, false}, {"1.2.3", 0, 0, false}, {".", 0, 0, false},
      {"-", 0, 0, false}, {"    ", 0, 0, false}, {"", 0, 0, false}, {"1.5x", 0, 0, false},
      {"1.5E", 0, 0, false}, {"1.5E+", 0, 0, false}, {"1.5-", 0, 0, false}, {"E5", 0, 0, false},
      {"-E5", 0, 0, false}, {".E5", 0, 0, false}, {"1.5E 3", 0, 0, false}, {"1.5E3.", 0, 0, false},
      {"1.5E3-", 0, 0, false}, {"1.5EE3", 0, 0, false}, {"1.5E+-3", 0, 0, false}, {"+-1", 0, 0, false},
      {"1,5", 0, 0, false}, {"1.5\r", 0, 0, false}};
  for (const auto& c : CASES) {
    float plain = 1.0f;
    const std::string field = c.field;
    EXPECT_EQ(ConvertPlainReal(field.data(), static_cast<int>(field.size()), c.implied, c.scale, &plain), c.plain)
        << "'" << field << "'";
    if (c.plain) PlainMatchesGeneral(field, c.implied, c.scale);
  }
}

// Random fields of every shape the plain way reads, and of many it does not: each it takes gives the
// general value.
TEST(Conversion, RandomFieldsGiveTheGeneralValue) {
  std::mt19937_64 random(1225);
  const std::string alphabet = "0123456789012345678901234567890123456789.  -+";
  int taken = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string field;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) field += alphabet[random() % alphabet.size()];
    if (PlainMatchesGeneral(field, static_cast<int>(random() % 12), 0)) ++taken;
  }
  EXPECT_GT(taken, 10000);
  // Mantissas of 1 to 21 digits with a point, an exponent of any form, an implied fraction and a
  // scale factor: values across the whole range of the floats and beyond it.
  taken = 0;
  const char* const LETTERS[] = {"E", "e", "D", "E+", "E-", "+", "-", "D-", "e+"};
  for (int n = 0; n < 400000; ++n) {
    std::string field(random() % 3, ' ');
    if (random() % 2) field += random() % 2 ? "-" : "+";
    const int count = 1 + static_cast<int>(random() % 21);
    const int at = random() % 4 ? static_cast<int>(random() % (count + 1)) : -1;
    for (int i = 0; i < count; ++i) {
      if (i == at) field += '.';
      field += static_cast<char>('0' + (i == 0 && random() % 3 ? 1 + random() % 9 : random() % 10));
    }
    if (at == count) field += '.';
    if (random() % 3) {
      field += LETTERS[random() % std::size(LETTERS)];
      field += std::to_string(random() % 50);
    }
    field += std::string(random() % 3, ' ');
    const int implied = static_cast<int>(random() % 12);
    const int scale = random() % 4 ? 0 : static_cast<int>(random() % 21) - 10;
    if (PlainMatchesGeneral(field, implied, scale)) ++taken;
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, 250000);
}

// The decimals nearest the midpoints of two floats, where a rounding in a wider format could land on
// the midpoint itself: 16 significant digits (a double holds the mantissa) and 19 (the extended
// format does), cut just below and just above the midpoint, and the midpoint itself where it has few
// enough digits. Every one the plain way takes is the correctly rounded float.
TEST(Conversion, FieldsNearAMidpointOfTwoFloats) {
  std::mt19937_64 random(20270104);
  int taken = 0;
  for (int n = 0; n < 100000; ++n) {
    std::uint32_t bits;
    do {
      bits = static_cast<std::uint32_t>(random()) & 0x7fffffffu;
    } while (bits < 0x00800000u || bits >= 0x7f7fffffu);  // a normal float below the largest
    if (n % 4 == 0) bits = 0x4b800000u + static_cast<std::uint32_t>(random() % 64);  // near 2^24
    float f;
    std::memcpy(&f, &bits, sizeof f);
    const double midpoint = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f))) / 2;
    for (int digits : {9, 16, 17, 19}) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*e", digits + 8, midpoint);  // enough digits to cut from
      const std::string exact = text;
      const std::size_t e = exact.find('e');
      const std::string mantissa = exact.substr(0, 1) + exact.substr(2, static_cast<std::size_t>(digits - 1));
      const int exponent = std::atoi(exact.c_str() + e + 1) - (digits - 1);
      std::uint64_t below = std::stoull(mantissa);
      for (std::uint64_t m : {below, below + 1}) {
        const std::string field = std::to_string(m) + "E" + std::to_string(exponent);
        float plain;
        if (!ConvertPlainReal(field.data(), static_cast<int>(field.size()), 0, 0, &plain)) continue;
        ++taken;
        const float expected = std::strtof(field.c_str(), nullptr);
        ASSERT_EQ(plain, expected) << field;
        ASSERT_EQ(plain, ConvertedIgnoringBlanks(field, 0)) << field;
      }
    }
  }
  EXPECT_GT(taken, 200000);
}

}  // namespace
