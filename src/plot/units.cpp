/*
 * Holds the choice of plot units and converts file values, which are in cm and g, to them. The two
 * setters store a unit's name together with its factor, and InUnits and GravityFactor then use
 * those factors.
 */
#include "units.h"

bool SetLengthUnit(std::string_view name, PlotUnits& units) {
  const struct {
    const char* name;
    double perCm;
  } LENGTHS[] = {{"cm", 1.0}, {"m", 0.01}, {"in", 1.0 / 2.54}};
  // An unknown name returns false and leaves `units` unchanged.
  for (const auto& l : LENGTHS) {
    if (name != l.name) continue;
    units.length = l.name;
    units.perCm = l.perCm;
    return true;
  }
  return false;
}

bool SetAccelerationUnit(std::string_view name, PlotUnits& units) {
  const struct {
    const char* name;
    double perG;
  } ACCELERATIONS[] = {{"g", 1.0}, {"m/s2", 9.81}, {"cm/s2", 981.0}};
  for (const auto& a : ACCELERATIONS) {
    if (name != a.name) continue;
    units.acceleration = a.name;
    units.perG = a.perG;
    return true;
  }
  return false;
}

SpectralFile InUnits(const SpectralFile& file, const PlotUnits& units) {
  SpectralFile out = file;
  for (SpectralRow& row : out.rows) {
    // Velocities take the length factor too, since the second stays the same. PER and RATIO are
    // not scaled.
    for (float SpectralRow::*length : {&SpectralRow::RD, &SpectralRow::RV, &SpectralRow::PRV}) {
      row.*length = static_cast<float>(row.*length * units.perCm);
    }
    for (float SpectralRow::*acceleration : {&SpectralRow::AA, &SpectralRow::PAA}) {
      row.*acceleration = static_cast<float>(row.*acceleration * units.perG);
    }
  }
  return out;
}

// With "in" and "g" this gives 981 / 2.54, about 386.2; with "m" and "m/s2" it gives 1.
double GravityFactor(const PlotUnits& units) { return 981.0 * units.perCm / units.perG; }

std::string ShownUnit(const std::string& unit) {
  if (unit.ends_with("/s2")) return unit.substr(0, unit.size() - 1) + "\u00b2";
  return unit;
}
