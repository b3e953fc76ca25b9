/*
 * Gathers the files that were read into motions and names what the pictures show of them.
 * GroupMotions and Overlay copy pointers, not files, so the files must outlive every MotionPlot
 * made from them and stay in place in memory. GroupMotions takes its stems from FileStem, and
 * Overlay and CurveLabel settle the legend's names.
 */
#include "motion_plot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scene.h"

std::string FileStem(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The directory is cut off first, so the dot in "runs.v2/ELCNS" is not taken for the start of an
  // extension.
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::vector<MotionPlot> GroupMotions(const std::vector<SpectralFile>& files) {
  std::vector<MotionPlot> plots;
  for (const SpectralFile& file : files) {
    auto same = [&file](const MotionPlot& plot) {
      const SpectralFile& first = *plot.curves.front();
      // memcmp takes the whole fixed-length fields, which are padded with blanks and need no null
      // at the end.
      return std::memcmp(first.MTIT, file.MTIT, sizeof file.MTIT) == 0 &&
             std::memcmp(first.EQN, file.EQN, sizeof file.EQN) == 0;
    };
    auto found = std::find_if(plots.begin(), plots.end(), same);
    if (found != plots.end()) {
      found->curves.push_back(&file);
      continue;
    }
    MotionPlot plot;
    plot.curves.push_back(&file);
    std::string base = FileStem(file.path);
    if (base.empty()) base = "spectrum";
    plot.stem = base;
    // Each try starts from base again, so a third ELCNS becomes ELCNS_3, not ELCNS_2_3.
    for (int n = 2; std::any_of(plots.begin(), plots.end(), [&](const MotionPlot& p) { return p.stem == plot.stem; });
         ++n) {
      plot.stem = base + "_" + std::to_string(n);
    }
    plots.push_back(std::move(plot));
  }
  for (MotionPlot& plot : plots) {
    std::stable_sort(plot.curves.begin(), plot.curves.end(),
                     [](const SpectralFile* a, const SpectralFile* b) { return a->DAMP < b->DAMP; });
  }
  return plots;
}

MotionPlot Overlay(const std::vector<MotionPlot>& motions) {
  MotionPlot all;
  all.stem = "overlay";
  all.overlay = true;
  bool named = false;
  // One labelled motion is enough to label every curve, because labels has to run parallel to
  // curves.
  for (const MotionPlot& plot : motions) named = named || !plot.labels.empty();
  for (const MotionPlot& plot : motions) {
    if (named) {
      for (std::size_t i = 0; i < plot.curves.size(); ++i) {
        all.labels.push_back(i < plot.labels.size() ? plot.labels[i] : CurveLabel(plot, i));
      }
    }
    all.curves.insert(all.curves.end(), plot.curves.begin(), plot.curves.end());
  }
  return all;
}

std::string CurveLabel(const MotionPlot& plot, std::size_t index) {
  const SpectralFile& file = *plot.curves[index];
  char damping[48];
  std::snprintf(damping, sizeof damping, "%.1f%% damping", static_cast<double>(file.DAMP) * 100.0);
  const bool several = std::any_of(plot.curves.begin(), plot.curves.end(), [&file](const SpectralFile* other) {
    return std::memcmp(other->EQN, file.EQN, sizeof file.EQN) != 0 ||
           std::memcmp(other->MTIT, file.MTIT, sizeof file.MTIT) != 0;
  });
  // An overlay that holds a single motion keeps the short label, as in that motion's own picture.
  if (!plot.overlay || !several) return damping;
  std::string name = ShownText(file.EQN, 60);
  return (name.empty() ? FileStem(file.path) : name) + ", " + damping;
}
