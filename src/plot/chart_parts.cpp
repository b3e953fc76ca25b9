/*
 * Builds the parts that charts have in common and appends them to a Scene as shapes: background,
 * title, logarithmic axes, frame, curves and legend. The width and height functions measure with
 * the same constants and helpers that the drawing functions use, so a caller can reserve room
 * before drawing. Curves and legend entries are tied by index alone: CurveLabels supplies one
 * label per curve, and CurveStroke gives curve and sample the same look.
 */
#include "chart_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "charts.h"

namespace {

constexpr double LEGEND_TEXT = 12.0;
// The distance from one legend baseline to the next; LegendHeight and AddLegend must both count in
// it.
constexpr double LEGEND_ROW = 18.0;
constexpr double LEGEND_PAD = 12.0;
constexpr double LEGEND_ENTRY = 150.0;   // width of one damping ratio's entry
constexpr double WIDE_DECADE = 120.0;    // a decade this long also gets labels at 2 and 5
constexpr std::size_t FEW_POINTS = 25;   // a curve of no more points shows each of them
// Shared by TitleWidth and AddTitle, so that the measured width fits the text drawn.
constexpr double TITLE_SIZE = 17.0;
constexpr double NOTE_SIZE = 11.5;

struct HeaderLine {
  const char* role;
  std::string text;
};

// The lines above the curves' entries: the run title and the motion name, each when every curve has it.
std::vector<HeaderLine> HeaderLines(const MotionPlot& plot) {
  // Compares all 60 characters of the field, including those after a terminator, with the first
  // curve's. It needs at least one curve.
  auto shared = [&plot](const char (SpectralFile::*field)[60]) {
    const SpectralFile& first = *plot.curves.front();
    return std::all_of(plot.curves.begin(), plot.curves.end(), [&](const SpectralFile* f) {
      return std::equal(std::begin(f->*field), std::end(f->*field), std::begin(first.*field));
    });
  };
  // Curves from a table of names of their own (the labels) have no run title or motion name to share.
  std::vector<HeaderLine> lines;
  if (!plot.labels.empty()) return lines;
  if (shared(&SpectralFile::MTIT)) {
    lines.push_back({"legend-title", "Run title: " + ShownText(plot.curves.front()->MTIT, 60)});
  }
  if (shared(&SpectralFile::EQN)) lines.push_back({"legend-motion", "Motion: " + ShownText(plot.curves.front()->EQN, 60)});
  return lines;
}

// The width of one curve's entry: its line sample and the longest label.
double EntryWidth(const std::vector<std::string>& labels) {
  double widest = 0.0;
  for (const std::string& label : labels) widest = std::max(widest, TextWidth(label, LEGEND_TEXT));
  // The text starts 36 after the entry's left edge, as in AddLegend, and 14 separates it from the
  // next entry. A widest label of 120 gives 170; one of 80 would give 130 and is raised to 150.
  return std::max(LEGEND_ENTRY, 36.0 + widest + 14.0);
}

int EntriesPerRow(double width, const std::vector<std::string>& labels) {
  // A width of 500 leaves 476 inside the padding, room for 3 entries of 150. The minimum of 1
  // matters for a narrow legend, since LegendHeight and AddLegend divide by this number.
  return std::max(1, static_cast<int>((width - 2 * LEGEND_PAD) / EntryWidth(labels)));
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

// Colours change first and dashes after each full round of ten: index 12 gets the third colour,
// dashed. Thirty curves are distinct before index 30 repeats index 0. The index must not be
// negative.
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

// With no rows at all, lo stays huge and hi 0, so lo above hi tells the caller there is nothing to
// plot.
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

// Takes its size from the scene, so the scene's width and height must be set first.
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

// The baselines at 28 and 48 are fixed from the scene's top and ignore the frame's y; the frame
// has to start low enough to clear them. Only x follows the frame.
void AddTitle(Scene& scene, const Frame& frame, const std::string& title, const std::string& note) {
  TextShape heading = Label("title", title, {frame.x, 28.0}, TITLE_SIZE, Anchor::Start);
  heading.bold = true;
  scene.shapes.push_back(heading);
  if (note.empty()) return;
  TextShape line = Label("note", note, {frame.x, 48.0}, NOTE_SIZE, Anchor::Start);
  line.color = MINOR_LABEL;
  scene.shapes.push_back(line);
}

namespace {

// Calls `mark` for every m * 10**k, m = 1 to 9, within the range, with whether it is labelled: the
// decades, the ends, and 2 and 5 on a wide decade.
void ForEachGridValue(const LogScale& scale, const LogRange& range,
                      const std::function<void(int m, int k, bool labelled)>& mark) {
  // perDecade is negative on an axis that points up, so its length is what counts.
  const bool wide = std::fabs(scale.perDecade) >= WIDE_DECADE;
  const int first = static_cast<int>(std::floor(std::log10(range.lo) + 1e-9));
  // The small addition guards against a logarithm that falls just short: a top of 1000 read as
  // 2.9999999999 would otherwise lose its last line.
  const int last = static_cast<int>(std::floor(std::log10(range.hi) + 1e-9));
  for (int k = first; k <= last; ++k) {
    for (int m = 1; m <= 9; ++m) {
      const double value = m * std::pow(10.0, k);
      // Whole decades are walked and the excess dropped here. For 0.02 to 5 the walk starts at
      // 0.01, which is skipped, and 6 to 9 are skipped at the top. The tolerance keeps an end that
      // rounding has moved slightly outside.
      if (value < range.lo * (1.0 - 1e-9) || value > range.hi * (1.0 + 1e-9)) continue;
      // The ends are labelled whatever their digit, so the axis shows where it starts and stops:
      // 0.02 and 5 get labels even on narrow decades.
      const bool end = std::fabs(value / range.lo - 1.0) < 1e-9 || std::fabs(value / range.hi - 1.0) < 1e-9;
      mark(m, k, m == 1 || end || (wide && (m == 2 || m == 5)));
    }
  }
}

}  // namespace

void AddPeriodAxis(Scene& scene, const Frame& frame, const LogScale& scale, const LogRange& range) {
  double bottom = frame.y + frame.height;
  // Every value gets a grid line, but only the labelled ones get text. Powers of ten are major,
  // with a stronger line and larger label; an end such as 0.02 is labelled in the minor style.
  ForEachGridValue(scale, range, [&](int m, int k, bool labelled) {
    double x = LogPixel(scale, m * std::pow(10.0, k));
    bool major = m == 1;
    LineShape line;
    line.role = major ? "grid-period" : "grid-period-minor";
    line.from = {x, frame.y};
    line.to = {x, bottom};
    line.stroke = Stroke{major ? MAJOR_GRID : MINOR_GRID, major ? 0.9 : 0.7, Dash::Solid};
    scene.shapes.push_back(line);
    if (!labelled) return;
    TextShape label = Label(major ? "label-period" : "label-period-minor", DecimalLabel(m, k),
                            {x, bottom + 17.0}, major ? 11.5 : 10.0, Anchor::Middle);
    if (!major) label.color = MINOR_LABEL;
    scene.shapes.push_back(label);
  });
  scene.shapes.push_back(Label("axis-title", "Period T (s)", {frame.x + frame.width / 2, bottom + 40.0}, 13.0,
                               Anchor::Middle));
}

// The role is built into the names of the shapes, so "x" gives "grid-x", "grid-x-minor", "label-x"
// and "label-x-minor". The scale must map to vertical pixels.
void AddLogValueAxis(Scene& scene, const Frame& frame, const LogScale& scale, const LogRange& range,
                     const std::string& role, const std::string& title) {
  ForEachGridValue(scale, range, [&](int m, int k, bool labelled) {
    double y = LogPixel(scale, m * std::pow(10.0, k));
    bool major = m == 1;
    LineShape line;
    line.role = major ? "grid-" + role : "grid-" + role + "-minor";
    line.from = {frame.x, y};
    line.to = {frame.x + frame.width, y};
    line.stroke = Stroke{major ? MAJOR_GRID : MINOR_GRID, major ? 0.9 : 0.7, Dash::Solid};
    scene.shapes.push_back(line);
    if (!labelled) return;
    TextShape label = Label(major ? "label-" + role : "label-" + role + "-minor", DecimalLabel(m, k),
                            {frame.x - 7.0, y + 4.0}, major ? 11.5 : 10.0, Anchor::End);
    if (!major) label.color = MINOR_LABEL;
    scene.shapes.push_back(label);
  });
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

std::vector<std::string> CurveLabels(const MotionPlot& plot) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    // The plot's own labels may be fewer than its curves; the curves beyond them fall back to
    // CurveLabel, so the result has one label per curve.
    labels.push_back(i < plot.labels.size() ? plot.labels[i] : CurveLabel(plot, i));
  }
  return labels;
}

// The member pointer picks the column to draw and the pixel function maps it to a height, so one
// routine serves different quantities and scales. Labels must cover every curve, while clipped may
// be shorter: a curve beyond its end is not clipped.
void AddCurves(Scene& scene, const MotionPlot& plot, const LogScale& periods, float SpectralRow::*value,
               const std::function<double(double)>& pixel, bool positiveOnly, const std::vector<std::string>& labels,
               const Frame& frame, const std::vector<bool>& clipped) {
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    std::vector<SpectralRow> rows = plot.curves[i]->rows;
    // A copy is sorted, which leaves the file's rows alone. The line has to run in order of
    // period, and the stable sort keeps rows of equal period in file order.
    std::stable_sort(rows.begin(), rows.end(), [](const SpectralRow& a, const SpectralRow& b) { return a.PER < b.PER; });
    PolylineShape curve;
    curve.role = "curve";
    curve.title = labels[i];
    curve.stroke = CurveStroke(static_cast<int>(i));
    curve.clipped = i < clipped.size() && clipped[i];
    if (curve.clipped) {
      curve.clipCorner = {frame.x, frame.y};
      curve.clipWidth = frame.width;
      curve.clipHeight = frame.height;
    }
    for (const SpectralRow& row : rows) {
      double v = row.*value;
      // A logarithmic axis has no place for zero or less; the negated test drops NaN too. The line
      // then joins the neighbours across the gap.
      if (positiveOnly && !(v > 0.0)) continue;
      curve.points.push_back({LogPixel(periods, row.PER), pixel(v)});
    }
    scene.shapes.push_back(curve);
    // The limit counts points kept, not rows read: 30 rows of which 6 were dropped still show 24
    // dots.
    if (curve.points.size() > FEW_POINTS) continue;
    for (const Point& p : curve.points) {
      // The clip rectangle belongs to the line and not to its dots, so a dot above the frame's top
      // must be left out here.
      if (curve.clipped && p.y < frame.y) continue;
      scene.shapes.push_back(DotShape{"curve-point", p, 2.6, curve.stroke.color});
    }
  }
}

double LegendWidth(const MotionPlot& plot, const std::vector<std::string>& labels,
                   const std::vector<std::string>& notes) {
  double text = EntryWidth(labels);
  for (const HeaderLine& line : HeaderLines(plot)) text = std::max(text, TextWidth(line.text, LEGEND_TEXT));
  for (const std::string& line : notes) text = std::max(text, TextWidth(line, LEGEND_TEXT));
  // The least width that fits the longest line with one entry per row. A long header can make room
  // for more: one of 320 beside entries of 150 gives two per row.
  return text + 2 * LEGEND_PAD;
}

double LegendHeight(const MotionPlot& plot, const std::vector<std::string>& labels, double width,
                    const std::vector<std::string>& notes) {
  int perRow = EntriesPerRow(width, labels);
  // Division rounded up: 7 curves at 3 per row take (7 + 2) / 3 = 3 rows. With two header lines
  // and no notes the height is 24 + 18 * 5 - 4 = 110.
  int rows = (static_cast<int>(plot.curves.size()) + perRow - 1) / perRow;
  return 2 * LEGEND_PAD +
         LEGEND_ROW * static_cast<double>(HeaderLines(plot).size() + static_cast<std::size_t>(rows) + notes.size()) -
         4.0;
}

void AddLegend(Scene& scene, const MotionPlot& plot, const std::vector<std::string>& labels, Point corner,
               double width, const std::vector<std::string>& notes) {
  RectShape box;
  box.role = "legend";
  box.corner = corner;
  box.width = width;
  // Uses the same width as the rows below; a different one could change the entries per row and
  // leave the box too short or too tall.
  box.height = LegendHeight(plot, labels, width, notes);
  box.filled = true;
  box.fill = Color{0xff, 0xff, 0xff};
  box.stroked = true;
  box.stroke = Stroke{MAJOR_GRID, 1.0, Dash::Solid};
  scene.shapes.push_back(box);

  double x = corner.x + LEGEND_PAD;
  // Starts one row above the first line because each row steps down before it draws. With the
  // corner at y = 0 this is 4, and the first text sits at 22.
  double baseline = corner.y + LEGEND_PAD + LEGEND_TEXT - 2.0 - LEGEND_ROW;
  for (const HeaderLine& line : HeaderLines(plot)) {
    baseline += LEGEND_ROW;
    scene.shapes.push_back(Label(line.role, line.text, {x, baseline}, LEGEND_TEXT, Anchor::Start));
  }
  int perRow = EntriesPerRow(width, labels);
  const double entry = EntryWidth(labels);
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    // A new row begins at each multiple of perRow: with 3 per row, at curves 0, 3 and 6. The first
    // curve thus also steps below the headers.
    if (i % static_cast<std::size_t>(perRow) == 0) baseline += LEGEND_ROW;
    double left = x + entry * static_cast<double>(i % static_cast<std::size_t>(perRow));
    LineShape sample;
    sample.role = "legend-sample";
    sample.from = {left, baseline - 4.0};
    sample.to = {left + 28.0, baseline - 4.0};
    // The index must be the curve's own position, as in AddCurves, or sample and curve would
    // differ in colour or dash.
    sample.stroke = CurveStroke(static_cast<int>(i));
    scene.shapes.push_back(sample);
    scene.shapes.push_back(Label("legend-damping", labels[i], {left + 36.0, baseline}, LEGEND_TEXT, Anchor::Start));
  }
  // Each note takes a full row at the left edge, which is how LegendHeight counts them.
  for (const std::string& note : notes) {
    baseline += LEGEND_ROW;
    TextShape line = Label("legend-note", note, {x, baseline}, LEGEND_TEXT, Anchor::Start);
    line.color = MINOR_LABEL;
    scene.shapes.push_back(line);
  }
}
