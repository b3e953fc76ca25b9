/*
 * Reads the file through ReadSpectralDataFile, then checks the values a plot depends on. The first
 * bad value ends the read with BadData and a message placed by path, line and column, while zero
 * PRVs are gathered into one warning. `out` is already filled when a check refuses it, so go by
 * the status.
 */
#include "spectral_file.h"

#include <cstdio>

namespace {

std::string Place(const std::string& path, long line, int column) {
  return path + ":" + std::to_string(line) + (column > 0 ? ":" + std::to_string(column) : "") + ": ";
}

std::string ShowValue(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(value));
  return text;
}

ReadOutcome Refused(std::string message) {
  ReadOutcome outcome;
  outcome.status = ReadStatus::BadData;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

ReadOutcome ReadSpectralFile(const std::string& path, SpectralFile& out) {
  const SpectralFileOutcome read = ReadSpectralDataFile(path, out);
  ReadOutcome outcome;
  if (read.status != ReadStatus::Ok) {
    outcome.status = read.status;
    outcome.message = read.message;
    return outcome;
  }
  if (out.DAMP < 0.0f) return Refused(Place(path, 3, 6) + "DAMP is negative (" + ShowValue(out.DAMP) + ")");
  long firstZero = 0;
  std::int32_t zeroPeriod = 0, zeros = 0;
  for (std::size_t i = 0; i < out.rows.size(); ++i) {
    const SpectralRow& row = out.rows[i];
    const std::string period = " of period " + std::to_string(i + 1);
    // Negated so that a NaN period is refused too.
    if (!(row.PER > 0.0f)) {
      return Refused(Place(path, row.line, 4) + "PER" + period + " is " + ShowValue(row.PER) +
                     ": a period must be positive");
    }
    if (row.PRV < 0.0f || row.PAA < 0.0f) {
      const bool prv = row.PRV < 0.0f;
      return Refused(Place(path, row.line, prv ? 34 : 54) + (prv ? "PRV" : "PAA") + period + " is negative (" +
                     ShowValue(prv ? row.PRV : row.PAA) + ")");
    }
    // The count rises only at a zero PRV, and its old value picks out the first.
    if (row.PRV == 0.0f && zeros++ == 0) {
      firstZero = row.line;
      zeroPeriod = static_cast<std::int32_t>(i + 1);
    }
  }
  if (zeros > 0) {
    // Three zeros name the first and add "as is that of 2 more".
    std::string others = zeros == 1 ? "" : ", as is that of " + std::to_string(zeros - 1) + " more";
    outcome.warnings.push_back(Place(path, firstZero, 34) + "PRV of period " + std::to_string(zeroPeriod) +
                               " is zero" + others + "; the tripartite plot leaves " +
                               (zeros == 1 ? "the point" : "these points") + " out");
  }
  return outcome;
}
