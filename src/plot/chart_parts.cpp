#include "chart_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "charts.h"

namespace {

constexpr double LEGEND_TEXT = 12.0;
constexpr double LEGEND_ROW = 18.0;
constexpr double LEGEND_PAD = 12.0;
constexpr double LEGEND_ENTRY = 150.0;   // width of one damping ratio's entry
constexpr double WIDE_DECADE = 120.0;    // a decade this long also gets labels at 2 and 5
constexpr std::size_t FEW_POINTS = 25;   // a curve of no more points shows each of them
constexpr double TITLE_SIZE = 17.0;
constexpr double NOTE_SIZE = 11.5;

std::string RunTitleLine(const MotionPlot& plot) {
  return "Run title: " + ShownText(plot.curves.front()->MTIT, 60);
}

std::string MotionLine(const MotionPlot& plot) { return "Motion: " + ShownText(plot.curves.front()->EQN, 60); }

int EntriesPerRow(double width) {
  return std::max(1, static_cast<int>((width - 2 * LEGEND_PAD) / LEGEND_ENTRY));
}

TextShape Label(const std::string& role, const std::string& text, Point at, double size, Anchor anchor) {
  TextShape t;
  t.role = role;
  t.text = text;
  t.at = at;
  t.size = size;
  t.anchor = anchor;
  t.color = INK;
  return t;
}

}  // namespace

std::string DampingLabel(float DAMP) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f%% damping", static_cast<double>(DAMP) * 100.0);
  return text;
}

Stroke CurveStroke(int index) {
  static const Color PALETTE[] = {{0xc0, 0x1c, 0x28}, {0x1a, 0x4f, 0xa0}, {0x1e, 0x84, 0x49}, {0x7b, 0x2d, 0x96},
                                  {0xd3, 0x62, 0x00}, {0x00, 0x83, 0x8f}, {0x6d, 0x4c, 0x1f}, {0xc2, 0x18, 0x7a},
                                  {0x2c, 0x3e, 0x50}, {0x00, 0x00, 0x00}};
  constexpr int COLORS = sizeof PALETTE / sizeof PALETTE[0];
  Stroke stroke;
  stroke.color = PALETTE[index % COLORS];
  stroke.width = 2.0;
  const Dash DASHES[] = {Dash::Solid, Dash::Dashed, Dash::Dotted};
  stroke.dash = DASHES[(index / COLORS) % 3];
  return stroke;
}

void PeriodExtent(const MotionPlot& plot, double* lo, double* hi) {
  *lo = HUGE_VAL;
  *hi = 0.0;
  for (const SpectralFile* file : plot.curves) {
    for (const SpectralRow& row : file->rows) {
      *lo = std::min(*lo, static_cast<double>(row.PER));
      *hi = std::max(*hi, static_cast<double>(row.PER));
    }
  }
}

void AddBackground(Scene& scene) {
  RectShape rect;
  rect.role = "background";
  rect.width = scene.width;
  rect.height = scene.height;
  rect.filled = true;
  rect.fill = Color{0xff, 0xff, 0xff};
  scene.shapes.push_back(rect);
}

double TitleWidth(const std::string& title, const std::string& note) {
  // Bold characters run about a tenth wider.
  return std::max(1.1 * TextWidth(title, TITLE_SIZE), TextWidth(note, NOTE_SIZE));
}

void AddTitle(Scene& scene, const Frame& frame, const std::string& title, const std::string& note) {
  TextShape heading = Label("title", title, {frame.x, 28.0}, TITLE_SIZE, Anchor::Start);
  heading.bold = true;
  scene.shapes.push_back(heading);
  if (note.empty()) return;
  TextShape line = Label("note", note, {frame.x, 48.0}, NOTE_SIZE, Anchor::Start);
  line.color = MINOR_LABEL;
  scene.shapes.push_back(line);
}

void AddPeriodAxis(Scene& scene, const Frame& frame, const LogScale& scale, const DecadeRange& range) {
  double bottom = frame.y + frame.height;
  bool wide = std::fabs(scale.perDecade) >= WIDE_DECADE;
  for (int k = range.first; k <= range.last; ++k) {
    for (int m = 1; m <= 9; ++m) {
      if (k == range.last && m > 1) break;
      double x = LogPixel(scale, m * std::pow(10.0, k));
      bool major = m == 1;
      LineShape line;
      line.role = major ? "grid-period" : "grid-period-minor";
      line.from = {x, frame.y};
      line.to = {x, bottom};
      line.stroke = Stroke{major ? MAJOR_GRID : MINOR_GRID, major ? 0.9 : 0.7, Dash::Solid};
      scene.shapes.push_back(line);
      if (!major && !(wide && (m == 2 || m == 5))) continue;
      TextShape label = Label(major ? "label-period" : "label-period-minor", DecimalLabel(m, k),
                              {x, bottom + 17.0}, major ? 11.5 : 10.0, Anchor::Middle);
      if (!major) label.color = MINOR_LABEL;
      scene.shapes.push_back(label);
    }
  }
  scene.shapes.push_back(Label("axis-title", "Period T (s)", {frame.x + frame.width / 2, bottom + 40.0}, 13.0,
                               Anchor::Middle));
}

void AddLogValueAxis(Scene& scene, const Frame& frame, const LogScale& scale, const DecadeRange& range,
                        const std::string& role, const std::string& title) {
  bool wide = std::fabs(scale.perDecade) >= WIDE_DECADE;
  for (int k = range.first; k <= range.last; ++k) {
    for (int m = 1; m <= 9; ++m) {
      if (k == range.last && m > 1) break;
      double y = LogPixel(scale, m * std::pow(10.0, k));
      bool major = m == 1;
      LineShape line;
      line.role = major ? "grid-" + role : "grid-" + role + "-minor";
      line.from = {frame.x, y};
      line.to = {frame.x + frame.width, y};
      line.stroke = Stroke{major ? MAJOR_GRID : MINOR_GRID, major ? 0.9 : 0.7, Dash::Solid};
      scene.shapes.push_back(line);
      if (!major && !(wide && (m == 2 || m == 5))) continue;
      TextShape label = Label(major ? "label-" + role : "label-" + role + "-minor", DecimalLabel(m, k),
                              {frame.x - 7.0, y + 4.0}, major ? 11.5 : 10.0, Anchor::End);
      if (!major) label.color = MINOR_LABEL;
      scene.shapes.push_back(label);
    }
  }
  TextShape heading = Label("axis-title", title, {frame.x - 60.0, frame.y + frame.height / 2}, 13.0, Anchor::Middle);
  heading.angle = -90.0;
  scene.shapes.push_back(heading);
}

void AddFrame(Scene& scene, const Frame& frame) {
  RectShape rect;
  rect.role = "frame";
  rect.corner = {frame.x, frame.y};
  rect.width = frame.width;
  rect.height = frame.height;
  rect.stroked = true;
  rect.stroke = Stroke{INK, 1.2, Dash::Solid};
  scene.shapes.push_back(rect);
}

void AddCurves(Scene& scene, const MotionPlot& plot, const LogScale& periods, float SpectralRow::*value,
                const std::function<double(double)>& pixel, bool positiveOnly) {
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    std::vector<SpectralRow> rows = plot.curves[i]->rows;
    std::stable_sort(rows.begin(), rows.end(), [](const SpectralRow& a, const SpectralRow& b) { return a.PER < b.PER; });
    PolylineShape curve;
    curve.role = "curve";
    curve.title = DampingLabel(plot.curves[i]->DAMP);
    curve.stroke = CurveStroke(static_cast<int>(i));
    for (const SpectralRow& row : rows) {
      double v = row.*value;
      if (positiveOnly && !(v > 0.0)) continue;
      curve.points.push_back({LogPixel(periods, row.PER), pixel(v)});
    }
    scene.shapes.push_back(curve);
    if (curve.points.size() > FEW_POINTS) continue;
    for (const Point& p : curve.points) scene.shapes.push_back(DotShape{"curve-point", p, 2.6, curve.stroke.color});
  }
}

double LegendWidth(const MotionPlot& plot) {
  double text = std::max(TextWidth(RunTitleLine(plot), LEGEND_TEXT), TextWidth(MotionLine(plot), LEGEND_TEXT));
  return std::max(text, LEGEND_ENTRY) + 2 * LEGEND_PAD;
}

double LegendHeight(const MotionPlot& plot, double width) {
  int perRow = EntriesPerRow(width);
  int rows = (static_cast<int>(plot.curves.size()) + perRow - 1) / perRow;
  return 2 * LEGEND_PAD + LEGEND_ROW * (2 + rows) - 4.0;
}

void AddLegend(Scene& scene, const MotionPlot& plot, Point corner, double width) {
  RectShape box;
  box.role = "legend";
  box.corner = corner;
  box.width = width;
  box.height = LegendHeight(plot, width);
  box.filled = true;
  box.fill = Color{0xff, 0xff, 0xff};
  box.stroked = true;
  box.stroke = Stroke{MAJOR_GRID, 1.0, Dash::Solid};
  scene.shapes.push_back(box);

  double x = corner.x + LEGEND_PAD;
  double baseline = corner.y + LEGEND_PAD + LEGEND_TEXT - 2.0;
  scene.shapes.push_back(Label("legend-title", RunTitleLine(plot), {x, baseline}, LEGEND_TEXT, Anchor::Start));
  baseline += LEGEND_ROW;
  scene.shapes.push_back(Label("legend-motion", MotionLine(plot), {x, baseline}, LEGEND_TEXT, Anchor::Start));
  int perRow = EntriesPerRow(width);
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    if (i % static_cast<std::size_t>(perRow) == 0) baseline += LEGEND_ROW;
    double left = x + LEGEND_ENTRY * static_cast<double>(i % static_cast<std::size_t>(perRow));
    LineShape sample;
    sample.role = "legend-sample";
    sample.from = {left, baseline - 4.0};
    sample.to = {left + 28.0, baseline - 4.0};
    sample.stroke = CurveStroke(static_cast<int>(i));
    scene.shapes.push_back(sample);
    scene.shapes.push_back(Label("legend-damping", DampingLabel(plot.curves[i]->DAMP), {left + 36.0, baseline},
                                 LEGEND_TEXT, Anchor::Start));
  }
}
