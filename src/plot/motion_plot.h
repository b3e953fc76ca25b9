#pragma once

#include <string>
#include <vector>

#include "spectral_file.h"

// The files of one motion: the same run title and motion name, one curve per damping ratio.
struct MotionPlot {
  std::string stem;                          // the output names start with it
  std::vector<const SpectralFile*> curves;   // by ascending DAMP; files of equal DAMP in given order
  bool overlay = false;                      // the curves of several motions in one picture
  // The curves' names in the legend, one a curve, when a table gives them whole (a data file's
  // motion name holds 60 characters); empty: CurveLabel of each.
  std::vector<std::string> labels;
};

// Groups the files by MTIT and EQN, in the order in which each motion first appears. A motion's stem
// is the name of its first file without directory and extension ("ELCNS" for "runs/ELCNS.050"), or
// "spectrum" when nothing is left; a stem already taken by an earlier motion gets "_2", "_3" ...
std::vector<MotionPlot> GroupMotions(const std::vector<SpectralFile>& files);

// Every motion's curves in one picture named "overlay": the motions in the order of `motions`, each
// motion's curves by ascending DAMP (and their labels, when the motions have them).
MotionPlot Overlay(const std::vector<MotionPlot>& motions);

// The curve's name in the legend and its tooltip: "5.0% damping"; in an overlay of several motions,
// with the motion's name first: "IMPERIAL VALLEY 1940, 5.0% damping".
std::string CurveLabel(const MotionPlot& plot, std::size_t index);

// The name of a file without its directory and its last extension.
std::string FileStem(const std::string& path);
