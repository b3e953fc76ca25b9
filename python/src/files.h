#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The files the module reads, through the readers korvab-plot and the program share (frequency_file.h,
// spectral_data_file.h), each on a unit of its own: a failure comes back as an exception.

// The file cannot be opened or read: errno and the file's name.
struct FileError {
  int error;
  std::string path;
};

// The file holds something other than what it should: where and what, "FILE:LINE:COLUMN: what".
struct BadFile : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The standard period set from a frequency file such as FREQ.DAT, read as the program reads it: its
// first 143 values, list-directed, each above zero, PER(J) = 1 / FREQ(144 - J). Returns PER[0 .. 143).
std::vector<float> ReadStandardPeriods(const std::string& path);

// A spectral data file as the program writes it (data_file_layout.h).
struct DataFile {
  std::string title, name;  // MTIT and EQN, 60 characters each as read
  int NPER = 0;
  float DAMP = 0.0f;
  std::vector<float> PER, RD, RV, PRV, AA, PAA, RATIO;
};
DataFile ReadDataFile(const std::string& path);
