/*
 * Reads a counted list of frequencies in one statement, refuses any that is not above zero, and
 * inverts them into periods in reverse order. ReadFrequencyFile opens the file and runs
 * ReadFrequencies, then PeriodsOfFrequencies, on arrays indexed from 1. That order matters because
 * the inversion divides without a check of its own.
 */
#include "frequency_file.h"

#include <cstdio>

#include "fatal.h"
#include "number.h"
#include "statement.h"

bool ReadFrequencies(Unit& unit, int count, float FREQ[], long lines[], std::string& message) {
  Statement st = BeginListRead(unit, Guard::Status);
  for (int k = 1; k <= count; ++k) {
    Read(st, FREQ[k]);
    // Noted right after each item, since the statement may run over many lines and the values are
    // checked only once it has ended.
    lines[k] = unit.recordNumber;
  }
  if (EndStatement(st) != IoStatus::Ok) {
    char where[MAXNAME + MAXMESSAGE + 40];
    DescribeCondition(st, where, sizeof where, "READ");
    message = where;
    return false;
  }
  for (int k = 1; k <= count; ++k) {
    // Asking for greater than zero also refuses a NaN, which fails the comparison.
    if (FREQ[k] > 0.0f) continue;
    char value[40], text[MAXNAME + 160];
    ShowReal(FREQ[k], value, sizeof value);
    std::snprintf(text, sizeof text, "%s:%ld: frequency %d is %s; every frequency must be greater than zero",
                  unit.name, lines[k], k, value);
    message = text;
    return false;
  }
  return true;
}

void PeriodsOfFrequencies(const float FREQ[], int count, float PER[]) {
  // With a count of 3, PER[1] is 1 / FREQ[3] and PER[3] is 1 / FREQ[1], so rising frequencies give
  // rising periods.
  for (int j = 1; j <= count; ++j) PER[j] = 1.0f / FREQ[count + 1 - j];
}

FrequencyFile ReadFrequencyFile(const std::string& path, int count) {
  FrequencyFile out;
  FileInput input;
  char cause[200];
  if (!input.Open(path.c_str(), cause, sizeof cause, &out.error)) {
    out.status = FrequencyFile::Status::FileError;
    out.message = path + ": cannot open: " + cause;
    return out;
  }
  std::vector<float> FREQ(static_cast<std::size_t>(count) + 1, 0.0f);
  std::vector<long> lines(static_cast<std::size_t>(count) + 1);
  if (!ReadFrequencies(input.unit(), count, FREQ.data(), lines.data(), out.message)) {
    const InputSource* source = input.unit().source;
    // A nonzero readErrno marks a failure of the file itself; otherwise its contents are at fault.
    out.error = source ? source->readErrno : 0;
    out.status = out.error != 0 ? FrequencyFile::Status::FileError : FrequencyFile::Status::BadData;
    return out;
  }
  std::vector<float> PER(static_cast<std::size_t>(count) + 1);
  PeriodsOfFrequencies(FREQ.data(), count, PER.data());
  out.PER.assign(PER.begin() + 1, PER.end());
  return out;
}
