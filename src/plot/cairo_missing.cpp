#include "cairo_writer.h"

// The build without cairo: SVG only.

bool CAIRO_OUTPUT_AVAILABLE() { return false; }

bool WRITE_PNG(const Scene&, const std::string&, double, std::string& error) {
  error = "this build of korvab-plot has no PNG output (cairo was not found when it was configured)";
  return false;
}

bool WRITE_PDF(const Scene&, const std::string&, std::string& error) {
  error = "this build of korvab-plot has no PDF output (cairo was not found when it was configured)";
  return false;
}
