// The conversion of a numeric field to a real: the short fields most records hold take a way of their
// own, which must give the very float the general conversion gives (the correctly rounded one).

#include <cstdio>
#include <cstdlib>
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
float ConvertedIgnoringBlanks(const std::string& field, int impliedFraction) {
  std::string kept;
  for (char c : field) {
    if (c != ' ' && c != '\t') kept += c;
  }
  return Converted(kept, impliedFraction);
}

TEST(Conversion, PlainFieldsGiveTheGeneralValue) {
  const struct {
    const char* field;
    int implied;
    bool plain;
  } CASES[] = {{"  0.012345", 6, true},  {" -0.001234", 6, true},  {"   12.", 0, true},     {"12", 6, true},
               {"+1234567", 3, true},    {"-0.000", 2, true},      {"0.0000000001", 0, true}, {"\t1.5\t", 0, true},
               {"12345678", 0, false},   {"0.00000000001", 0, false}, {"12", 11, false},     {"1 2.5", 0, false},
               {"- 12.5", 0, false},     {"1.5E3", 0, false},      {"1.5-3", 0, false},     {"1.2.3", 0, false},
               {".", 0, false},          {"-", 0, false},          {"    ", 0, false},      {"", 0, false},
               {"1.5x", 0, false},       {"0000000000.5", 0, true}};
  for (const auto& c : CASES) {
    const std::string field = c.field;
    float plain = 1.0f;
    EXPECT_EQ(ConvertPlainReal(field.data(), static_cast<int>(field.size()), c.implied, &plain), c.plain) << field;
    if (!c.plain) continue;
    const float general = ConvertedIgnoringBlanks(field, c.implied);
    EXPECT_EQ(plain, general) << field;
    EXPECT_EQ(std::signbit(plain), std::signbit(general)) << field;
  }
  std::mt19937_64 random(1225);
  const std::string alphabet = "0123456789012345678901234567890123456789.  -+";
  int taken = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string field;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) field += alphabet[random() % alphabet.size()];
    const int implied = static_cast<int>(random() % 12);
    float plain = 0.0f;
    if (!ConvertPlainReal(field.data(), length, implied, &plain)) continue;
    ++taken;
    const float general = ConvertedIgnoringBlanks(field, implied);
    ASSERT_EQ(plain, general) << "'" << field << "' implied " << implied;
    ASSERT_EQ(std::signbit(plain), std::signbit(general)) << "'" << field << "'";
  }
  EXPECT_GT(taken, 10000);
}

}  // namespace
