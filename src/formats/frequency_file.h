#pragma once

#include <string>
#include <vector>

#include "unit.h"

// The frequency file of a standard period set (FREQ.DAT), read as korvab reads it: one list-directed
// statement of `count` reals (separated by blanks, tabs, commas or line ends; r*c repeats, a null
// value or a slash leaves a frequency at 0.0), each of which must then be greater than zero. The
// periods are PER(J) = 1 / FREQ(count + 1 - J). korvab reads its own unit 7 through ReadFrequencies,
// the Python module a file of its own through ReadFrequencyFile; their messages are the same.

// Reads FREQ[1..count] from a unit connected for reading, and in lines[1..count] the line each came
// from. False with the message when the read fails
// ("FREQ.DAT:21: READ: end of file", as a failed read names itself) or a frequency is not above zero
// ("FREQ.DAT:2: frequency 10 is 0.0; every frequency must be greater than zero").
bool ReadFrequencies(Unit& unit, int count, float FREQ[], long lines[], std::string& message);

// PER[1..count] of the frequencies FREQ[1..count].
void PeriodsOfFrequencies(const float FREQ[], int count, float PER[]);

struct FrequencyFile {
  enum class Status { Ok, FileError, BadData } status = Status::Ok;
  int error = 0;             // FileError: errno
  std::string message;       // FileError and BadData: "FREQ.DAT: ..." as above
  std::vector<float> PER;    // Ok: PER(1..count) in PER[0 .. count)
};
FrequencyFile ReadFrequencyFile(const std::string& path, int count);
