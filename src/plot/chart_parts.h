#pragma once

#include <functional>
#include <string>
#include <vector>

#include "axes.h"
#include "motion_plot.h"
#include "scene.h"

// Pieces that the tripartite and the pseudo-acceleration pictures share.

struct Frame {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

constexpr double MARGIN_LEFT = 84.0;
constexpr double MARGIN_TOP = 64.0;
constexpr double MARGIN_RIGHT = 28.0;
constexpr double MARGIN_BOTTOM = 16.0;
constexpr double LEGEND_GAP = 58.0;   // from the bottom of the frame to the top of the legend

constexpr Color INK{0x20, 0x20, 0x20};
constexpr Color MAJOR_GRID{0xb0, 0xb0, 0xb0};
constexpr Color MINOR_GRID{0xe2, 0xe2, 0xe2};
constexpr Color MINOR_LABEL{0x60, 0x60, 0x60};

// The stroke of the curve of the index-th damping ratio of a motion.
Stroke CurveStroke(int index);

// The smallest and largest periods of a motion's curves.
void PeriodExtent(const MotionPlot& plot, double* lo, double* hi);

// White under the whole picture.
void AddBackground(Scene& scene);

// The title above the plot area and a note below it; TitleWidth is the width they need.
double TitleWidth(const std::string& title, const std::string& note);
void AddTitle(Scene& scene, const Frame& frame, const std::string& title, const std::string& note);

// Vertical grid lines at every 1 to 9 times a decade within the range, the decades and both ends of
// the range labelled below the frame (and 2 and 5 as well when a decade is wide enough), and the axis
// title.
void AddPeriodAxis(Scene& scene, const Frame& frame, const LogScale& scale, const LogRange& range);

// Horizontal grid lines of a log axis, labelled left of the frame as the period axis is, and the axis
// title.
void AddLogValueAxis(Scene& scene, const Frame& frame, const LogScale& scale, const LogRange& range,
                     const std::string& role, const std::string& title);

// The frame's outline.
void AddFrame(Scene& scene, const Frame& frame);

// The curve of each file, points sorted by period: the column `value` mapped to y by `pixel`, titled
// by its legend label. With positiveOnly, points whose value is zero are left out. A curve of few
// points gets a dot on each. Curves with clipped[i] are drawn inside the frame only.
void AddCurves(Scene& scene, const MotionPlot& plot, const LogScale& periods, float SpectralRow::*value,
               const std::function<double(double)>& pixel, bool positiveOnly, const std::vector<std::string>& labels,
               const Frame& frame, const std::vector<bool>& clipped = {});

// The curves' labels in the legend: the plot's own labels, else CurveLabel of each.
std::vector<std::string> CurveLabels(const MotionPlot& plot);

// The legend: a box with the run title and the motion name (those that all curves share), a line
// sample with its label for each curve, then the notes, a line each. LegendWidth is the least width
// that holds its texts; LegendHeight the height at a given width.
double LegendWidth(const MotionPlot& plot, const std::vector<std::string>& labels,
                   const std::vector<std::string>& notes = {});
double LegendHeight(const MotionPlot& plot, const std::vector<std::string>& labels, double width,
                    const std::vector<std::string>& notes = {});
void AddLegend(Scene& scene, const MotionPlot& plot, const std::vector<std::string>& labels, Point corner,
               double width, const std::vector<std::string>& notes = {});
