/*
 * Reports that cairo output is unavailable, and has both writers fail with a reason in `error`
 * without using the scene or the path.
 */
#include "cairo_writer.h"

// The build without cairo: SVG only.

bool CairoOutputAvailable() { return false; }

bool WritePng(const Scene&, const std::string&, double, std::string& error) {
  error = "this build of korvab-plot has no PNG output (cairo was not found when it was configured)";
  return false;
}

bool WritePdf(const Scene&, const std::string&, std::string& error) {
  error = "this build of korvab-plot has no PDF output (cairo was not found when it was configured)";
  return false;
}
