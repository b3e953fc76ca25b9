#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "charts.h"

// What the command line asks for.
struct PlotOptions {
  std::string outputDir;
  bool png = false;
  bool pdf = false;
  bool overlay = false;           // every motion's curves in one picture of each spectrum
  std::vector<Spectrum> spectra;  // in the order given, each once; none given: psv and psa
  ChartOptions chart;             // title and units
  std::vector<std::string> files;
};

// Parses the arguments into `options`. Returns -1 to go on, otherwise the exit status: 0 after --help
// (on `out`) or --version, 2 after a message on `err` for bad usage. --png and --pdf are bad usage in
// a build without cairo.
int ParsePlotArguments(int argc, const char* const* argv, PlotOptions& options, std::FILE* out, std::FILE* err);

// The korvab-plot command: reads spectral data files and writes the pictures of each motion.
// Messages go to `err`, the names of the files written to `out`. Returns the exit status: 0 when
// every picture was written; 1 when a file could not be read or a picture not written; 2 for bad
// usage or a file that is not a spectral data file. No picture is written unless every data file
// reads well.
int RunPlotCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
