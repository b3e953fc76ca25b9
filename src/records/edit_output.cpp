#include <cmath>
#include <cstdint>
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

// The powers of ten that fit in an unsigned 128-bit integer with a 24-bit significand beside them.
constexpr int MAXPOWER = 31;
constexpr unsigned __int128 PowerOfTen(int n) {
  unsigned __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}
constexpr auto POWERS = [] {
  struct Table {
    unsigned __int128 p[MAXPOWER + 1];
  } t{};
  for (int i = 0; i <= MAXPOWER; ++i) t.p[i] = PowerOfTen(i);
  return t;
}();
constexpr std::uint64_t E15 = 1000000000000000ULL, E16 = 10000000000000000ULL;

constexpr std::uint64_t POW10[] = {1ULL,
                                   10ULL,
                                   100ULL,
                                   1000ULL,
                                   10000ULL,
                                   100000ULL,
                                   1000000ULL,
                                   10000000ULL,
                                   100000000ULL,
                                   1000000000ULL,
                                   10000000000ULL,
                                   100000000000ULL,
                                   1000000000000ULL,
                                   10000000000000ULL,
                                   100000000000000ULL,
                                   1000000000000000ULL,
                                   10000000000000000ULL,
                                   100000000000000000ULL,
                                   1000000000000000000ULL};

// The first 16 significant digits of magnitude, correctly rounded with ties to even, as an integer
// q in [10^15, 10^16), and the decimal exponent of the first digit: what "%.15e" prints. The value
// is m * 2^e exactly, so its scaled digits come from integer arithmetic. False outside 1e-16 .. 1e16
// and for subnormals, which go through the C library instead.
bool ExpandExactly(float magnitude, std::uint64_t& q, int& exponent) {
  std::uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 23);
  if (biased == 0) return false;
  const std::uint64_t m = (bits & 0x7fffffu) | 0x800000u;
  const int e = biased - 150;
  // magnitude lies in [2^(e+23), 2^(e+24)), so its decimal exponent is k or k + 1 (before rounding).
  const int k = static_cast<int>((static_cast<long long>(e + 23) * 78913) >> 18);  // floor(log10 2^(e+23))
  if (k < -16 || k + 1 > 15) return false;
  // floor(magnitude * 10^(15 - k)) and what is left below it, in units of 2^e.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * POWERS.p[15 - k];
  std::uint64_t whole;
  unsigned __int128 rest = 0, half = 0;
  if (e >= 0) {
    whole = static_cast<std::uint64_t>(scaled << e);
  } else {
    const int shift = -e;
    whole = static_cast<std::uint64_t>(scaled >> shift);
    rest = scaled - (static_cast<unsigned __int128>(whole) << shift);
    half = static_cast<unsigned __int128>(1) << (shift - 1);
  }
  bool up;
  if (whole >= E16) {
    // 17 digits: the exponent is k + 1, and the last digit joins what is left.
    exponent = k + 1;
    q = whole / 10;
    const unsigned last = static_cast<unsigned>(whole % 10);
    up = last > 5 || (last == 5 && (rest != 0 || (q & 1) != 0));
  } else {
    exponent = k;
    q = whole;
    up = rest > half || (rest == half && (q & 1) != 0);
  }
  if (up && ++q == E16) {
    q = E15;
    ++exponent;
  }
  return true;
}

// The same expansion through the C library, for any finite nonzero magnitude.
void ExpandThroughLibrary(float magnitude, std::uint64_t& q, int& exponent) {
  char expansion[40];
  std::snprintf(expansion, sizeof expansion, "%.15e", static_cast<double>(magnitude));
  q = static_cast<std::uint64_t>(expansion[0] - '0');
  for (int i = 2; i < 17; ++i) q = q * 10 + static_cast<std::uint64_t>(expansion[i] - '0');
  exponent = std::atoi(expansion + 18);
}

void Expand(float magnitude, std::uint64_t& q, int& exponent) {
  if (!ExpandExactly(magnitude, q, exponent)) ExpandThroughLibrary(magnitude, q, exponent);
}

// The n digits of x, n >= 1, x < 10^n, with leading zeros, two at a time.
void PutDigits(std::uint64_t x, int n, char* out) {
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int i = n;
  while (i >= 2) {
    const unsigned pair = static_cast<unsigned>(x % 100);
    x /= 100;
    out[--i] = PAIRS[2 * pair + 1];
    out[--i] = PAIRS[2 * pair];
  }
  if (i == 1) out[0] = static_cast<char>('0' + x % 10);
}

void ToDigits(std::uint64_t q, char digits[16]) { PutDigits(q, 16, digits); }

// The text of a value that shows as zero: no sign, negative zero included.
void ZeroText(int w, int d, char* field) {
  char text[MAXFIELD + 64];
  int n = 0;
  text[n++] = '.';
  for (int i = 0; i < d; ++i) text[n++] = '0';
  Justify(text, n, w, field);
}

}  // namespace

void ExpandSignificant(float magnitude, char digits[16], int& exponent) {
  std::uint64_t q;
  Expand(magnitude, q, exponent);
  ToDigits(q, digits);
}

void ExpandSignificantThroughLibrary(float magnitude, char digits[16], int& exponent) {
  std::uint64_t q;
  ExpandThroughLibrary(magnitude, q, exponent);
  ToDigits(q, digits);
}

// The digits of the value are those of the 16-digit expansion rounded half up to at most seven
// significant digits (the positions beyond them print as zeros) and to d decimals. The number shown
// is then an integer count of 10^-d, printed in one piece when it and its decimals fit 18 digits
// (the table of powers of ten ends at 10^18); other fields take the digits one by one
// (FormatFixedByDigits).
void FormatFixed(float value, int w, int d, char* field) {
  if (w <= 0) return;
  if (!std::isfinite(value) || d > MAXFIELD) return Asterisks(field, w);
  if (value == 0.0f) return ZeroText(w, d, field);
  std::uint64_t q;
  int exponent;
  Expand(std::fabs(value), q, exponent);
  int before = exponent + 1;  // digits before the decimal point
  if (before < -d) return ZeroText(w, d, field);
  int keep = before + d;
  if (keep > MAXSIGNIFICANT) keep = MAXSIGNIFICANT;
  // Half up on the 16-digit expansion; a carry out of the first digit lengthens the number.
  std::uint64_t kept = q / POW10[16 - keep];
  if ((q / POW10[15 - keep]) % 10 >= 5 && ++kept == POW10[keep]) {
    kept = 1;
    keep = 1;
    ++before;
  }
  if (d > 18 || before + d > 18) return FormatFixedByDigits(value, w, d, field);
  const std::uint64_t shown = kept * POW10[before - keep + d];  // in units of 10^-d
  char text[MAXFIELD + 64];
  int n = 0;
  if (value < 0.0f) text[n++] = '-';
  if (before > 0) {
    PutDigits(shown / POW10[d], before, text + n);
    n += before;
  }
  text[n++] = '.';
  if (d > 0) {
    PutDigits(shown % POW10[d], d, text + n);
    n += d;
  }
  Justify(text, n, w, field);
}

void FormatFixedByDigits(float value, int w, int d, char* field) {
  if (w <= 0) return;
  if (!std::isfinite(value) || d > MAXFIELD) return Asterisks(field, w);
  if (value == 0.0f) return ZeroText(w, d, field);
  // The exact binary value expanded to 16 significant digits, correctly rounded.
  char digits[16];
  int exponent = 0;
  ExpandSignificant(std::fabs(value), digits, exponent);
  int before = exponent + 1;  // digits before the decimal point
  if (before < -d) return ZeroText(w, d, field);
  int keep = before + d;
  if (keep > MAXSIGNIFICANT) keep = MAXSIGNIFICANT;
  // Half up on the 16-digit expansion; a carry out of the first digit lengthens the number.
  if (digits[keep] >= '5') {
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
  char text[MAXFIELD + 64];
  int n = 0;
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
