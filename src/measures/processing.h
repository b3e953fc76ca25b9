// The processing of a ground acceleration, in one order: baseline, taper, zero padding, Butterworth
// filters, then the padding cut off again or kept. A record comes in, a record comes out, with the
// text that says what was done to it and the warnings a user must read; bad options are refused with
// the reason and nothing is computed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class BaselineKind { None, Mean, Acceleration, Displacement };

struct ProcessingOptions {
  BaselineKind baseline = BaselineKind::None;
  int baselineOrder = 0;    // Acceleration: 0 to 6; Displacement: 2 to 6; ignored otherwise
  double taper = 0.05;      // the fraction of the points each end's half-cosine ramp takes, 0 <= taper < 0.5
  double highpass = 0.0;    // corner (Hz); 0 for none
  double lowpass = 0.0;     // corner (Hz); 0 for none
  int order = 4;            // of each filter, 1 to 8
  bool causal = false;      // one forward pass; else forward, then backward, each from rest
  bool pad = true;          // zero padding around the record while it is filtered
  bool keepPad = false;     // the padding left in the result
};

struct ProcessedRecord {
  std::vector<double> acc;         // in the units of the record given
  double start = 0.0;              // time of acc[0] from the first point given (s): below 0 with kept padding
  double padSeconds = 0.0;         // the padding the filters ran over, in all (s)
  std::string description;         // e.g. "highpass=0.1,order=4,acausal,taper=0.05,pad=60s"
  std::vector<std::string> warnings;
  std::string error;               // why nothing was computed; empty when acc holds the result
};

// The fewest points a record may have to be processed.
inline constexpr std::size_t PROCESSING_MIN_POINTS = 10;

// The padding the options ask for, in all (s): 1.5 n / fc of the high-pass (of the low-pass when it
// is alone), 0 without a filter or padding.
double PaddingOf(const ProcessingOptions& options);

// The reason the options cannot process a record of `points` points at step dt, or empty.
std::string ProcessingError(const ProcessingOptions& options, std::size_t points, double dt);

// The text of what the options do, the padding in seconds.
std::string ProcessingText(const ProcessingOptions& options);

// Sets the baseline of the options from its text, "mean", "acceleration:N" (N 0 to 6) or
// "displacement:N" (N 2 to 6), as a command line gives it; the reason it cannot, or empty.
std::string ParseBaseline(std::string_view text, ProcessingOptions& options);

// The record at step dt processed as the options say.
ProcessedRecord ProcessRecord(std::span<const double> acc, double dt, const ProcessingOptions& options);

// The velocity (units s) and displacement (units s^2) of an acceleration linear between its points,
// from rest: v(i+1) = v(i) + h (a(i) + a(i+1)) / 2, d(i+1) = d(i) + h v(i) + h^2 (2 a(i) + a(i+1)) / 6.
// Times empty for a uniform step dt.
void IntegrateExactly(std::span<const double> acc, double dt, std::span<const double> times, std::vector<double>& velocity,
                      std::vector<double>& displacement);
