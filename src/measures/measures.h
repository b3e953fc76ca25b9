// Every measure of a record at once: intensity, durations, CAV, spectrum intensities, the mean period
// and the ground-motion peaks, with the notes a user must read beside them.
#pragma once

#include <string>
#include <vector>

#include "intensity.h"
#include "jobs.h"

struct Measures {
  double arias = 0.0;                    // m/s
  double d5_75 = 0.0, d5_95 = 0.0;       // s (undefined for a record of zeros)
  double bracketed = 0.0;                // s
  double cav = 0.0, cavStd = 0.0;        // g s
  double si = 0.0;                       // cm: Housner's, the integral of PSV (5 %) from 0.1 to 2.5 s
  double asi = 0.0;                      // g s: the integral of PSA (5 %) from 0.1 to 0.5 s
  double tm = 0.0;                       // s (undefined without Fourier amplitudes from 0.25 to 20 Hz)
  double pgaG = 0.0, pgvCmS = 0.0, pgdCm = 0.0;
  double pgaTime = 0.0, pgvTime = 0.0, pgdTime = 0.0;
  bool durationsDefined = false, tmDefined = false;
  std::vector<double> husid;
  std::vector<std::string> notes;
};

struct MeasureOptions {
  double bracketThreshold = 0.05;  // g
  bool processed = false;          // whether the record was baseline-corrected or filtered
  ForEachJob forEach;              // where the spectrum intensities' oscillators and the smoothing run
};

// The measures of a record in g with a uniform step or times of its own.
Measures MeasuresOf(const MeasureRecord& record, const MeasureOptions& options = {});

// The spectrum intensities from the double-precision spectra at 5 % damping: the trapezoid rule on
// periods 0.01 s apart, SI (cm) from 0.1 to 2.5 s and ASI (g s) from 0.1 to 0.5 s, from one set of
// oscillators.
struct SpectrumIntensities {
  double si = 0.0, asi = 0.0;
};
SpectrumIntensities SpectrumIntensitiesOf(const MeasureRecord& record, const ForEachJob& forEach = {});
