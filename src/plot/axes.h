#pragma once

#include <string>

// Axis ranges chosen from the data and the mappings from values to pixels.

// A log axis from lo to hi (0 < lo < hi), each end a 1, 2 or 5 times a power of ten.
struct LogRange {
  double lo = 1.0, hi = 10.0;
  double Decades() const;  // log10(hi / lo)
};

// The narrowest 1-2-5 ends that hold every value from lo to hi (both positive): lo rounded down and
// hi rounded up to 1, 2 or 5 times a power of ten. A value within a millionth of a decade of such a
// number counts as that number, so a period stored as 0.0099999998 does not open the step below 0.01.
// A single value gets the ends on either side of it.
LogRange LogRangeCovering(double lo, double hi);

// The largest 1-2-5 number at most `value`, and the smallest at least `value`, under the same tolerance.
double OneTwoFiveBelow(double value);
double OneTwoFiveAbove(double value);

// A linear axis from zero to `top` in equal steps of 1, 2 or 5 times a power of ten.
struct LinearRange {
  double top = 1.0, step = 0.2;
};

// The range for values up to `max`: the step is the smallest 1-2-5 step of at least max/8 (four to
// eight steps), and top the smallest multiple of it that reaches max.
LinearRange RoundLinearRange(double max);

// pixel = start + (log10(value) - first) * perDecade, first = log10 of the axis' lower end;
// perDecade is negative on an axis that points up.
struct LogScale {
  double start = 0.0;
  double perDecade = 1.0;
  double first = 0.0;
};
double LogPixel(const LogScale& scale, double value);

// pixel = start + value * perUnit.
struct LinearScale {
  double start = 0.0;
  double perUnit = 1.0;
};
double LinearPixel(const LinearScale& scale, double value);

// mantissa * 10**exponent written out in decimals: (1, -2) is "0.01", (5, 2) is "500", (2, 0) is "2";
// outside 10**-6 .. 10**6, in E notation: "1e-07".
std::string DecimalLabel(int mantissa, int exponent);

// A value of a linear axis with as many decimals as its step needs: 0.25 with step 0.25 is "0.25",
// 0.4 with step 0.2 is "0.4", 0 is "0".
std::string StepLabel(double value, double step);
