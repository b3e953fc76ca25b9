#pragma once

#include <cstdint>

// Numeric input text, fed one significant character at a time (blanks already dealt with), and its
// correctly rounded conversion. Shared by the I, F, E, D, G edits and list-directed input.

constexpr int MAXSIGDIGITS = 200;  // enough for the exact rounding of any 32-bit float

struct NumberText {
  enum class State : std::uint8_t { Start, Sign, Mantissa, ExponentLetter, ExponentSign, ExponentDigits };
  State state = State::Start;
  bool negative = false;
  bool anyDigit = false;        // a digit of the mantissa
  bool point = false;
  bool exponent = false;        // an exponent was given (letter or sign)
  bool exponentNegative = false;
  bool exponentDigit = false;
  long long exponentValue = 0;
  char digits[MAXSIGDIGITS + 1];
  int count = 0;                // significant digits kept (leading zeros dropped)
  long long dropped = 0;        // significant digits beyond the kept ones
  bool sticky = false;          // a dropped digit was not zero
  long long afterPoint = 0;     // mantissa digits after the point, leading zeros included
  bool bad = false;
  char badChar = 0;

  // Takes one character. `integer` refuses a point and an exponent.
  void Feed(char c, bool integer);
};

// Value of a complete text as a 32-bit real: Ok, or false with a reason. `impliedFraction` is the
// number of digits that form the fraction when no point was given; `scale` is kP, applied when the
// text has no exponent.
bool ConvertReal(const NumberText& text, int impliedFraction, int scale, float* value, const char** why);

// The plain field most records hold, taken in one pass: blanks, an optional sign, digits with at
// most one point, at most 19 of them significant (with no point, the implied fraction's digits form
// the fraction), an optional exponent (E or D and an optional sign, or a sign alone, then digits),
// then blanks; blanks ignored, the scale factor kP applied when there is no exponent. False for any
// other field, and for a value that one rounding in a wider format does not settle (a midpoint of
// two floats, a power of ten beyond 10^27, a magnitude outside the normal floats): NumberText and
// ConvertReal then take it. True with the very value they give.
bool ConvertPlainReal(const char* field, int length, int impliedFraction, int scale, float* value);

// Value of a complete text as a 32-bit signed integer.
bool ConvertInteger(const NumberText& text, std::int32_t* value, const char** why);

// A real as the messages about a value show it, always with a decimal point or an exponent: "1.0",
// "-0.1".
void ShowReal(float value, char* out, int size);
