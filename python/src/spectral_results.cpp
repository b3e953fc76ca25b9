/*
 * Collects computed spectra into one array per output column and hands them to Python by name. The
 * constructor fixes the column order, values first and then peak times, and Fill must write in
 * that same order. Fill stops at the first non-finite value, leaving later entries unset.
 */
#include "spectral_results.h"

#include <cmath>
#include <cstdio>

#include "spectral_table.h"

namespace py = pybind11;

SpectralResults::SpectralResults(const std::vector<py::ssize_t>& shape) : shape_(shape) {
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) names_.push_back(c.python);
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
    if (c.time != 0) names_.push_back(c.pythonTime);
  }
  for (std::size_t k = 0; k < names_.size(); ++k) {
    arrays_.emplace_back(shape_);
    // Taken here so that Fill writes through plain pointers and touches no Python object.
    data_.push_back(arrays_.back().mutable_data());
  }
}

std::string SpectralResults::Fill(const OscillatorTask tasks[], std::size_t count, float PGAG) {
  for (std::size_t i = 0; i < count; ++i) {
    const SpectralValues v = ValuesOf(tasks[i], PGAG);
    // Runs on past the values into the time columns, matching the order of names_.
    std::size_t k = 0;
    for (; k < static_cast<std::size_t>(NCOLUMNS); ++k) data_[k][i] = v.value[k];
    for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
      if (c.time != 0) data_[k++][i] = tasks[i].TMAX[c.time];
    }
    for (int c = 0; c < NCOLUMNS; ++c) {
      if (std::isfinite(v.value[c])) continue;
      // The entry's index in the arrays' shape, [i0, i1, ...].
      std::string index;
      // Last dimension varies fastest: with shape [2, 3], i = 5 gives 5 % 3 = 2, then 1 % 2 = 1,
      // so "1, 2".
      std::size_t rest = i;
      for (std::size_t d = shape_.size(); d-- > 0;) {
        const std::size_t n = static_cast<std::size_t>(shape_[d]);
        index = std::to_string(rest % n) + (index.empty() ? "" : ", ") + index;
        rest /= n;
      }
      char text[200];
      std::snprintf(text, sizeof text, "%s[%s] = %g is not finite (period %.7g s, damping ratio %.7g)",
                    SPECTRAL_COLUMNS[c].python, index.c_str(), static_cast<double>(v.value[c]),
                    static_cast<double>(tasks[i].PER), static_cast<double>(tasks[i].DAMP));
      return text;
    }
  }
  return "";
}

void SpectralResults::Into(py::dict& result) const {
  for (std::size_t k = 0; k < names_.size(); ++k) result[names_[k]] = arrays_[k];
}
