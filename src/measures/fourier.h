// Fourier amplitude spectra of a ground acceleration: |FFT(a)| dt at the transform's frequencies, the
// record padded with zeros to the next power of two at least its length (FFTW, double precision); the
// Konno and Ohmachi (1998) smoothing; and the mean period of Rathje et al. (1998).
#pragma once

#include <span>
#include <vector>

#include "jobs.h"

struct FourierSpectrum {
  std::vector<double> frequencies;  // Hz: k / (N dt), k = 0 ... N / 2
  std::vector<double> amplitudes;   // |FFT(a)| dt, in the record's units times s
};

// The spectrum of accelerations at step dt; empty for fewer than two points.
FourierSpectrum FourierOf(std::span<const double> acc, double dt);

// The Konno-Ohmachi smoothing of bandwidth b at the given centre frequencies:
// S(fc) = sum W(f, fc) A(f) / sum W(f, fc) over the transform's positive frequencies, with
// W = [sin(b log10(f / fc)) / (b log10(f / fc))]^4 and W = 1 at f = fc; the full sums, no window cut.
// The centres are cut into jobs for forEach.
std::vector<double> KonnoOhmachi(const FourierSpectrum& spectrum, std::span<const double> centres, double b = 40.0,
                                 const ForEachJob& forEach = {});

// The default centres: 100 frequencies log-spaced from 0.1 to 50 Hz, those above the Nyquist
// frequency left out.
std::vector<double> DefaultCentres(double dt);

// The mean period sum C^2 / f over sum C^2 for the amplitudes C at 0.25 <= f <= 20 Hz (s); false where no
// amplitude there is above zero.
bool MeanPeriod(const FourierSpectrum& spectrum, double& seconds);
