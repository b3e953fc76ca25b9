#pragma once

#include <pybind11/pybind11.h>

// Adds the measures' functions (process, integrate, fas, measures) to the module.
void RegisterMeasures(pybind11::module_& m);
