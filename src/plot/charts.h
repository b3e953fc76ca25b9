#pragma once

#include <string>
#include <string_view>

#include "motion_plot.h"
#include "scene.h"
#include "units.h"

// The pictures of a motion (or of an overlay of motions). Each puts the plot area in a rectangle of
// role "frame" and maps periods to x by LogScale{frame.x, decade length, log10(periods.lo)}, the
// period range LogRangeCovering every period of the picture's curves. The files' values are already
// in `options.units` (InUnits).

enum class Spectrum : unsigned char {
  Tripartite,          // psv: pseudo-velocity, with the displacement and pseudo-acceleration grids
  Displacement,        // sd: relative displacement RD
  PseudoAcceleration,  // psa: PAA
  Acceleration,        // sa: absolute acceleration AA
};

struct ChartOptions {
  std::string title;  // the picture's title; empty: the spectrum's own
  PlotUnits units;
};

// The spectrum a --spectrum name ("psv", "sd", "psa", "sa") asks for; false for another name.
bool SpectrumNamed(std::string_view name, Spectrum* spectrum);
// What ends the picture's file name: "_tripartite", "_sd", "_psa", "_sa".
const char* PictureSuffix(Spectrum spectrum);

// Pseudo-velocity PRV against period, both on log axes with decades of equal length, so the
// diagonal grids of constant displacement (PRV = 2*pi*D/T) and of constant pseudo-acceleration
// (PRV = A*T*GravityFactor/(2*pi)) run at 45 degrees. y = frame.y + (log10(velocities.hi) -
// log10(PRV)) * decade length, the PRV range LogRangeCovering every positive PRV. Points whose PRV is
// zero are left out.
Scene BuildTripartite(const MotionPlot& plot, const ChartOptions& options = {});

// RD, PAA or AA against period: log period axis, linear value axis from zero to the RoundLinearRange
// of the largest value, y = frame.y + frame.height * (1 - value / top). When undamped curves reach
// more than 1.5 times the largest value of the damped ones, the axis is fitted to the damped curves
// and the undamped ones are clipped at the frame, their legend entries giving their peaks.
Scene BuildValueSpectrum(const MotionPlot& plot, Spectrum spectrum, const ChartOptions& options = {});
