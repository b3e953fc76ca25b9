#pragma once

#include "period_set.h"
#include "refusal.h"

struct OscillatorTask;

// The spectral quantities of an oscillator, named once: every table of them (the report's, the data
// file's, the CSV table's, the Python module's results) takes its columns, their order and their
// names from here. Each column's value is its own function of the oscillator's responses (RMAX,
// TMAX) and the motion's peak ground acceleration in g, with its arithmetic as the program has it.
struct SpectralColumn {
  const char* name;        // the table's name, which a refused value's field gives: RD(J)
  const char* unit;        // cm, cm/sec, g, or "" for a ratio
  const char* csv;         // the CSV table's column
  const char* python;      // the key of the Python module's results
  int time;                // a maximum whose time the oscillator keeps, TMAX[time] (1, 2 or 3); 0 for none
  const char* csvTime;     // the CSV table's column of that time, and the module's key; null for none
  const char* pythonTime;
  bool report;             // shown by the report's table and written to the data file
  float (*value)(const OscillatorTask& t, float PGAG);
};

float RelativeDisplacementOf(const OscillatorTask& t, float PGAG);
float RelativeVelocityOf(const OscillatorTask& t, float PGAG);
float PseudoVelocityOf(const OscillatorTask& t, float PGAG);
float AbsoluteAccelerationOf(const OscillatorTask& t, float PGAG);
float PseudoAccelerationOf(const OscillatorTask& t, float PGAG);
float AccelerationRatioOf(const OscillatorTask& t, float PGAG);

// The columns in the order of every table. The report, 114 columns wide, has room for six (see
// docs/architecture.md, "The spectral columns and the report's width"); a column after them has
// report false and goes to the CSV table and the Python results only.
constexpr SpectralColumn SPECTRAL_COLUMNS[] = {
    {"RD", "cm", "rd_cm", "rd", 1, "t_rd_s", "t_rd", true, RelativeDisplacementOf},
    {"RV", "cm/sec", "rv_cm_s", "rv", 2, "t_rv_s", "t_rv", true, RelativeVelocityOf},
    {"PRV", "cm/sec", "prv_cm_s", "prv", 0, nullptr, nullptr, true, PseudoVelocityOf},
    {"AA", "g", "aa_g", "aa", 3, "t_aa_s", "t_aa", true, AbsoluteAccelerationOf},
    {"PAA", "g", "paa_g", "paa", 0, nullptr, nullptr, true, PseudoAccelerationOf},
    {"RATIO", "", "ratio", "ratio", 0, nullptr, nullptr, true, AccelerationRatioOf},
};
constexpr int NCOLUMNS = sizeof SPECTRAL_COLUMNS / sizeof SPECTRAL_COLUMNS[0];

// The columns the report shows: the first ones of the table, every one after them for the CSV table
// and Python alone.
constexpr int CountReportColumns() {
  int n = 0;
  while (n < NCOLUMNS && SPECTRAL_COLUMNS[n].report) ++n;
  for (int c = n; c < NCOLUMNS; ++c) {
    if (SPECTRAL_COLUMNS[c].report) return -1;
  }
  return n;
}
constexpr int REPORT_COLUMNS = CountReportColumns();
static_assert(REPORT_COLUMNS >= 0, "the report's columns come first in SPECTRAL_COLUMNS");

// The index of the column of that name in SPECTRAL_COLUMNS, or -1.
constexpr int ColumnIndex(const char* name) {
  for (int c = 0; c < NCOLUMNS; ++c) {
    const char* a = SPECTRAL_COLUMNS[c].name;
    const char* b = name;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return c;
  }
  return -1;
}

// The spectral values of one oscillator, as the table holds them: value[c] of SPECTRAL_COLUMNS[c].
struct SpectralValues {
  float value[NCOLUMNS];
};
SpectralValues ValuesOf(const OscillatorTask& t, float PGAG);

// The spectral values of one damping ratio over the period set, indexed like PER.
struct SpectralTable {
  float FRQ[MAXPER + 1];               // frequency, Hz
  float value[MAXPER + 1][NCOLUMNS];   // value[J][c]: SPECTRAL_COLUMNS[c] at period J
  float SPMAX[NCOLUMNS];               // the largest value of each column, and 0 if none is larger
};

// The spectral table of one damping ratio from its responses at[1..NPER], and the largest value of
// each column.
SpectralTable AssembleTable(const OscillatorTask at[], const PeriodSet& periods, float PGAG);

// Refuses a table with a value that is not finite (a record scaled to the edge of the float range, a
// time step near the smallest float): no result.
DeckOutcome CheckSpectralValues(const SpectralTable& table, const PeriodSet& periods, float DAMP);
