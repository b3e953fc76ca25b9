#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One spectral data file as korvab writes it for a motion and damping ratio (data_file_layout.h):
// the run title, the motion's name, NPER and DAMP with the legend, then one record per period. Read
// by the record layer's formatted input with the formats korvab writes it by, on a unit of the
// reader's own, so that a value is the float korvab wrote; korvab-plot and the Python module read it
// here, with the same messages.

// One period record: the period in seconds, RD in cm, RV and PRV in cm/sec, AA and PAA in g, RATIO.
struct SpectralRow {
  float PER = 0.0f, RD = 0.0f, RV = 0.0f, PRV = 0.0f, AA = 0.0f, PAA = 0.0f, RATIO = 0.0f;
  long line = 0;  // the record's line in the file
};

struct SpectralFile {
  std::string path;       // as named
  char MTIT[60] = {};     // blank padded
  char EQN[60] = {};
  std::int32_t NPER = 0;
  float DAMP = 0.0f;
  std::vector<SpectralRow> rows;  // rows[J - 1] holds period J
};

enum class ReadStatus : std::uint8_t {
  Ok,
  FileError,  // the file cannot be opened or read
  BadData     // the file is not a spectral data file as korvab writes it
};

struct SpectralFileOutcome {
  ReadStatus status = ReadStatus::Ok;
  int error = 0;        // FileError: errno
  std::string message;  // "ELCNS.050:45:34: PRV of period 42: ...", without a newline
};

// Reads the file named `path`: its header, NPER period records numbered 1 to NPER (NPER above zero),
// and nothing after them but blank lines.
SpectralFileOutcome ReadSpectralDataFile(const std::string& path, SpectralFile& out);
