/*
 * Builds the PAA chart as a Scene: a logarithmic period axis, a linear value axis starting at zero
 * and the curves of the plot. The data extents are found first, because the axis ranges, the pixel
 * scales, the legend position and the scene size each build on the step before. Shapes are then
 * appended in drawing order, so the background and grid lie under the curves, and the frame and
 * legend come last.
 */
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

Scene BuildPseudoAcceleration(const MotionPlot& plot) {
  double tLo, tHi;
  PeriodExtent(plot, &tLo, &tHi);
  double aHi = 0.0;
  for (const SpectralFile* file : plot.curves) {
    for (const SpectralRow& row : file->rows) aHi = std::max(aHi, static_cast<double>(row.PAA));
  }
  DecadeRange periods = DecadesCovering(tLo, tHi);
  LinearRange accelerations = RoundLinearRange(aHi);

  Frame frame{MARGIN_LEFT, MARGIN_TOP, PLOT_WIDTH, PLOT_HEIGHT};
  // Pixels per decade: a range from -2 to 1 spans three decades of 640 / 3, about 213 pixels each.
  LogScale x{frame.x, frame.width / (periods.last - periods.first), periods.first};
  // The factor is negative because pixel y grows downward, which puts zero on the frame's bottom
  // edge.
  LinearScale y{frame.y + frame.height, -frame.height / accelerations.top};

  double legendWidth = std::max(frame.width, LegendWidth(plot));
  Point legendCorner{frame.x, frame.y + frame.height + LEGEND_GAP};
  Scene scene;
  scene.width = std::ceil(frame.x + std::max(legendWidth, TitleWidth(TITLE, NOTE)) + MARGIN_RIGHT);
  scene.height = std::ceil(legendCorner.y + LegendHeight(plot, legendWidth) + MARGIN_BOTTOM);

  AddBackground(scene);
  AddTitle(scene, frame, TITLE, NOTE);
  AddPeriodAxis(scene, frame, x, periods);
  // Rounded, not truncated: in doubles 0.3 / 0.1 falls just below 3, and truncating would lose the
  // top grid line.
  int steps = static_cast<int>(std::lround(accelerations.top / accelerations.step));
  for (int k = 0; k <= steps; ++k) {
    double value = k * accelerations.step;
    double py = LinearPixel(y, value);
    LineShape line;
    line.role = "grid-acceleration";
    line.from = {frame.x, py};
    line.to = {frame.x + frame.width, py};
    line.stroke = Stroke{MAJOR_GRID, 0.9, Dash::Solid};
    scene.shapes.push_back(line);
    TextShape label;
    label.role = "label-acceleration";
    label.text = StepLabel(value, accelerations.step);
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

  AddCurves(scene, plot, x, &SpectralRow::PAA, [&y](double v) { return LinearPixel(y, v); }, false);
  AddFrame(scene, frame);
  AddLegend(scene, plot, legendCorner, legendWidth);
  return scene;
}
