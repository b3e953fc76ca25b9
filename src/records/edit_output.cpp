#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "edit.h"

namespace {

constexpr int MAXSIGNIFICANT = 7;
constexpr int MAXFIELD = MAXRECORD_OUT;

void Asterisks(char* field, int w) { std::memset(field, '*', static_cast<std::size_t>(w)); }

// Right-justifies text of length n in a field of w, or fills it with asterisks.
void Justify(const char* text, int n, int w, char* field) {
  if (n > w) return Asterisks(field, w);
  std::memset(field, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(field + (w - n), text, static_cast<std::size_t>(n));
}

}  // namespace

void FormatFixed(float value, int w, int d, char* field) {
  if (w <= 0) return;
  if (!std::isfinite(value) || d > MAXFIELD) return Asterisks(field, w);
  char text[MAXFIELD + 64];
  int n = 0;
  if (value == 0.0f) {
    // A zero prints without a sign, negative zero included.
    text[n++] = '.';
    for (int i = 0; i < d; ++i) text[n++] = '0';
    return Justify(text, n, w, field);
  }
  // The exact binary value expanded to 16 significant digits, correctly rounded.
  char expansion[40];
  std::snprintf(expansion, sizeof expansion, "%.15e", std::fabs(static_cast<double>(value)));
  char digits[17];
  digits[0] = expansion[0];
  std::memcpy(digits + 1, expansion + 2, 15);
  digits[16] = '\0';
  int exponent = std::atoi(expansion + 18);
  int before = exponent + 1;  // digits before the decimal point
  if (before < -d) {
    text[n++] = '.';
    for (int i = 0; i < d; ++i) text[n++] = '0';
    return Justify(text, n, w, field);
  }
  int keep = before + d;
  if (keep > MAXSIGNIFICANT) keep = MAXSIGNIFICANT;
  // Half up on the 16-digit expansion; a carry out of the first digit lengthens the number.
  if (keep < 16 && digits[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      for (int k = 1; k < 16; ++k) digits[k] = '0';
      keep = 1;
      ++before;
    }
  }
  if (value < 0.0f) text[n++] = '-';
  for (int i = 0; i < before; ++i) text[n++] = i < keep ? digits[i] : '0';
  text[n++] = '.';
  for (int i = before; i < before + d; ++i) text[n++] = (i >= 0 && i < keep) ? digits[i] : '0';
  Justify(text, n, w, field);
}

bool EditFOutput(Unit& unit, const FormatItem& item, float value) {
  if (item.w > MAXFIELD) return false;
  char field[MAXFIELD];
  FormatFixed(value, item.w, item.d, field);
  return PutChars(unit, field, item.w);
}

bool EditIOutput(Unit& unit, const FormatItem& item, std::int32_t value) {
  if (item.w > MAXFIELD) return false;
  long long v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  int minimum = item.hasD ? item.d : 1;
  if (item.hasD && item.d == 0 && value == 0) n = 0;  // Iw.0 prints zero as blanks
  char text[MAXFIELD + 24];
  int length = 0;
  if (negative) text[length++] = '-';
  for (int k = n; k < minimum && length < MAXFIELD; ++k) text[length++] = '0';
  for (int k = n - 1; k >= 0; --k) text[length++] = digits[k];
  char field[MAXFIELD];
  Justify(text, length, item.w, field);
  return PutChars(unit, field, item.w);
}

bool EditAOutput(Unit& unit, const FormatItem& item, const char* text, int length) {
  int w = item.hasW ? item.w : length;
  if (w > length) {
    return PutRepeated(unit, ' ', w - length) && PutChars(unit, text, length);
  }
  return PutChars(unit, text, w);
}
