#include "motion_plot.h"

#include <algorithm>
#include <cstring>

std::string FileStem(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::vector<MotionPlot> GroupMotions(const std::vector<SpectralFile>& files) {
  std::vector<MotionPlot> plots;
  for (const SpectralFile& file : files) {
    auto same = [&file](const MotionPlot& plot) {
      const SpectralFile& first = *plot.curves.front();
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
