#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "kernel.h"

// The spectral values of a call's oscillators as the module returns them: one float32 array of the
// call's shape for each column of SPECTRAL_COLUMNS and for the time of each of their maxima, under
// the columns' Python names (rd ... ratio, t_rd ...). Shared by every call that returns spectra.
class SpectralResults {
 public:
  // Makes the arrays; with the GIL held.
  explicit SpectralResults(const std::vector<pybind11::ssize_t>& shape);

  // Fills entries [0, count) in the arrays' order from tasks[0 .. count), each with the motion's
  // peak ground acceleration in g; may run without the GIL. Returns "" or, for the first value that
  // is not finite, the sentence of the exception to raise.
  std::string Fill(const OscillatorTask tasks[], std::size_t count, float PGAG);

  // Puts the arrays into the results under their names.
  void Into(pybind11::dict& result) const;

 private:
  std::vector<pybind11::ssize_t> shape_;
  std::vector<const char*> names_;
  std::vector<pybind11::array_t<float>> arrays_;
  std::vector<float*> data_;
};
