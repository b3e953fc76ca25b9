#pragma once

#include <pybind11/pybind11.h>

// Adds the record files' functions to the module: read_record, read_records, pair_components and
// spectral_columns (records_module.cpp).
void RegisterRecords(pybind11::module_& m);
