#include "axes.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double DECADE_TOLERANCE = 1e-6;

}  // namespace

DecadeRange DecadesCovering(double lo, double hi) {
  DecadeRange range;
  range.first = static_cast<int>(std::floor(std::log10(lo) + DECADE_TOLERANCE));
  range.last = static_cast<int>(std::ceil(std::log10(hi) - DECADE_TOLERANCE));
  if (range.last <= range.first) range.last = range.first + 1;
  return range;
}

LinearRange RoundLinearRange(double max) {
  LinearRange range;
  if (!(max > 0.0)) return range;
  double raw = max / 5.0;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double MULTIPLES[] = {1.0, 2.0, 2.5, 5.0, 10.0};
  for (double m : MULTIPLES) {
    range.step = m * magnitude;
    if (range.step >= raw * (1.0 - 1e-9)) break;
  }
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
  if (std::fabs(value) < 1e-9 * step) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
