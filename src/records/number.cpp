#include "number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long long EXPONENT_CLAMP = 1000000000LL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void NumberText::Feed(char c, bool integer) {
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
        if (point) ++afterPoint;
        if (count == 0 && c == '0') return;  // a leading zero carries no value
        if (count < MAXSIGDIGITS) {
          digits[count++] = c;
        } else {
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
// the general conversion does. The common fields of a record take this way.
float ShortValue(std::int32_t digits, int e, bool negative) {
  static constexpr float POWERS[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const float d = static_cast<float>(digits);
  const float result = e >= 0 ? d * POWERS[e] : d / POWERS[-e];
  return negative ? -result : result;
}

}  // namespace

bool ConvertPlainReal(const char* field, int length, int impliedFraction, float* value) {
  int i = 0;
  while (i < length && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (i == length) return false;  // an empty field: the general way says what it is
  bool negative = false;
  if (field[i] == '+' || field[i] == '-') negative = field[i++] == '-';
  // Every digit into one integer: its own digits are the significant ones, leading zeros dropped.
  std::uint64_t d = 0;
  int digits = 0, point = -1;  // point: the digits before it, -1 for none
  for (; i < length; ++i) {
    const unsigned c = static_cast<unsigned char>(field[i]) - static_cast<unsigned>('0');
    if (c < 10) {
      d = d * 10 + c;
      ++digits;
    } else if (field[i] == '.' && point < 0) {
      point = digits;
    } else {
      break;
    }
  }
  for (int k = i; k < length; ++k) {
    if (field[k] != ' ' && field[k] != '\t') return false;
  }
  if (digits == 0 || digits > 18) return false;
  if (d == 0) {
    *value = negative ? -0.0f : 0.0f;
    return true;
  }
  const int fraction = point < 0 ? impliedFraction : digits - point;
  if (d >= 10000000 || fraction > 10) return false;
  *value = ShortValue(static_cast<std::int32_t>(d), -fraction, negative);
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
  long long exponent = text.exponent ? (text.exponentNegative ? -text.exponentValue : text.exponentValue)
                                     : -static_cast<long long>(scale);
  long long power = text.count + text.dropped + exponent - fraction;
  if (power > 100000) {
    *why = "value out of range of a real";
    return false;
  }
  if (power < -100000) {
    *value = text.negative ? -0.0f : 0.0f;
    return true;
  }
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
  if (text.count > 10) {
    *why = "integer out of range";
    return false;
  }
  long long v = 0;
  for (int i = 0; i < text.count; ++i) v = v * 10 + (text.digits[i] - '0');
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
