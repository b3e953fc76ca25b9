#include <algorithm>
#include <cmath>

#include "chart_parts.h"
#include "charts.h"

namespace {

constexpr double PLOT_WIDTH = 640.0;
constexpr double PLOT_HEIGHT = 400.0;

constexpr char TITLE[] = "Pseudo-acceleration response spectrum";
constexpr char NOTE[] = "";

}  // namespace

Scene BUILD_PSEUDO_ACCELERATION(const MotionPlot& plot) {
  double tLo, tHi;
  PERIOD_EXTENT(plot, &tLo, &tHi);
  double aHi = 0.0;
  for (const SpectralFile* file : plot.curves) {
    for (const SpectralRow& row : file->rows) aHi = std::max(aHi, static_cast<double>(row.PAA));
  }
  DecadeRange periods = DECADES_COVERING(tLo, tHi);
  LinearRange accelerations = ROUND_LINEAR_RANGE(aHi);

  Frame frame{MARGIN_LEFT, MARGIN_TOP, PLOT_WIDTH, PLOT_HEIGHT};
  LogScale x{frame.x, frame.width / (periods.last - periods.first), periods.first};
  LinearScale y{frame.y + frame.height, -frame.height / accelerations.top};

  double legendWidth = std::max(frame.width, LEGEND_WIDTH(plot));
  Point legendCorner{frame.x, frame.y + frame.height + LEGEND_GAP};
  Scene scene;
  scene.width = std::ceil(frame.x + std::max(legendWidth, TITLE_WIDTH(TITLE, NOTE)) + MARGIN_RIGHT);
  scene.height = std::ceil(legendCorner.y + LEGEND_HEIGHT(plot, legendWidth) + MARGIN_BOTTOM);

  ADD_BACKGROUND(scene);
  ADD_TITLE(scene, frame, TITLE, NOTE);
  ADD_PERIOD_AXIS(scene, frame, x, periods);
  int steps = static_cast<int>(std::lround(accelerations.top / accelerations.step));
  for (int k = 0; k <= steps; ++k) {
    double value = k * accelerations.step;
    double py = LINEAR_PIXEL(y, value);
    LineShape line;
    line.role = "grid-acceleration";
    line.from = {frame.x, py};
    line.to = {frame.x + frame.width, py};
    line.stroke = Stroke{MAJOR_GRID, 0.9, Dash::Solid};
    scene.shapes.push_back(line);
    TextShape label;
    label.role = "label-acceleration";
    label.text = STEP_LABEL(value, accelerations.step);
    label.at = {frame.x - 7.0, py + 4.0};
    label.size = 11.5;
    label.anchor = Anchor::End;
    label.color = INK;
    scene.shapes.push_back(label);
  }
  TextShape heading;
  heading.role = "axis-title";
  heading.text = "Pseudo-acceleration PAA (g)";
  heading.at = {frame.x - 60.0, frame.y + frame.height / 2};
  heading.size = 13.0;
  heading.anchor = Anchor::Middle;
  heading.angle = -90.0;
  heading.color = INK;
  scene.shapes.push_back(heading);

  ADD_CURVES(scene, plot, x, &SpectralRow::PAA, [&y](double v) { return LINEAR_PIXEL(y, v); }, false);
  ADD_FRAME(scene, frame);
  ADD_LEGEND(scene, plot, legendCorner, legendWidth);
  return scene;
}
