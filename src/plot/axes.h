#pragma once

#include <string>

// Axis ranges chosen from the data and the mappings from values to pixels.

// A log axis over whole decades, from 10**first to 10**last (last > first).
struct DecadeRange {
  int first = 0, last = 1;
};

// The fewest whole decades that hold every value from lo to hi (both positive). A value within a
// millionth of a decade of a power of ten counts as that power, so a period stored as 0.0099999998
// does not open the decade below 0.01.
DecadeRange DecadesCovering(double lo, double hi);

// A linear axis from zero to `top` in equal steps of 1, 2, 2.5 or 5 times a power of ten.
struct LinearRange {
  double top = 1.0, step = 0.2;
};

// The range for values up to `max`: the step is the smallest round step of at least max/5, and top is
// the smallest multiple of it that reaches max.
LinearRange RoundLinearRange(double max);

// pixel = start + (log10(value) - first) * perDecade; perDecade is negative on an axis that points up.
struct LogScale {
  double start = 0.0;
  double perDecade = 1.0;
  int first = 0;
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
