/*
 * Builds a picture of one response quantity against period, with a logarithmic period axis and a
 * linear value axis. A table row chosen by the spectrum supplies the wording, the kind of unit and
 * the column to plot, so the same drawing code serves each quantity. Peaks are found first because
 * they settle the value axis; the axis settles which curves get a clipping note, and the notes
 * take part in the size of the scene.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart_parts.h"
#include "charts.h"

namespace {

constexpr double PLOT_WIDTH = 640.0;
constexpr double PLOT_HEIGHT = 400.0;
// With damped curves peaking at 10, an undamped peak of 16 exceeds 1.5 * 10 and the axis is fitted
// to 10; one of 14 does not, and the axis is fitted to 14.
constexpr double CLIP_RATIO = 1.5;  // undamped curves above this many times the damped ones are clipped

struct SpectrumText {
  Spectrum spectrum;
  const char* name;       // as --spectrum gives it
  const char* suffix;     // of the picture's file name
  const char* title;
  const char* axis;       // the value axis' title, before its unit
  bool length;            // the unit is the length unit; else the acceleration unit
  // The column of a data row to plot, applied as row.*value, so that one loop can read PRV, RD,
  // PAA or AA.
  float SpectralRow::*value;
};

// Tripartite stays first: TextOf falls back to entry 0 for a value not listed here.
const SpectrumText SPECTRA[] = {
    {Spectrum::Tripartite, "psv", "_tripartite", "Tripartite response spectrum", "Pseudo-velocity PRV", true,
     &SpectralRow::PRV},
    {Spectrum::Displacement, "sd", "_sd", "Displacement response spectrum", "Relative displacement RD", true,
     &SpectralRow::RD},
    {Spectrum::PseudoAcceleration, "psa", "_psa", "Pseudo-acceleration response spectrum",
     "Pseudo-acceleration PAA", false, &SpectralRow::PAA},
    {Spectrum::Acceleration, "sa", "_sa", "Absolute-acceleration response spectrum", "Absolute acceleration AA",
     false, &SpectralRow::AA},
};

const SpectrumText& TextOf(Spectrum spectrum) {
  for (const SpectrumText& t : SPECTRA) {
    if (t.spectrum == spectrum) return t;
  }
  return SPECTRA[0];
}

// A value as the legend gives a peak: four significant digits.
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

// The match is exact and case-sensitive; on false, *spectrum is left as it was.
bool SpectrumNamed(std::string_view name, Spectrum* spectrum) {
  for (const SpectrumText& t : SPECTRA) {
    if (name == t.name) {
      *spectrum = t.spectrum;
      return true;
    }
  }
  return false;
}

const char* PictureSuffix(Spectrum spectrum) { return TextOf(spectrum).suffix; }

// The values are plotted as they stand: options.units supplies only the unit's name here, so the
// rows must already be in that unit.
Scene BuildValueSpectrum(const MotionPlot& plot, Spectrum spectrum, const ChartOptions& options) {
  const SpectrumText& text = TextOf(spectrum);
  const std::string unit = ShownUnit(text.length ? options.units.length : options.units.acceleration);
  const std::string title = options.title.empty() ? text.title : options.title;

  double tLo, tHi;
  PeriodExtent(plot, &tLo, &tHi);
  // The largest value of each curve, with its period.
  std::vector<double> peak(plot.curves.size(), 0.0), peakPeriod(plot.curves.size(), 0.0);
  double damped = 0.0, all = 0.0;
  bool anyDamped = false;
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    for (const SpectralRow& row : plot.curves[i]->rows) {
      // The strict comparison keeps the first period of equal peaks; a curve with no value above
      // zero keeps peak 0 at period 0.
      if (row.*text.value > peak[i]) {
        peak[i] = row.*text.value;
        peakPeriod[i] = row.PER;
      }
    }
    all = std::max(all, peak[i]);
    if (plot.curves[i]->DAMP > 0.0f) {
      anyDamped = true;
      damped = std::max(damped, peak[i]);
    }
  }
  // An undamped curve far above the others would flatten them: the axis is fitted to the damped ones.
  const bool fitDamped = anyDamped && damped > 0.0 && all > CLIP_RATIO * damped;
  LogRange periods = LogRangeCovering(tLo, tHi);
  LinearRange values = RoundLinearRange(fitDamped ? damped : all);

  const std::vector<std::string> labels = CurveLabels(plot);
  std::vector<std::string> notes;
  std::vector<bool> clipped(plot.curves.size(), false);
  for (std::size_t i = 0; i < plot.curves.size(); ++i) {
    // The small margin keeps rounding from marking a curve that just reaches the top. Each curve
    // is judged by its own peak, so an undamped one that still fits gets no note.
    if (peak[i] <= values.top * (1.0 + 1e-9)) continue;
    clipped[i] = true;
    notes.push_back(labels[i] + ": above the axis, the peak is " + Shown(peak[i]) + " " + unit + " at " +
                    Shown(peakPeriod[i]) + " s");
  }

  Frame frame{MARGIN_LEFT, MARGIN_TOP, PLOT_WIDTH, PLOT_HEIGHT};
  LogScale x{frame.x, frame.width / periods.Decades(), std::log10(periods.lo)};
  // Pixels grow downwards, so the factor is negative: with top 20 and height 400 it is -20 pixels
  // per unit, and a value of 5 lies 100 pixels above the frame's bottom.
  LinearScale y{frame.y + frame.height, -frame.height / values.top};

  double legendWidth = std::max(frame.width, LegendWidth(plot, labels, notes));
  Point legendCorner{frame.x, frame.y + frame.height + LEGEND_GAP};
  Scene scene;
  scene.width = std::ceil(frame.x + std::max(legendWidth, TitleWidth(title, "")) + MARGIN_RIGHT);
  scene.height = std::ceil(legendCorner.y + LegendHeight(plot, labels, legendWidth, notes) + MARGIN_BOTTOM);

  AddBackground(scene);
  AddTitle(scene, frame, title, "");
  AddPeriodAxis(scene, frame, x, periods);
  const std::string role = text.length ? "displacement" : "acceleration";
  // Rounded, not truncated: 0.3 / 0.1 comes out slightly under 3 in doubles, and a bare cast would
  // lose the top grid line.
  int steps = static_cast<int>(std::lround(values.top / values.step));
  for (int k = 0; k <= steps; ++k) {
    double value = k * values.step;
    double py = LinearPixel(y, value);
    LineShape line;
    line.role = "grid-" + role;
    line.from = {frame.x, py};
    line.to = {frame.x + frame.width, py};
    line.stroke = Stroke{MAJOR_GRID, 0.9, Dash::Solid};
    scene.shapes.push_back(line);
    TextShape label;
    label.role = "label-" + role;
    label.text = StepLabel(value, values.step);
    label.at = {frame.x - 7.0, py + 4.0};
    label.size = 11.5;
    label.anchor = Anchor::End;
    label.color = INK;
    scene.shapes.push_back(label);
  }
  TextShape heading;
  heading.role = "axis-title";
  heading.text = std::string(text.axis) + " (" + unit + ")";
  heading.at = {frame.x - 60.0, frame.y + frame.height / 2};
  heading.size = 13.0;
  heading.anchor = Anchor::Middle;
  heading.angle = -90.0;
  heading.color = INK;
  scene.shapes.push_back(heading);

  AddCurves(scene, plot, x, text.value, [&y](double v) { return LinearPixel(y, v); }, false, labels, frame,
            clipped);
  AddFrame(scene, frame);
  AddLegend(scene, plot, labels, legendCorner, legendWidth, notes);
  return scene;
}
