#include "number.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Keeps a long exponent from overflowing, while staying far beyond the powers that ConvertReal
// accepts.
constexpr long long EXPONENT_CLAMP = 1000000000LL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void NumberText::Feed(char c, bool integer) {
  // The first bad character stays in badChar; what follows it is ignored.
  if (bad) return;
  auto fail = [&] {
    bad = true;
    badChar = c;
  };
  switch (state) {
    case State::Start:
      if (c == '+' || c == '-') {
        negative = c == '-';
        state = State::Sign;
        return;
      }
      [[fallthrough]];
    case State::Sign:
    case State::Mantissa:
      if (IsDigit(c)) {
        state = State::Mantissa;
        anyDigit = true;
        // Zeros right after the point count here although they are not stored: 0.05 gives the
        // single digit 5 with afterPoint 2.
        if (point) ++afterPoint;
        if (count == 0 && c == '0') return;  // a leading zero carries no value
        if (count < MAXSIGDIGITS) {
          digits[count++] = c;
        } else {
          // A digit that no longer fits still counts for the magnitude, and sticky remembers
          // whether a nonzero one was lost.
          ++dropped;
          if (c != '0') sticky = true;
        }
        return;
      }
      if (c == '.' && !integer && !point) {
        point = true;
        state = State::Mantissa;
        return;
      }
      if (!integer && state == State::Mantissa && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
        exponent = true;
        state = State::ExponentLetter;
        return;
      }
      // A sign after the mantissa starts an exponent without a letter: 1.5+3 is 1500.
      if (!integer && state == State::Mantissa && (c == '+' || c == '-')) {
        exponent = true;
        exponentNegative = c == '-';
        state = State::ExponentSign;
        return;
      }
      return fail();
    case State::ExponentLetter:
      if (c == '+' || c == '-') {
        exponentNegative = c == '-';
        state = State::ExponentSign;
        return;
      }
      [[fallthrough]];
    case State::ExponentSign:
    case State::ExponentDigits:
      if (IsDigit(c)) {
        state = State::ExponentDigits;
        exponentDigit = true;
        exponentValue = exponentValue * 10 + (c - '0');
        if (exponentValue > EXPONENT_CLAMP) exponentValue = EXPONENT_CLAMP;
        return;
      }
      return fail();
  }
}

namespace {

// Up to seven digits times a power of ten up to 10^10 in either direction: the digits and the power
// are exact floats, so one float multiplication or division rounds the exact value correctly, as
// the general conversion does.
float ShortValue(std::int32_t digits, int e, bool negative) {
  static constexpr float POWERS[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const float d = static_cast<float>(digits);
  // Negative powers divide, because 0.01 is not an exact float while 100 is: 125 with e -2 gives
  // 125 / 100 = 1.25.
  const float result = e >= 0 ? d * POWERS[e] : d / POWERS[-e];
  return negative ? -result : result;
}

// The powers of ten that are exact in a double (5^22 < 2^53) and in the extended format (5^27 < 2^64).
constexpr double DOUBLE_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr long double EXTENDED_POWERS[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
constexpr int MAX_DOUBLE_POWER = 22;
constexpr int MAX_EXTENDED_POWER = 27;
static_assert(std::numeric_limits<long double>::digits == 64, "the extended format has a 64-bit significand");

// digits x 10^e, digits > 0, rounded correctly to a positive normal float, when one rounding of the
// exact operands in a wider format gives it: the wider result r rounds to the float the exact value
// rounds to unless r lies on a midpoint between two floats (the midpoints are values of the wider
// format, so rounding never carries the value across one). False for a midpoint, a value out of the
// normal floats' range and a power of ten beyond the exact ones.
bool WideValue(std::uint64_t digits, int e, float* value) {
  if (digits <= (std::uint64_t{1} << 53) && e >= -MAX_DOUBLE_POWER && e <= MAX_DOUBLE_POWER) {
    const double d = static_cast<double>(digits);
    const double r = e >= 0 ? d * DOUBLE_POWERS[e] : d / DOUBLE_POWERS[-e];
    if (!(r >= static_cast<double>(FLT_MIN)) || r > static_cast<double>(FLT_MAX)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    // The 29 significand bits a float drops: exactly one half of its last place is a midpoint.
    if ((bits & ((std::uint64_t{1} << 29) - 1)) == std::uint64_t{1} << 28) return false;
    *value = static_cast<float>(r);
    return true;
  }
  if (e < -MAX_EXTENDED_POWER || e > MAX_EXTENDED_POWER) return false;
  const long double d = static_cast<long double>(digits);
  const long double r = e >= 0 ? d * EXTENDED_POWERS[e] : d / EXTENDED_POWERS[-e];
  if (!(r >= static_cast<long double>(FLT_MIN)) || r > static_cast<long double>(FLT_MAX)) return false;
  std::uint64_t significand;  // the extended format's explicit 64-bit significand, first in memory
  std::memcpy(&significand, &r, sizeof significand);
  if ((significand & ((std::uint64_t{1} << 40) - 1)) == std::uint64_t{1} << 39) return false;
  *value = static_cast<float>(r);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ConvertPlainReal(const char* field, int length, int impliedFraction, int scale, float* value) {
  const char* p = field;
  const char* const end = field + length;
  while (p < end && IsBlank(*p)) ++p;
  if (p == end) return false;  // an empty field: the general way says what it is
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The significant digits into one integer, leading zeros dropped; the point's place among all the
  // mantissa's digits.
  // Beyond 19 significant digits d wraps round, and the field is left to the general way.
  std::uint64_t d = 0;
  int leading = 0, digits = 0, point = -1;  // point: the digits before it, -1 for none
  for (; p < end; ++p) {
    const unsigned c = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (c < 10) {
      d = d * 10 + c;
      leading += d == 0 && leading == digits;  // a zero before the first significant digit
      ++digits;
    } else if (*p == '.' && point < 0) {
      point = digits;
    } else {
      break;
    }
  }
  const int significant = digits - leading;
  if (digits == 0 || significant > 19) return false;
  // The exponent: a letter and an optional sign, or a sign alone, then its digits.
  bool exponent = false;
  int exponentValue = 0;
  if (p < end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd' || *p == '+' || *p == '-')) {
    exponent = true;
    if (*p != '+' && *p != '-') ++p;
    bool exponentNegative = false;
    if (p < end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
    const char* first = p;
    for (; p < end; ++p) {
      const unsigned c = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
      if (c >= 10) break;
      if (exponentValue < 100000) exponentValue = exponentValue * 10 + static_cast<int>(c);
    }
    if (p == first) return false;
    if (exponentNegative) exponentValue = -exponentValue;
  }
  for (; p < end; ++p) {
    if (!IsBlank(*p)) return false;
  }
  if (d == 0) {
    *value = negative ? -0.0f : 0.0f;
    return true;
  }
  // value = d x 10^e: the digits after the first significant one, the point and the exponent (or the
  // scale factor) place it.
  const long long fraction = point < 0 ? impliedFraction : digits - point;
  const long long e = (exponent ? exponentValue : -static_cast<long long>(scale)) - fraction;
  if (e < -MAX_EXTENDED_POWER || e > MAX_EXTENDED_POWER) return false;
  if (significant <= 7 && e >= -10 && e <= 10) {
    *value = ShortValue(static_cast<std::int32_t>(d), static_cast<int>(e), negative);
    return true;
  }
  float v;
  if (!WideValue(d, static_cast<int>(e), &v)) return false;
  *value = negative ? -v : v;
  return true;
}

bool ConvertReal(const NumberText& text, int impliedFraction, int scale, float* value, const char** why) {
  if (text.bad) {
    *why = "bad character";
    return false;
  }
  if (text.state == NumberText::State::Start) {
    *value = 0.0f;  // an empty or all-blank field
    return true;
  }
  if (!text.anyDigit) {
    *why = "no digit in number";
    return false;
  }
  if (text.exponent && !text.exponentDigit) {
    *why = "exponent without digits";
    return false;
  }
  if (text.count == 0) {
    *value = text.negative ? -0.0f : 0.0f;
    return true;
  }
  // value = 0.d1d2...dk x 10^(k + dropped + exponent - fraction)
  long long fraction = text.point ? text.afterPoint : impliedFraction;
  // The scale factor applies only to a field without an exponent: with scale 2, "123" becomes
  // 1.23.
  long long exponent = text.exponent ? (text.exponentNegative ? -text.exponentValue : text.exponentValue)
                                     : -static_cast<long long>(scale);
  // For 12.5E3 the digits are 125, so power is 3 + 0 + 3 - 1 = 5, and 0.125 x 10^5 is 12500.
  long long power = text.count + text.dropped + exponent - fraction;
  if (power > 100000) {
    *why = "value out of range of a real";
    return false;
  }
  if (power < -100000) {
    *value = text.negative ? -0.0f : 0.0f;
    return true;
  }
  // The power that goes with the digits read as a whole number; in the same example 5 - 3 = 2, for
  // 125 x 10^2.
  const long long e = power - text.count;
  if (text.count <= 7 && text.dropped == 0 && !text.sticky && e >= -10 && e <= 10) {
    std::int32_t d = 0;
    for (int i = 0; i < text.count; ++i) d = d * 10 + (text.digits[i] - '0');
    *value = ShortValue(d, static_cast<int>(e), text.negative);
    return true;
  }
  char buffer[MAXSIGDIGITS + 40];
  int n = 0;
  buffer[n++] = text.negative ? '-' : '+';
  buffer[n++] = '.';
  for (int i = 0; i < text.count; ++i) buffer[n++] = text.digits[i];
  // A further 1 stands for the lost nonzero digits. It lifts the value just above the stored
  // digits, so an apparent tie rounds the right way.
  if (text.sticky) buffer[n++] = '1';
  std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "e%lld", power);
  float result = std::strtof(buffer, nullptr);
  if (std::isinf(result)) {
    *why = "value out of range of a real";
    return false;
  }
  *value = result;
  return true;
}

bool ConvertInteger(const NumberText& text, std::int32_t* value, const char** why) {
  if (text.bad) {
    *why = "bad character";
    return false;
  }
  if (text.state == NumberText::State::Start) {
    *value = 0;
    return true;
  }
  if (!text.anyDigit) {
    *why = "no digit in number";
    return false;
  }
  // Leading zeros are not counted, so 000000000042 passes. Ten digits fit a long long, and the
  // range test below settles the rest.
  if (text.count > 10) {
    *why = "integer out of range";
    return false;
  }
  long long v = 0;
  for (int i = 0; i < text.count; ++i) v = v * 10 + (text.digits[i] - '0');
  // Negating before the range test lets -2147483648 through, whose magnitude does not fit an
  // int32_t.
  if (text.negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) {
    *why = "integer out of range";
    return false;
  }
  *value = static_cast<std::int32_t>(v);
  return true;
}

void ShowReal(float value, char* out, int size) {
  std::snprintf(out, size, "%.7g", static_cast<double>(value));
  if (!std::strpbrk(out, ".eEn")) {
    std::size_t n = std::strlen(out);
    if (n + 2 < static_cast<std::size_t>(size)) std::memcpy(out + n, ".0", 3);
  }
}
