#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data_file_layout.h"

// One spectral data file as the program writes it for a motion and damping ratio: the run title,
// the motion's name, NPER and DAMP, then one record per period.


// One period record: the period in seconds, RD in cm, RV and PRV in cm/sec, AA and PAA in g.
struct SpectralRow {
  float PER = 0.0f, RD = 0.0f, RV = 0.0f, PRV = 0.0f, AA = 0.0f, PAA = 0.0f, RATIO = 0.0f;
  long line = 0;  // the record's line in the file
};

struct SpectralFile {
  std::string path;       // as named on the command line
  char MTIT[60] = {};     // blank padded
  char EQN[60] = {};
  std::int32_t NPER = 0;
  float DAMP = 0.0f;
  std::vector<SpectralRow> rows;  // rows[J - 1] holds period J
};

enum class ReadStatus : std::uint8_t {
  Ok,
  FileError,  // the file cannot be opened or read
  BadData     // the file is not a spectral data file, or holds a value that cannot be plotted
};

struct ReadOutcome {
  ReadStatus status = ReadStatus::Ok;
  std::string message;                // "ELCNS.050:45:34: PRV of period 42: ...", without a newline
  std::vector<std::string> warnings;  // points that the plots leave out
};

// Reads a spectral data file through the record layer on `unitNumber`, which is closed again.
// Every period must be positive and every PRV and PAA at least zero; a PRV of zero is kept in the
// file's rows and reported as a warning, since a log axis cannot show it.
ReadOutcome ReadSpectralFile(const std::string& path, SpectralFile& out, int unitNumber = 15);
