#pragma once

// The spectra of records of any length, in either arithmetic: double precision (src/precise: exact
// for the record as linear between its points, with the peaks between them) or the deck program's
// (src/response: the float32 values korvab gives for the deck korvab-deck makes of the record).
// Nothing here writes: values in, values out.

#include <string>
#include <unordered_map>
#include <vector>

#include "spectra_options.h"
#include "record_file.h"
#include "spectral_table.h"
#include "workers.h"

// The oscillators every record is computed for: periods (s) and damping ratios, each in the
// arithmetic's own type (a program value is a float, kept here as the double it is).
struct OscillatorSet {
  Precision precision = Precision::Double;
  std::vector<double> periods;
  std::vector<double> damping;
};

// The oscillator set of a request; the standard set is given as the program reads it (float32).
OscillatorSet OscillatorsOf(const SpectraRequest& request, const std::vector<float>& standardPeriods);

// A record's spectra: for damping ratio K and period J, row K * periods + J. A value that a row does
// not have (a RotD row's times) is NaN.
struct SpectraValues {
  struct Row {
    double value[NCOLUMNS];
    double time[NCOLUMNS];  // the time of the maximum of column c, where it has one
  };
  std::vector<Row> rows;
  // The ground motion: pgd (cm), its time, pgv (cm/s), its time, pga (g), its time.
  double ground[6];
  std::string refused;  // why there are no spectra, when there are none
};

// The spectra of many records at once: every record's oscillators are jobs of one round on the
// workers, so that short records keep every worker as busy as long ones. `done` counts the records
// computed, in fractions of a record as jobs end (for a progress bar; may be null).
// Accelerations in cm/s2 in double that stand for records' own values in the double arithmetic (the
// records processed before their spectra), found by the record.
using DoubleAccelerations = std::unordered_map<const Record*, std::vector<double>>;

struct ProgressCounter;
std::vector<SpectraValues> ComputeSpectra(const std::vector<const Record*>& records, const OscillatorSet& set,
                                          double freeVibration, Workers* workers, int threads,
                                          ProgressCounter* done, const DoubleAccelerations* replaced = nullptr);

// RotD of two components over their common points (they have the same step, or the same times
// there): for every percentile P, damping ratio K and period J the row (P * damping + K) * periods +
// J, with RD, PSV and PSA (the others NaN).
SpectraValues ComputeRotDRows(const Record& a, const Record& b, int points, const OscillatorSet& set,
                              const std::vector<double>& percentiles, double freeVibration, Workers* workers,
                              const DoubleAccelerations* replaced = nullptr);

// The accelerations of a record in cm/s2 in double, as the double arithmetic takes them: each value
// as read times 981 (g), 1 (cm/s2) or 100 (m/s2).
std::vector<double> AccelerationsInCm(const Record& record, int points);

// The factor of a record's units to g as the deck of korvab-deck holds it (its FACTOR field), read
// back as the program reads it.
float DeckFactor(Units units);
