#pragma once

#include <cstdio>

// The korvab-plot command: reads spectral data files and writes the pictures of each motion.
// Messages go to `err`, the names of the files written to `out`. Returns the exit status: 0 when
// every picture was written; 1 when a file could not be read or a picture not written; 2 for bad
// usage or a file that is not a spectral data file. No picture is written unless every data file
// reads well.
int RunPlotCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
