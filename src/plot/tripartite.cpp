#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "chart_parts.h"
#include "charts.h"

namespace {

constexpr double PLOT_LONG_SIDE = 640.0;  // the longer side of the plot area
constexpr double GRAVITY = 981.0;         // cm/sec**2 in one g
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double LABEL_INSET = 26.0;      // from the lower end of a diagonal to its label
constexpr double LABEL_LIFT = 3.0;        // from the line to the label's baseline
constexpr double LABEL_SIZE = 11.0;

constexpr Color DISPLACEMENT_LINE{0x8c, 0xa6, 0xc8};
constexpr Color DISPLACEMENT_LABEL{0x2a, 0x4d, 0x7e};
constexpr Color ACCELERATION_LINE{0xcc, 0xa0, 0x86};
constexpr Color ACCELERATION_LABEL{0x85, 0x45, 0x22};

struct Axes {
  Frame frame;
  DecadeRange periods, velocities;
  LogScale x, y;
};

Point At(const Axes& axes, double u, double v) {
  return {LogPixel(axes.x, std::pow(10.0, u)), LogPixel(axes.y, std::pow(10.0, v))};
}

// One diagonal through the plot area, where log10(PRV) = c - log10(T) for a displacement and
// c + log10(T) for a pseudo-acceleration. Its label is kept in `labels` so that no line drawn later
// crosses it.
void AddDiagonal(Scene& scene, std::vector<Shape>& labels, const Axes& axes, double c, bool displacement,
                 const std::string& text) {
  int slope = displacement ? -1 : 1;
  double u0 = axes.periods.first, u1 = axes.periods.last;
  double v0 = axes.velocities.first, v1 = axes.velocities.last;
  double ua, ub;
  if (slope < 0) {
    ua = std::max(u0, c - v1);
    ub = std::min(u1, c - v0);
  } else {
    ua = std::max(u0, v0 - c);
    ub = std::min(u1, v1 - c);
  }
  if (!(ub - ua > 1e-9)) return;
  Point a = At(axes, ua, c + slope * ua);
  Point b = At(axes, ub, c + slope * ub);

  LineShape line;
  line.role = displacement ? "grid-displacement" : "grid-acceleration";
  line.from = a;
  line.to = b;
  line.stroke = Stroke{displacement ? DISPLACEMENT_LINE : ACCELERATION_LINE, 0.9, Dash::Dashed};
  scene.shapes.push_back(line);

  double dx = b.x - a.x, dy = b.y - a.y;
  double length = std::hypot(dx, dy);
  if (length < TextWidth(text, LABEL_SIZE) + LABEL_INSET + 12.0) return;
  double cx = dx / length, cy = dy / length;
  double angle = std::atan2(dy, dx);
  Point lift{LABEL_LIFT * std::sin(angle), -LABEL_LIFT * std::cos(angle)};
  // The label sits near the line's lower end: the upper decades hold the peak of the spectrum, while
  // the lowest values are met only at the ends of the period range. A falling line ends lowest at its
  // right, a rising one at its left.
  Point lower = slope < 0 ? b : a;
  double along = slope < 0 ? -LABEL_INSET : LABEL_INSET;
  TextShape label;
  label.role = displacement ? "label-displacement" : "label-acceleration";
  label.text = text;
  label.at = {lower.x + along * cx + lift.x, lower.y + along * cy + lift.y};
  label.size = LABEL_SIZE;
  label.anchor = slope < 0 ? Anchor::End : Anchor::Start;
  label.angle = angle * 180.0 / std::numbers::pi;
  label.halo = true;
  label.color = displacement ? DISPLACEMENT_LABEL : ACCELERATION_LABEL;
  labels.push_back(label);
}

// Decades of a diagonal quantity between lo and hi, ends included.
void DecadesWithin(double lo, double hi, int* first, int* last) {
  *first = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
  *last = static_cast<int>(std::floor(std::log10(hi) + 1e-9));
}

constexpr char TITLE[] = "Tripartite response spectrum";
constexpr char NOTE[] = "Diagonal grids: displacement (cm), falling to the right; pseudo-acceleration (g), rising";

}  // namespace

Scene BuildTripartite(const MotionPlot& plot) {
  double tLo, tHi;
  PeriodExtent(plot, &tLo, &tHi);
  double vLo = HUGE_VAL, vHi = 0.0;
  for (const SpectralFile* file : plot.curves) {
    for (const SpectralRow& row : file->rows) {
      if (!(row.PRV > 0.0f)) continue;
      vLo = std::min(vLo, static_cast<double>(row.PRV));
      vHi = std::max(vHi, static_cast<double>(row.PRV));
    }
  }
  if (!(vHi > 0.0)) vLo = vHi = 1.0;

  Axes axes;
  axes.periods = DecadesCovering(tLo, tHi);
  axes.velocities = DecadesCovering(vLo, vHi);
  int nx = axes.periods.last - axes.periods.first;
  int ny = axes.velocities.last - axes.velocities.first;
  double decade = PLOT_LONG_SIDE / std::max(nx, ny);
  axes.frame = Frame{MARGIN_LEFT, MARGIN_TOP, nx * decade, ny * decade};
  const Frame& frame = axes.frame;
  axes.x = LogScale{frame.x, decade, axes.periods.first};
  axes.y = LogScale{frame.y + frame.height, -decade, axes.velocities.first};

  double legendWidth = std::max(frame.width, LegendWidth(plot));
  Point legendCorner{frame.x, frame.y + frame.height + LEGEND_GAP};
  Scene scene;
  scene.width = std::ceil(frame.x + std::max(legendWidth, TitleWidth(TITLE, NOTE)) + MARGIN_RIGHT);
  scene.height = std::ceil(legendCorner.y + LegendHeight(plot, legendWidth) + MARGIN_BOTTOM);

  AddBackground(scene);
  AddTitle(scene, frame, TITLE, NOTE);
  AddPeriodAxis(scene, frame, axes.x, axes.periods);
  AddLogValueAxis(scene, frame, axes.y, axes.velocities, "velocity", "Pseudo-velocity PRV (cm/s)");

  double t0 = std::pow(10.0, axes.periods.first), t1 = std::pow(10.0, axes.periods.last);
  double w0 = std::pow(10.0, axes.velocities.first), w1 = std::pow(10.0, axes.velocities.last);
  std::vector<Shape> labels;
  int first, last;
  // Displacement D (cm): PRV = 2*pi*D/T.
  DecadesWithin(w0 * t0 / TWO_PI, w1 * t1 / TWO_PI, &first, &last);
  for (int k = first; k <= last; ++k) {
    AddDiagonal(scene, labels, axes, std::log10(TWO_PI) + k, true, DecimalLabel(1, k) + " cm");
  }
  // Pseudo-acceleration A (g): PRV = A*981*T/(2*pi).
  DecadesWithin(w0 * TWO_PI / (GRAVITY * t1), w1 * TWO_PI / (GRAVITY * t0), &first, &last);
  for (int k = first; k <= last; ++k) {
    AddDiagonal(scene, labels, axes, std::log10(GRAVITY / TWO_PI) + k, false, DecimalLabel(1, k) + " g");
  }

  scene.shapes.insert(scene.shapes.end(), labels.begin(), labels.end());
  AddCurves(scene, plot, axes.x, &SpectralRow::PRV, [&axes](double v) { return LogPixel(axes.y, v); }, true);
  AddFrame(scene, frame);
  AddLegend(scene, plot, legendCorner, legendWidth);
  return scene;
}
