/*
 * Chooses round axis ends and steps, maps values to pixels and writes tick labels. The range
 * functions count 1-2-5 numbers as consecutive integers, so rounding outwards or widening a range
 * is integer arithmetic, and StepValue turns a count back into a number. Values on a log axis must
 * be positive.
 */
#include "axes.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double DECADE_TOLERANCE = 1e-6;
constexpr int STEPS[] = {1, 2, 5};

// The 1-2-5 numbers counted in steps: n = 3 * exponent + index is STEPS[index] * 10**exponent.
double StepValue(int n) {
  // floor, unlike integer division, keeps the index within 0..2 for negative n: n = -5 gives
  // exponent -2 and index 1, so 0.02.
  const int exponent = static_cast<int>(std::floor(n / 3.0));
  return STEPS[n - 3 * exponent] * std::pow(10.0, exponent);
}

// The count of the largest 1-2-5 number at most `value`, under the tolerance.
int StepsBelow(double value) {
  const double u = std::log10(value) + DECADE_TOLERANCE;
  // Starts a full decade low and climbs, so rounding in log10 cannot make the start too high.
  int n = 3 * static_cast<int>(std::floor(u)) - 3;
  while (std::log10(StepValue(n + 1)) <= u) ++n;
  return n;
}

// The count of the smallest 1-2-5 number at least `value`, under the tolerance.
int StepsAbove(double value) {
  const int n = StepsBelow(value);
  return std::log10(StepValue(n)) >= std::log10(value) - DECADE_TOLERANCE ? n : n + 1;
}

}  // namespace

double LogRange::Decades() const { return std::log10(hi / lo); }

double OneTwoFiveBelow(double value) { return StepValue(StepsBelow(value)); }
double OneTwoFiveAbove(double value) { return StepValue(StepsAbove(value)); }

LogRange LogRangeCovering(double lo, double hi) {
  int first = StepsBelow(lo), last = StepsAbove(hi);
  // Happens when a single value is itself a 1-2-5 number: 0.01 alone gets 0.005 to 0.02.
  if (last <= first) {
    --first;
    ++last;
  }
  return {StepValue(first), StepValue(last)};
}

LinearRange RoundLinearRange(double max) {
  LinearRange range;
  if (!(max > 0.0)) return range;
  range.step = OneTwoFiveAbove(max / 8.0);
  // For max 0.9 the step is 0.2 and the top 1. The 1e-6 stops rounding error from adding a step.
  range.top = std::ceil(max / range.step - 1e-6) * range.step;
  return range;
}

double LogPixel(const LogScale& scale, double value) {
  return scale.start + (std::log10(value) - scale.first) * scale.perDecade;
}

double LinearPixel(const LinearScale& scale, double value) { return scale.start + value * scale.perUnit; }

std::string DecimalLabel(int mantissa, int exponent) {
  char text[32];
  if (exponent < -6 || exponent > 6) {
    std::snprintf(text, sizeof text, "%de%+03d", mantissa, exponent);
  } else {
    std::snprintf(text, sizeof text, "%.*f", exponent < 0 ? -exponent : 0, mantissa * std::pow(10.0, exponent));
  }
  return text;
}

std::string StepLabel(double value, double step) {
  int decimals = 0;
  while (decimals < 6) {
    double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++decimals;
  }
  // Catches rounding residue near zero, which could otherwise print as "-0.0".
  if (std::fabs(value) < 1e-9 * step) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
