#pragma once

// The tidy table of korvab-spectra: one row per record (or RotD pair), damping ratio and period,
// as CSV (RFC 4180) or JSON lines. Reals are written as the shortest decimal that reads back to the
// value in its own type: float32 for the program's arithmetic, double for double precision.

#include <string>
#include <vector>

#include "compute.h"

// What names the rows of one record or pair.
struct RowNames {
  std::string file, name, station, component, unitsIn, processing;
};

// The header row (CSV) or nothing (JSON lines).
std::string TableHeader(TableFormat format);

// The rows of one record's (or pair's) values, `percentile` rows of each damping ratio and period
// for RotD: `names[p]` names the rows of percentile p (one entry for a record).
std::string TableRows(TableFormat format, const std::vector<RowNames>& names, const OscillatorSet& set,
                      const SpectraValues& values);

// The shortest decimal of a value in the arithmetic's own type; empty for NaN.
std::string RealText(double value, Precision precision);
