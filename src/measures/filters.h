// Butterworth filters of a ground acceleration, as second-order sections designed by the bilinear
// transform with pre-warped corners, and the processing around them: cosine taper, zero padding,
// baseline correction.
#pragma once

#include <span>
#include <string>
#include <vector>

// One section: b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2.
struct Section {
  double b0, b1, b2, a1, a2;
};

// The sections of a Butterworth high-pass or low-pass filter of order 1 to 8 with its corner fc (Hz)
// below the Nyquist frequency of the sampling rate fs (Hz); the sections in order, the gain in the
// first. Empty, with the reason in `error`, for a filter that cannot be made.
std::vector<Section> ButterworthSections(int order, double fc, bool highpass, double fs, std::string& error);

// The sections applied in turn to data in place, each from rest (transposed direct form II).
void FilterCausal(std::span<const Section> sections, std::span<double> data);

// Forward, then backward over the reversed output, each pass from rest: zero phase, the gain squared.
void FilterAcausal(std::span<const Section> sections, std::span<double> data);

// The backward pass alone: the sections applied from the last value to the first, each from rest.
void FilterReversed(std::span<const Section> sections, std::span<double> data);

// The cosine taper: the first and the last fraction of the points (0 <= fraction < 0.5) each a
// half-cosine ramp, the Tukey window of parameter 2 fraction.
void Taper(std::span<double> data, double fraction);

// The zero padding a high-pass of order n and corner fc asks for: 1.5 n / fc seconds in all.
double PaddingSeconds(int order, double fc);

// Removes from data, sampled at step dt from t = 0, the least-squares polynomial of the given order
// (0 to 6) in time; or, with `ofDisplacement`, the second derivative of the polynomial of order 2 to 6
// with no constant and linear terms fitted to the displacement (integrated exactly for a linear
// acceleration). False, with the reason in `error`, for an order out of range or too few points.
bool RemoveBaseline(std::span<double> data, double dt, int order, bool ofDisplacement, std::string& error);
