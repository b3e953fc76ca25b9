#pragma once

// korvab-spectra beyond the elastic spectra: each record processed before its spectra (baseline,
// taper, padding, Butterworth filters), the processed records saved, and three more tables beside
// the main one: the measures of each record, its Fourier amplitude spectrum, and its
// constant-ductility spectra.

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extras_options.h"
#include "option_table.h"
#include "output_file.h"
#include "processing.h"
#include "record_file.h"
#include "workers.h"

enum class TableFormat;
// The names of the extra tables beside the main table `output`: "t.csv" gives "t.measures.csv",
// "t.fas.csv", "t.ductility.csv" (".json" for JSON lines).
std::string ExtraTableName(const std::string& output, const char* table, TableFormat format);
// Every file the request writes, for the inputs named: the extra tables and the processed records.
std::vector<std::string> ExtraOutputNames(const ExtrasRequest& request, const std::string& output, TableFormat format,
                                          const std::vector<std::string>& inputs);
// The name a processed record is saved under in `dir`.
std::string SavedRecordName(const std::string& dir, const std::string& recordPath, SaveFormat format);

using DoubleAccelerations = std::unordered_map<const Record*, std::vector<double>>;

// One run's extras: the processed records it owns, the outputs it writes. Each step prints what it
// must on standard error and returns the command's exit status (0 when it went well).
class Extras {
 public:
  Extras(const ExtrasRequest& request, TableFormat format, const std::string& output, Workers* workers);
  ~Extras();

  // Each record replaced by its processed copy (when processing is asked), its processed values in
  // cm/s2 in double kept for the double arithmetic, each processed record saved (and put in place) as it is made.
  int Process(std::vector<const Record*>& records);
  // The processing column of a record's rows: what was done to it, empty for a record as read.
  std::string ProcessingOf(const Record& record) const;
  // The double-precision accelerations that stand for the processed records' own, or null.
  const DoubleAccelerations* Accelerations() const { return accelerations_.empty() ? nullptr : &accelerations_; }
  // The extra tables of the records, written to temporary files; `periods` and `damping` those of the
  // spectra, for the constant-ductility table.
  int WriteTables(const std::vector<const Record*>& records, const std::vector<double>& periods,
                  const std::vector<double>& damping);
  // Every output put in place.
  int Commit();

 private:
  int Open(const std::string& name, CommandOutput*& out);
  const ExtrasRequest& request_;
  TableFormat format_;
  std::string output_;
  Workers* workers_;
  std::deque<Record> processed_;
  std::unordered_map<const Record*, std::string> text_;
  DoubleAccelerations accelerations_;
  std::deque<CommandOutput> outputs_;
};
