#pragma once

#include <string>
#include <utility>
#include <vector>

#if KORVAB_SPECTRA_EXTRAS
#include "extras_options.h"
#endif
#include "option_table.h"
#include "record_file.h"

// What korvab-spectra's command line asks for.
enum class Precision { Double, Program };
enum class TableFormat { Csv, Json };
enum class PlotKind { Psa, Tripartite, Sd, Sa };

struct SpectraRequest {
  // The periods in seconds as given (or from --frequencies, their inverses); empty: the standard set.
  std::vector<double> periods;
  std::vector<std::string> periodTexts;  // the texts given, for the program's float32 of each
  bool fromFrequencies = false;
  std::vector<double> damping{0.05};
  std::vector<std::string> dampingTexts{"0.05"};
  Precision precision = Precision::Double;
  double freeVibration = 0.0;  // seconds of zeros after each record (double precision only)
  bool rotd = false;
  std::vector<double> percentiles{50.0, 100.0};
  std::vector<std::pair<std::string, std::string>> pairs;  // --pair A,B: components named by their files
};

struct SpectraCommandLine {
  enum class Stop { None, Help, Version, BadUsage };
  Stop stop = Stop::None;
  std::string message;  // BadUsage: what is wrong
  SpectraRequest request;
  ReadOptions read;
  bool skipUnreadable = false;
  std::string output;  // -o; empty: standard output
  TableFormat format = TableFormat::Csv;
  std::string plot;    // --plot FILE.svg|png|pdf, or empty
  PlotKind plotKind = PlotKind::Psa;
  int threads = 0;     // 0: every processor the process may use
  bool quiet = false;  // no line per record, no progress bar
  std::vector<std::string> inputs;  // record files and directories, at least one
#if KORVAB_SPECTRA_EXTRAS
  ExtrasRequest extras;  // processing, processed records saved, the tables beside the main one
#endif
};

// Options begin with "-" before a lone "--"; a value is the next argument or joined by "=" to a long
// option; the last of a repeated option counts (--pair adds a pair each time). `threadsVariable` is
// KORVAB_THREADS's value (null or empty: unset), which --threads overrides.
SpectraCommandLine ParseSpectraCommandLine(int argc, const char* const* argv, const char* threadsVariable = nullptr);

const OptionTable& SpectraOptions();
const std::string& SpectraUsageLine();
