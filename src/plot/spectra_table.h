#pragma once

#include <string>
#include <vector>

#include "motion_plot.h"
#include "spectral_file.h"

// The CSV tables of spectra that korvab writes (--csv) and korvab-spectra writes, read for plotting:
// one curve for each motion (korvab's `motion`; korvab-spectra's `file` and `component`) and damping
// ratio, in the order in which each first appears, each named whole from the table's `name` (or
// `file`), a RotD row's component after it.

struct SpectraTable {
  std::vector<SpectralFile> curves;  // path: the table; EQN: the name's first 60 characters
  std::vector<std::string> names;    // the motion's whole name, one a curve
  std::vector<std::string> stems;    // what a motion's picture names start with, one a curve
  std::vector<int> motion;           // the motion of each curve, counted from 0
};

struct SpectraTableOutcome {
  ReadStatus status = ReadStatus::Ok;
  std::string message;  // "t.csv:3: ...", without a newline
};

// Whether korvab-plot takes the file for such a table: its name ends in ".csv" (in any case).
bool IsSpectraTableName(const std::string& path);

// Reads the table: a header row naming at least period_s, damping, prv_cm_s and paa_g (rd_cm, aa_g
// and the others where they are), then rows; quoted fields as RFC 4180 has them. An empty field
// (a column a row does not give) reads as 0.
SpectraTableOutcome ReadSpectraTable(const std::string& path, SpectraTable& out);

// One picture's curves for each motion of the table, named from `curves` (which outlives them), the
// labels "NAME, 5.0% damping".
std::vector<MotionPlot> TableMotions(const SpectraTable& table);
