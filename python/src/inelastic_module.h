#pragma once

#include <pybind11/pybind11.h>

// Adds the yielding oscillators' functions to the extension.
void RegisterInelastic(pybind11::module_& m);
