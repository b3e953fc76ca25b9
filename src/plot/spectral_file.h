#pragma once

#include <string>
#include <vector>

#include "spectral_data_file.h"

// A spectral data file read for plotting: as the formats library reads it (spectral_data_file.h),
// with what a plot needs of it besides.

struct ReadOutcome {
  ReadStatus status = ReadStatus::Ok;
  std::string message;                // "ELCNS.050:45:34: PRV of period 42: ...", without a newline
  std::vector<std::string> warnings;  // points that the plots leave out
};

// Reads a spectral data file. DAMP must be at least zero, every period positive and every PRV and
// PAA at least zero; a PRV of zero is kept in the file's rows and reported as a warning, since a log
// axis cannot show it.
ReadOutcome ReadSpectralFile(const std::string& path, SpectralFile& out);
