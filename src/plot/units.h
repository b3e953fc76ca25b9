#pragma once

#include <string>
#include <string_view>

#include "spectral_file.h"

// The units a picture shows its values in. The data files hold lengths in cm (RD; RV and PRV in
// cm/s) and accelerations in g (AA, PAA), with g = 981 cm/s**2 as the program takes it.
struct PlotUnits {
  std::string length = "cm";        // RD, and the velocities in length/s
  double perCm = 1.0;               // the length unit's value of 1 cm
  std::string acceleration = "g";   // AA and PAA
  double perG = 1.0;                // the acceleration unit's value of 1 g
};

// Sets the length unit from "cm", "m" or "in"; the acceleration unit from "g", "m/s2" or "cm/s2".
// False for any other name.
bool SetLengthUnit(std::string_view name, PlotUnits& units);
bool SetAccelerationUnit(std::string_view name, PlotUnits& units);

// The file's values in the units: RD, RV and PRV times perCm, AA and PAA times perG.
SpectralFile InUnits(const SpectralFile& file, const PlotUnits& units);

// The pseudo-velocity (length/s) of a pseudo-acceleration of one unit at a period of 2*pi s:
// PRV = A * T * GravityFactor / (2*pi); 981 for cm and g.
double GravityFactor(const PlotUnits& units);

// How a unit is written on the axes: "m/s²" for m/s2.
std::string ShownUnit(const std::string& unit);
