#pragma once

#include "motion_plot.h"
#include "scene.h"

// The two pictures of a motion. Both put the plot area in a rectangle of role "frame" and map
// periods to x by LogScale{frame.x, frame.width / decades, first decade}, with the period decades
// chosen by DecadesCovering over every period of the motion.

// Pseudo-velocity PRV (cm/sec) against period, both on log axes with decades of equal length, so the
// diagonal grids of constant displacement (PRV = 2*pi*D/T, in cm) and of constant pseudo-acceleration
// (PRV = A*981*T/(2*pi), in g) run at 45 degrees. y = frame.y + (last decade - log10(PRV)) * decade
// length, the PRV decades chosen by DecadesCovering over every positive PRV. Points whose PRV is
// zero are left out.
Scene BuildTripartite(const MotionPlot& plot);

// Pseudo-acceleration PAA (g) against period: log period axis, linear PAA axis from zero to the
// RoundLinearRange of the largest PAA: y = frame.y + frame.height * (1 - PAA / top).
Scene BuildPseudoAcceleration(const MotionPlot& plot);

// The curve's label in the legend and its tooltip: "5.0% damping".
std::string DampingLabel(float DAMP);
