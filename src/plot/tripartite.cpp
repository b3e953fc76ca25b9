#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "chart_parts.h"
#include "charts.h"

namespace {

constexpr double PLOT_LONG_SIDE = 640.0;  // the longer side of the plot area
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
  LogRange periods, velocities;
  LogScale x, y;
};

Point At(const Axes& axes, double u, double v) {
  return {LogPixel(axes.x, std::pow(10.0, u)), LogPixel(axes.y, std::pow(10.0, v))};
}

// The box a label takes, about its centre.
struct LabelBox {
  double x, y, halfWidth, halfHeight;
  bool Overlaps(const LabelBox& o) const {
    return std::fabs(x - o.x) < halfWidth + o.halfWidth && std::fabs(y - o.y) < halfHeight + o.halfHeight;
  }
};

// One diagonal through the plot area, where log10(PRV) = c - log10(T) for a displacement and
// c + log10(T) for a pseudo-acceleration. Its label is kept in `labels` so that no line drawn later
// crosses it; it goes near the line's lower end, or its upper end when a label placed before takes
// that room, or is left out when both are taken.
void AddDiagonal(Scene& scene, std::vector<Shape>& labels, std::vector<LabelBox>& boxes, const Axes& axes, double c,
                 bool displacement, const std::string& text) {
  int slope = displacement ? -1 : 1;
  double u0 = std::log10(axes.periods.lo), u1 = std::log10(axes.periods.hi);
  double v0 = std::log10(axes.velocities.lo), v1 = std::log10(axes.velocities.hi);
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
  const double width = TextWidth(text, LABEL_SIZE);
  for (const bool lowerEnd : {true, false}) {
    const bool fromRight = (slope < 0) == lowerEnd;  // the label runs back from the line's right end
    const Point end = fromRight ? b : a;
    const double along = fromRight ? -LABEL_INSET : LABEL_INSET;
    TextShape label;
    label.role = displacement ? "label-displacement" : "label-acceleration";
    label.text = text;
    label.at = {end.x + along * cx + lift.x, end.y + along * cy + lift.y};
    label.size = LABEL_SIZE;
    label.anchor = fromRight ? Anchor::End : Anchor::Start;
    label.angle = angle * 180.0 / std::numbers::pi;
    label.halo = true;
    label.color = displacement ? DISPLACEMENT_LABEL : ACCELERATION_LABEL;
    const double middle = (fromRight ? -0.5 : 0.5) * width;
    const LabelBox box{label.at.x + middle * cx, label.at.y + middle * cy,
                       0.5 * (std::fabs(cx) * width + std::fabs(cy) * LABEL_SIZE),
                       0.5 * (std::fabs(cy) * width + std::fabs(cx) * LABEL_SIZE)};
    if (std::any_of(boxes.begin(), boxes.end(), [&box](const LabelBox& o) { return box.Overlaps(o); })) continue;
    boxes.push_back(box);
    labels.push_back(label);
    return;
  }
}

// Decades of a diagonal quantity between lo and hi, ends included.
void DecadesWithin(double lo, double hi, int* first, int* last) {
  *first = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
  *last = static_cast<int>(std::floor(std::log10(hi) + 1e-9));
}

constexpr char TITLE[] = "Tripartite response spectrum";

}  // namespace

Scene BuildTripartite(const MotionPlot& plot, const ChartOptions& options) {
  const PlotUnits& units = options.units;
  const std::string length = ShownUnit(units.length), acceleration = ShownUnit(units.acceleration);
  const std::string title = options.title.empty() ? TITLE : options.title;
  const std::string note = "Diagonal grids: displacement (" + length + "), falling to the right; pseudo-acceleration (" +
                           acceleration + "), rising";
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
  axes.periods = LogRangeCovering(tLo, tHi);
  axes.velocities = LogRangeCovering(vLo, vHi);
  double nx = axes.periods.Decades();
  double ny = axes.velocities.Decades();
  double decade = PLOT_LONG_SIDE / std::max(nx, ny);
  axes.frame = Frame{MARGIN_LEFT, MARGIN_TOP, nx * decade, ny * decade};
  const Frame& frame = axes.frame;
  axes.x = LogScale{frame.x, decade, std::log10(axes.periods.lo)};
  axes.y = LogScale{frame.y + frame.height, -decade, std::log10(axes.velocities.lo)};

  const std::vector<std::string> labels = CurveLabels(plot);
  double legendWidth = std::max(frame.width, LegendWidth(plot, labels));
  Point legendCorner{frame.x, frame.y + frame.height + LEGEND_GAP};
  Scene scene;
  scene.width = std::ceil(frame.x + std::max(legendWidth, TitleWidth(title, note)) + MARGIN_RIGHT);
  scene.height = std::ceil(legendCorner.y + LegendHeight(plot, labels, legendWidth) + MARGIN_BOTTOM);

  AddBackground(scene);
  AddTitle(scene, frame, title, note);
  AddPeriodAxis(scene, frame, axes.x, axes.periods);
  AddLogValueAxis(scene, frame, axes.y, axes.velocities, "velocity", "Pseudo-velocity PRV (" + length + "/s)");

  const double gravity = GravityFactor(units);
  double t0 = axes.periods.lo, t1 = axes.periods.hi;
  double w0 = axes.velocities.lo, w1 = axes.velocities.hi;
  std::vector<Shape> diagonalLabels;
  std::vector<LabelBox> boxes;
  int first, last;
  // Displacement D: PRV = 2*pi*D/T.
  DecadesWithin(w0 * t0 / TWO_PI, w1 * t1 / TWO_PI, &first, &last);
  for (int k = first; k <= last; ++k) {
    AddDiagonal(scene, diagonalLabels, boxes, axes, std::log10(TWO_PI) + k, true, DecimalLabel(1, k) + " " + length);
  }
  // Pseudo-acceleration A: PRV = A*gravity*T/(2*pi).
  DecadesWithin(w0 * TWO_PI / (gravity * t1), w1 * TWO_PI / (gravity * t0), &first, &last);
  for (int k = first; k <= last; ++k) {
    AddDiagonal(scene, diagonalLabels, boxes, axes, std::log10(gravity / TWO_PI) + k, false,
                DecimalLabel(1, k) + " " + acceleration);
  }

  scene.shapes.insert(scene.shapes.end(), diagonalLabels.begin(), diagonalLabels.end());
  AddCurves(scene, plot, axes.x, &SpectralRow::PRV, [&axes](double v) { return LogPixel(axes.y, v); }, true, labels,
            frame);
  AddFrame(scene, frame);
  AddLegend(scene, plot, labels, legendCorner, legendWidth);
  return scene;
}
