#pragma once

// The options of korvab-spectra beyond the elastic spectra (processing, processed records saved,
// the measures', Fourier and constant-ductility tables) and what they ask for.

#include <string>
#include <vector>

#include "option_table.h"
#include "processing.h"

enum class SaveFormat { Columns, At2 };

struct ExtrasRequest {
  bool process = false;  // a processing option was given
  ProcessingOptions processing;
  std::string saveProcessed;  // --save-processed DIR, or empty
  SaveFormat saveFormat = SaveFormat::Columns;
  bool saveFormatGiven = false;
  bool measures = false, fas = false;
  std::vector<double> ductility;  // --ductility targets; empty: no such table
  double alpha = 0.0;
  bool alphaGiven = false;
};

// The options' rows, their ids beyond the command's own.
const OptionTable& ExtraOptions();
// Reads the value of the extra option `id` into the request; false, with the reason, when it is bad.
bool ParseExtraOption(int id, const std::string& value, ExtrasRequest& request, std::string& message);
// What is wrong with the request once every option is read (`output`: -o, empty for standard
// output); empty when nothing is.
std::string ExtrasUsageError(const ExtrasRequest& request, const std::string& output);

