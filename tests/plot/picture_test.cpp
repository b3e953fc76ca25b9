/*
 * Plots small made-up data files and reads the SVG back to check that curves, grids, labels and
 * legends stand where their values belong. FrameOf finds the plot area, and PeriodAt and
 * VelocityAt turn coordinates inside it back into seconds and velocities, to be compared with the
 * known table. That reverse mapping holds only while a test's axis limits match those the program
 * chose, so tests with scaled data or other units pass their own velocity limits. Later tests
 * cover grouping into pictures, naming, units, clipping and overlays, the last against stored
 * pictures.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "axes.h"
#include "plot_test_util.h"

namespace {

using namespace plot_test;

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// In SVG coordinates: y grows downwards, so y is the top edge and y + height the bottom one.
struct Box {
  double x, y, width, height;
};

// Expects exactly one frame. If there is none the test has already failed, and the unit box keeps
// later divisions by width and height from dividing by zero.
Box FrameOf(const std::vector<Element>& svg) {
  std::vector<Element> frames = WithClass(svg, "frame");
  EXPECT_EQ(frames.size(), 1u);
  if (frames.empty()) return {0, 0, 1, 1};
  const Element& f = frames[0];
  return {f.Num("x"), f.Num("y"), f.Num("width"), f.Num("height")};
}

// The known file spans periods 0.05 to 3 s and PRV 2.5 to 52 cm/s: a period axis from 0.05 to 5 s
// and a PRV axis from 2 to 100 cm/s, the nearest 1-2-5 values outside, each decade as long on both.
const double T_FIRST = std::log10(0.05), T_LAST = std::log10(5.0), V_FIRST = std::log10(2.0), V_LAST = 2;

double PeriodAt(const Box& f, double x) { return std::pow(10.0, T_FIRST + (T_LAST - T_FIRST) * (x - f.x) / f.width); }
// Measured from the bottom edge up, because y grows downwards. The limits are exponents of ten:
// with the defaults the bottom edge gives 2 cm/s and the top edge 100 cm/s.
double VelocityAt(const Box& f, double y, double first = V_FIRST, double last = V_LAST) {
  return std::pow(10.0, first + (last - first) * (f.y + f.height - y) / f.height);
}

class Pictures : public PlotTest {
 protected:
  // Runs the command on the named files (written beforehand) and returns the SVG of `picture`.
  std::vector<Element> Plot(const std::vector<std::string>& files, const std::string& picture) {
    std::vector<std::string> args{"-o", Path("out")};
    args.insert(args.end(), files.begin(), files.end());
    CommandResult run = RunPlot(args);
    // This function returns a value, and the ASSERT macros work only in void functions, so
    // failures are recorded and the work goes on.
    EXPECT_EQ(run.status, 0) << run.err;
    std::string svg = ReadFile(Path("out/" + picture));
    EXPECT_FALSE(svg.empty()) << picture << " was not written; wrote:\n" << run.out;
    return ParseSvg(svg);
  }
};

TEST_F(Pictures, TripartiteCurveSitsWhereTheAxesPlaceItsValues) {
  std::vector<Element> svg = Plot({Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"))},
                                  "QUAKE1_tripartite.svg");
  Box f = FrameOf(svg);
  // The period axis covers 2 decades and the velocity axis about 1.7. Equal decade lengths put the
  // lines of constant displacement and acceleration at 45 degrees.
  EXPECT_NEAR(f.width / (T_LAST - T_FIRST), f.height / (V_LAST - V_FIRST), 1e-3) << "decades of unequal length";

  std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].title, "5.0% damping");
  std::vector<std::pair<double, double>> points = Points(curves[0]);
  // Asserted because the loop uses the point number as an index into the known tables.
  ASSERT_EQ(points.size(), 7u);
  for (std::size_t j = 0; j < points.size(); ++j) {
    // Comparing the ratio with 1 gives the same relative tolerance at both ends of a logarithmic
    // axis.
    EXPECT_NEAR(PeriodAt(f, points[j].first) / KNOWN_PER[j], 1.0, 1e-5) << "period " << j + 1;
    EXPECT_NEAR(VelocityAt(f, points[j].second) / KNOWN_PRV[j], 1.0, 1e-5) << "period " << j + 1;
  }

  // Decade grid lines and their labels.
  std::set<std::string> periodLabels, velocityLabels;
  for (const Element& t : WithClass(svg, "label-period")) {
    periodLabels.insert(t.text);
    // The label's position is converted back to a period and compared with its own text, which
    // ties the wording to the place.
    EXPECT_NEAR(PeriodAt(f, t.Num("x")) / std::stod(t.text), 1.0, 1e-5) << t.text;
    EXPECT_GT(t.Num("y"), f.y + f.height);
  }
  for (const Element& t : WithClass(svg, "label-velocity")) {
    velocityLabels.insert(t.text);
    EXPECT_LT(t.Num("x"), f.x);
  }
  EXPECT_EQ(periodLabels, (std::set<std::string>{"0.1", "1"}));
  // 100 is both a decade and the upper end of the axis, so it appears here and not among the minor
  // labels.
  EXPECT_EQ(velocityLabels, (std::set<std::string>{"10", "100"}));
  EXPECT_EQ(WithClass(svg, "grid-period").size(), 2u);
  // 0.05 to 0.09, 0.2 to 0.9, 2 to 5.
  EXPECT_EQ(WithClass(svg, "grid-period-minor").size(), 5u + 8u + 4u);
  EXPECT_EQ(WithClass(svg, "grid-velocity").size(), 2u);
  // The ends of the axes are labelled too, and a decade this long has 2 and 5 labelled.
  std::set<std::string> minorPeriods, minorVelocities;
  for (const Element& t : WithClass(svg, "label-period-minor")) minorPeriods.insert(t.text);
  for (const Element& t : WithClass(svg, "label-velocity-minor")) minorVelocities.insert(t.text);
  // Between the ends only 2 and 5 of each decade are labelled; 0.05 and 5 are also the ends of the
  // axis.
  EXPECT_EQ(minorPeriods, (std::set<std::string>{"0.05", "0.2", "0.5", "2", "5"}));
  EXPECT_EQ(minorVelocities, (std::set<std::string>{"2", "5", "20", "50"}));
}

// A diagonal of constant displacement D holds PRV*T = 2*pi*D along its length, one of constant
// pseudo-acceleration A holds PRV/T = A*981/(2*pi); each label lies on the line it names.
TEST_F(Pictures, TripartiteDiagonalsHoldTheirDisplacementAndAcceleration) {
  std::vector<Element> svg = Plot({Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"))},
                                  "QUAKE1_tripartite.svg");
  Box f = FrameOf(svg);
  const struct {
    const char* family;
    const char* unit;
    // Gives the constant that a line through period T and velocity V stands for. The factor 981
    // turns cm/s2 into g.
    double (*value)(double T, double V);
    // The corners of the frame bound the decades that can cross it. Displacement runs from
    // 2*0.05/(2*pi) = 0.016 to 100*5/(2*pi) = 80 cm, which leaves 0.1, 1 and 10; acceleration runs
    // from 0.0026 to 12.8 g.
    std::set<double> expected;
    // The 10 g line is not in this list: it only cuts the upper left corner, from 78 cm/s at 0.05
    // s to 100 cm/s at 0.064 s, and may go without a label.
    std::set<std::string> mustBeLabelled;
  } FAMILIES[] = {
      {"displacement", " cm", [](double T, double V) { return V * T / TWO_PI; }, {0.1, 1, 10},
       {"0.1 cm", "1 cm", "10 cm"}},
      {"acceleration", " g", [](double T, double V) { return V * TWO_PI / (981.0 * T); }, {0.01, 0.1, 1, 10},
       {"0.01 g", "0.1 g", "1 g"}},
  };
  for (const auto& family : FAMILIES) {
    std::vector<Element> lines = WithClass(svg, std::string("grid-") + family.family);
    std::set<double> found;
    std::vector<std::pair<double, Element>> valued;
    for (const Element& line : lines) {
      // If both ends give the same value, the straight line between them on logarithmic axes is
      // one of constant value.
      double a = family.value(PeriodAt(f, line.Num("x1")), VelocityAt(f, line.Num("y1")));
      double b = family.value(PeriodAt(f, line.Num("x2")), VelocityAt(f, line.Num("y2")));
      EXPECT_NEAR(a / b, 1.0, 1e-5) << family.family << " line is not one of constant value";
      // The nearest power of ten, so 0.0999999 becomes 0.1. The check after it shows that the line
      // really stands for that decade.
      double decade = std::pow(10.0, std::round(std::log10(a)));
      EXPECT_NEAR(a / decade, 1.0, 1e-5) << family.family << " line at " << a;
      // The rounded decade is stored instead of the measured value; otherwise rounded coordinates
      // would keep the set from matching the expected one.
      found.insert(decade);
      valued.emplace_back(decade, line);
      // Both ends on the frame.
      for (auto [x, y] : {std::pair{line.Num("x1"), line.Num("y1")}, std::pair{line.Num("x2"), line.Num("y2")}}) {
        // Touching one of the four edges is enough. The margin of 0.01 allows for the rounding of
        // coordinates in the SVG.
        bool onEdge = std::fabs(x - f.x) < 1e-2 || std::fabs(x - f.x - f.width) < 1e-2 || std::fabs(y - f.y) < 1e-2 ||
                      std::fabs(y - f.y - f.height) < 1e-2;
        EXPECT_TRUE(onEdge) << family.family << " line ends inside the frame at " << x << "," << y;
      }
    }
    EXPECT_EQ(found, family.expected) << family.family;

    std::set<std::string> labelled;
    for (const Element& label : WithClass(svg, std::string("label-") + family.family)) {
      labelled.insert(label.text);
      ASSERT_TRUE(label.text.ends_with(family.unit)) << label.text;
      // stod stops at the space before the unit, so "0.1 cm" reads as 0.1.
      double value = std::stod(label.text);
      auto line = std::find_if(valued.begin(), valued.end(),
                               [&](const auto& v) { return std::fabs(v.first / value - 1.0) < 1e-9; });
      ASSERT_NE(line, valued.end()) << "label " << label.text << " has no line";
      const Element& l = line->second;
      double dx = l.Num("x2") - l.Num("x1"), dy = l.Num("y2") - l.Num("y1");
      // The cross product of the line's direction and the vector to the label, divided by the
      // line's length, is the perpendicular distance from the label to the line.
      double distance = std::fabs(dy * (label.Num("x") - l.Num("x1")) - dx * (label.Num("y") - l.Num("y1"))) /
                        std::hypot(dx, dy);
      // The margin lets a label sit beside its line instead of exactly on it.
      EXPECT_LT(distance, 6.0) << label.text << " is off its line";
      EXPECT_NE(label.attr.count("transform"), 0u) << label.text << " is not turned along its line";
    }
    for (const std::string& text : family.mustBeLabelled) EXPECT_EQ(labelled.count(text), 1u) << text;
  }
}

TEST_F(Pictures, PseudoAccelerationCurveSitsWhereTheAxesPlaceItsValues) {
  std::vector<Element> svg =
      Plot({Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"))}, "QUAKE1_psa.svg");
  Box f = FrameOf(svg);
  // The largest PAA, 1.00557 g, gives an axis from 0 to 1.2 g in steps of 0.2.
  const double TOP = 1.2;
  std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 1u);
  std::vector<std::pair<double, double>> points = Points(curves[0]);
  ASSERT_EQ(points.size(), 7u);
  for (std::size_t j = 0; j < points.size(); ++j) {
    EXPECT_NEAR(PeriodAt(f, points[j].first) / KNOWN_PER[j], 1.0, 1e-5) << "period " << j + 1;
    // This axis is linear and starts at zero, so the height above the bottom edge is a plain share
    // of TOP and the tolerance is absolute, in g.
    EXPECT_NEAR(TOP * (f.y + f.height - points[j].second) / f.height, KNOWN_PAA[j], 2e-5) << "period " << j + 1;
  }
  std::vector<std::string> labels;
  for (const Element& t : WithClass(svg, "label-acceleration")) {
    labels.push_back(t.text);
    // The label's y is its text baseline, 4 units below the grid line it names, so that offset is
    // taken off first.
    EXPECT_NEAR(std::stod(t.text), TOP * (f.y + f.height - (t.Num("y") - 4.0)) / f.height, 1e-4) << t.text;
  }
  // A vector, not a set, so the order from the bottom up and the trailing zero of "1.0" are
  // checked as well.
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2"}));
  EXPECT_EQ(WithClass(svg, "grid-acceleration").size(), 7u);
  // The period axis ends where the data do, at the nearest 1-2-5 values: 0.05 and 5 s.
  EXPECT_EQ(WithClass(svg, "label-period").size(), 2u);
  std::vector<Element> grid = WithClass(svg, "grid-period-minor");
  ASSERT_FALSE(grid.empty());
  // The axis ends are not powers of ten, so their lines are in the minor class; the first and last
  // of these mark the limits.
  EXPECT_NEAR(PeriodAt(f, grid.front().Num("x1")), 0.05, 1e-6);
  EXPECT_NEAR(PeriodAt(f, grid.back().Num("x1")), 5.0, 1e-6);
}

TEST_F(Pictures, LegendNamesTheRunTheMotionAndEveryDampingRatio) {
  std::vector<Element> svg = Plot({Write("QUAKE1.050", KnownFile("TEST & RUN <1>", "MADE-UP MOTION", " .050"))},
                                  "QUAKE1_tripartite.svg");
  ASSERT_EQ(WithClass(svg, "legend-title").size(), 1u);
  // The reserved characters must come back from the picture just as they stand in the data file.
  EXPECT_EQ(WithClass(svg, "legend-title")[0].text, "Run title: TEST & RUN <1>");
  EXPECT_EQ(WithClass(svg, "legend-motion")[0].text, "Motion: MADE-UP MOTION");
  ASSERT_EQ(WithClass(svg, "legend-damping").size(), 1u);
  EXPECT_EQ(WithClass(svg, "legend-damping")[0].text, "5.0% damping");
}

// Files of one motion share a picture, one curve per damping ratio in ascending order whatever the
// order of the files; another motion gets pictures of its own.
TEST_F(Pictures, FilesOfOneMotionGiveOnePictureWithACurvePerDampingRatio) {
  // The ratios come unsorted, with the other motion in between, so neither grouping nor order can
  // come from the arguments alone. The last argument of KnownFile scales the values, which lets
  // each curve be recognised by its height.
  std::vector<std::string> files{
      Write("a/QUAKE1.100", KnownFile("TEST RUN", "MADE-UP MOTION", " .100", 0.6)),
      Write("a/QUAKE1.020", KnownFile("TEST RUN", "MADE-UP MOTION", " .020", 1.6)),
      Write("b/OTHER.050", KnownFile("TEST RUN", "ANOTHER MOTION", " .050")),
      Write("a/QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050")),
  };
  std::vector<std::string> args{"-o", Path("out")};
  args.insert(args.end(), files.begin(), files.end());
  CommandResult run = RunPlot(args);
  ASSERT_EQ(run.status, 0) << run.err;
  // Pictures are listed by motion in order of first mention, the tripartite one before the
  // pseudo-acceleration one.
  EXPECT_EQ(run.out, Path("out/QUAKE1_tripartite.svg") + "\n" + Path("out/QUAKE1_psa.svg") + "\n" +
                         Path("out/OTHER_tripartite.svg") + "\n" + Path("out/OTHER_psa.svg") + "\n");

  std::vector<Element> svg = ParseSvg(ReadFile(Path("out/QUAKE1_tripartite.svg")));
  std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 3u);
  const struct {
    const char* title;
    double scale;
  } EXPECTED[] = {{"2.0% damping", 1.6}, {"5.0% damping", 1.0}, {"10.0% damping", 0.6}};
  // The axes now span PRV 0.6*2.5 to 1.6*52: from 1 to 100.
  Box f = FrameOf(svg);
  std::set<std::string> strokes;
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(curves[c].title, EXPECTED[c].title);
    strokes.insert(curves[c].attr.at("stroke"));
    std::vector<std::pair<double, double>> points = Points(curves[c]);
    ASSERT_EQ(points.size(), 7u);
    for (std::size_t j = 0; j < 7; ++j) {
      // The exponents 0 and 2 replace the default limits, which would read the bottom edge as 2
      // instead of 1. The factor shows that each title belongs to the data of its own file.
      EXPECT_NEAR(VelocityAt(f, points[j].second, 0.0, 2.0) / (KNOWN_PRV[j] * EXPECTED[c].scale), 1.0, 1e-4)
          << c << "," << j;
    }
  }
  // Equal colours would collapse in the set and leave fewer than three entries.
  EXPECT_EQ(strokes.size(), 3u) << "curves share a colour";
  std::vector<Element> entries = WithClass(svg, "legend-damping");
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(entries[c].text, EXPECTED[c].title);
  EXPECT_EQ(WithClass(ParseSvg(ReadFile(Path("out/QUAKE1_psa.svg"))), "curve").size(), 3u);
  EXPECT_EQ(WithClass(ParseSvg(ReadFile(Path("out/OTHER_tripartite.svg"))), "curve").size(), 1u);
}

TEST_F(Pictures, MotionsWhoseFilesShareAStemGetDistinctNames) {
  // Both files have the same stem and the same motion name and differ in the run title, which is
  // enough to keep them apart. The second gets _2 in its name, as it would otherwise overwrite the
  // first picture.
  std::vector<std::string> files{
      Write("a/QUAKE1.050", KnownFile("RUN A", "FIRST MOTION", " .050")),
      Write("b/QUAKE1.050", KnownFile("RUN B", "FIRST MOTION", " .050")),
  };
  CommandResult run = RunPlot({"-o", Path("out"), files[0], files[1]});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(WithClass(ParseSvg(ReadFile(Path("out/QUAKE1_tripartite.svg"))), "legend-title")[0].text,
            "Run title: RUN A");
  EXPECT_EQ(WithClass(ParseSvg(ReadFile(Path("out/QUAKE1_2_tripartite.svg"))), "legend-title")[0].text,
            "Run title: RUN B");
}

TEST_F(Pictures, PointsWithZeroPseudoVelocityAreLeftOutOfTheTripartitePlot) {
  std::string text = HeaderRecords("RUN", "MOTION", 3, " .050") + KNOWN_ROWS[0] + "\r\n" +
                     "  2    .10000    .00000    .00000    .00000    .00000    .00000    .00000\r\n" +
                     "  3" + std::string(KNOWN_ROWS[2]).substr(3) + "\r\n";
  std::string path = Write("STILL.050", text);
  CommandResult run = RunPlot({"-o", Path("out"), path});
  // A zero is reported but is no error, so the pictures are still written.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(path + ":5:34: PRV of period 2 is zero"), std::string::npos) << run.err;
  // Zero has no place on a logarithmic axis, so this curve loses the point, while the linear axis
  // of the other picture keeps all three.
  EXPECT_EQ(Points(WithClass(ParseSvg(ReadFile(Path("out/STILL_tripartite.svg"))), "curve")[0]).size(), 2u);
  EXPECT_EQ(Points(WithClass(ParseSvg(ReadFile(Path("out/STILL_psa.svg"))), "curve")[0]).size(), 3u);
}

// The value spectra and the units: each column of the file, converted, where the axis places it.
TEST_F(Pictures, ValueSpectraShowTheirColumnInTheUnitsAsked) {
  const std::string data = Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"));
  // In cm, following RD = PRV*T/(2*pi): the first entry is 2.5*0.05/(2*pi) = 0.01989. The absolute
  // accelerations below are in g.
  const double RD[] = {0.01989, 0.15597, 0.99949, 4.13803, 7.16197, 9.54930, 10.50423};
  const double AA[] = {0.32345, 0.63395, 1.01562, 0.67277, 0.29110, 0.09703, 0.04744};
  const struct {
    std::vector<std::string> options;
    const char* picture;
    const double* values;
    double factor;  // of the file's unit
    const char* axisTitle;
    const char* role;
  } CASES[] = {
      {{"--spectrum", "sd"}, "QUAKE1_sd.svg", RD, 1.0, "Relative displacement RD (cm)", "displacement"},
      {{"--spectrum", "sd", "--length-units", "in"}, "QUAKE1_sd.svg", RD, 1.0 / 2.54, "Relative displacement RD (in)",
       "displacement"},
      {{"--spectrum", "sa", "--units", "m/s2"}, "QUAKE1_sa.svg", AA, 9.81, "Absolute acceleration AA (m/s\u00b2)",
       "acceleration"},
      {{"--spectrum", "psa", "--units", "cm/s2"}, "QUAKE1_psa.svg", KNOWN_PAA, 981.0,
       "Pseudo-acceleration PAA (cm/s\u00b2)", "acceleration"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.axisTitle);
    std::vector<std::string> args{"-o", Path("out")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(data);
    const CommandResult run = RunPlot(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Naming a spectrum replaces the default pair, so one picture is listed. The cases share the
    // output directory, and the second displacement run must overwrite the picture of the first.
    EXPECT_EQ(run.out, Path("out/") + c.picture + "\n");
    const std::vector<Element> svg = ParseSvg(ReadFile(Path("out/") + c.picture));
    const Box f = FrameOf(svg);
    double largest = 0.0;
    for (int j = 0; j < 7; ++j) largest = std::max(largest, c.values[j] * c.factor);
    // The limit comes from the program's own rounding, so this test checks placement and units;
    // the fixed labels in the pseudo-acceleration test check the rounding itself.
    const double top = RoundLinearRange(largest).top;
    const std::vector<std::pair<double, double>> points = Points(WithClass(svg, "curve").at(0));
    ASSERT_EQ(points.size(), 7u);
    // Here the expected y is computed from the value: zero falls on the bottom edge and top on the
    // upper one. The tolerance is in SVG units.
    for (std::size_t j = 0; j < 7; ++j) {
      // The SVG's coordinates have three decimals.
      EXPECT_NEAR(points[j].second, f.y + f.height * (1.0 - c.values[j] * c.factor / top), 2e-3) << j;
    }
    std::vector<Element> labels = WithClass(svg, std::string("label-") + c.role);
    ASSERT_FALSE(labels.empty());
    // Labels run from the bottom up, so the last one names the upper limit.
    EXPECT_NEAR(std::stod(labels.back().text), top, 1e-9 * top);
    bool titled = false;
    // Each axis has a title of its own, so it is enough that one of them matches.
    for (const Element& t : WithClass(svg, "axis-title")) titled |= t.text == c.axisTitle;
    EXPECT_TRUE(titled);
  }
}

// In other units the tripartite diagonals still hold their values: D = PRV*T/(2*pi) in the length
// unit, A = PRV*2*pi/(T*g) with g the length unit per second squared in one acceleration unit (1 for
// m and m/s2).
TEST_F(Pictures, TripartiteGridsFollowTheUnits) {
  const std::string data = Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"));
  const CommandResult run =
      RunPlot({"-o", Path("out"), "--spectrum", "psv", "--length-units", "m", "--units", "m/s2", data});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Element> svg = ParseSvg(ReadFile(Path("out/QUAKE1_tripartite.svg")));
  const Box f = FrameOf(svg);
  // PRV from 0.025 to 0.52 m/s: an axis from 0.02 to 1.
  const double V0 = std::log10(0.02), V1 = 0.0;
  const std::vector<std::pair<double, double>> points = Points(WithClass(svg, "curve").at(0));
  for (std::size_t j = 0; j < 7; ++j) {
    // The table is in cm/s and the axis in m/s, hence the division by 100.
    EXPECT_NEAR(VelocityAt(f, points[j].second, V0, V1) / (KNOWN_PRV[j] / 100.0), 1.0, 1e-4) << j;
  }
  const double G = 1.0;  // m/s**2 in one m/s2
  const struct {
    const char* family;
    const char* unit;
    // The displacement formula ignores g; it takes the parameter only so that both families fit
    // one function type.
    double (*value)(double T, double V, double g);
  } FAMILIES[] = {{"displacement", " m", [](double T, double V, double) { return V * T / TWO_PI; }},
                  {"acceleration", " m/s\u00b2", [](double T, double V, double g) { return V * TWO_PI / (g * T); }}};
  for (const auto& family : FAMILIES) {
    const std::vector<Element> lines = WithClass(svg, std::string("grid-") + family.family);
    // Without this check a picture with no grid lines would pass, since the loop would have
    // nothing to test.
    ASSERT_FALSE(lines.empty()) << family.family;
    for (const Element& line : lines) {
      const double a = family.value(PeriodAt(f, line.Num("x1")), VelocityAt(f, line.Num("y1"), V0, V1), G);
      const double b = family.value(PeriodAt(f, line.Num("x2")), VelocityAt(f, line.Num("y2"), V0, V1), G);
      EXPECT_NEAR(a / b, 1.0, 1e-5) << family.family;
      // Grid lines must fall on powers of ten of the chosen unit, not on converted values of the
      // old ones.
      EXPECT_NEAR(a / std::pow(10.0, std::round(std::log10(a))), 1.0, 1e-5) << family.family << " at " << a;
    }
    for (const Element& label : WithClass(svg, std::string("label-") + family.family)) {
      EXPECT_TRUE(label.text.ends_with(family.unit)) << label.text;
    }
  }
  bool titled = false;
  for (const Element& t : WithClass(svg, "axis-title")) titled |= t.text == "Pseudo-velocity PRV (m/s)";
  EXPECT_TRUE(titled);
}

// An undamped curve far above the damped ones does not flatten them: the axis is fitted to the damped
// curves, the undamped one is clipped at the frame and the legend gives its peak.
TEST_F(Pictures, UndampedCurveAboveTheOthersIsClipped) {
  const std::vector<std::string> files{
      Write("QUAKE1.000", KnownFile("TEST RUN", "MADE-UP MOTION", " .000", 4.0)),
      Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050")),
  };
  const std::vector<Element> svg = Plot(files, "QUAKE1_psa.svg");
  const Box f = FrameOf(svg);
  std::vector<Element> labels = WithClass(svg, "label-acceleration");
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back().text, "1.2");  // the damped curve's 1.00557 g, not the undamped 4.02 g
  const std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 2u);
  // Curves are in ascending order of damping, so the undamped one comes first. Only a curve that
  // leaves the axis is clipped.
  EXPECT_NE(curves[0].attr.count("clip-path"), 0u);
  EXPECT_EQ(curves[1].attr.count("clip-path"), 0u);
  const auto rect = std::find_if(svg.begin(), svg.end(), [](const Element& e) { return e.tag == "clipPath"; });
  ASSERT_NE(rect, svg.end());
  // Relies on elements being listed in document order, which puts the rectangle inside clipPath
  // directly after it.
  const Element& clipRect = *(rect + 1);
  EXPECT_EQ(clipRect.tag, "rect");
  // The clip area has the frame's top and height, so the curve is cut exactly at the axis limits.
  EXPECT_DOUBLE_EQ(clipRect.Num("y"), f.y);
  EXPECT_DOUBLE_EQ(clipRect.Num("height"), f.height);
  const std::vector<Element> notes = WithClass(svg, "legend-note");
  ASSERT_EQ(notes.size(), 1u);
  // The peak is 4 times 1.00557 g, at the period where the known table has its maximum.
  EXPECT_EQ(notes[0].text, "0.0% damping: above the axis, the peak is 4.022 g at 0.2 s");

  // An undamped curve near the damped one (1.2 times it) fits with it.
  const std::vector<std::string> near{
      Write("b/NEAR.000", KnownFile("TEST RUN", "NEAR", " .000", 1.2)),
      Write("b/NEAR.050", KnownFile("TEST RUN", "NEAR", " .050")),
  };
  const std::vector<Element> fitted = Plot(near, "NEAR_psa.svg");
  EXPECT_TRUE(WithClass(fitted, "legend-note").empty());
  // 1.2 times 1.00557 is 1.207 g, just over 1.2, so the axis takes one more step of 0.2 and no
  // curve needs clipping.
  EXPECT_EQ(WithClass(fitted, "label-acceleration").back().text, "1.4");
  for (const Element& curve : WithClass(fitted, "curve")) EXPECT_EQ(curve.attr.count("clip-path"), 0u);
}

TEST_F(Pictures, TitleReplacesThePicturesOwn) {
  const std::string data = Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"));
  ASSERT_EQ(RunPlot({"-o", Path("out"), "--title", "Site <A> & B", data}).status, 0);
  for (const char* picture : {"out/QUAKE1_tripartite.svg", "out/QUAKE1_psa.svg"}) {
    const std::vector<Element> titles = WithClass(ParseSvg(ReadFile(Path(picture))), "title");
    ASSERT_EQ(titles.size(), 1u) << picture;
    // The title is given as plain text, so its reserved characters must survive both the writing
    // and the reading of the SVG.
    EXPECT_EQ(titles[0].text, "Site <A> & B") << picture;
  }
}

// Two motions in one picture: a curve for each file, named by motion and damping ratio in the legend,
// the period and value axes fitted to all of them. The whole picture is kept in golden/ (checked by
// eye: tests/plot/golden/README.md).
TEST_F(Pictures, OverlayDrawsEveryMotionInOnePicture) {
  // The two motions alternate and their ratios are out of order. The expected lists below keep the
  // motions in order of first mention and sort by damping within each.
  const std::vector<std::string> files{
      Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050")),
      Write("OTHER.020", KnownFile("TEST RUN", "ANOTHER MOTION", " .020", 1.5)),
      Write("QUAKE1.000", KnownFile("TEST RUN", "MADE-UP MOTION", " .000", 3.0)),
      Write("OTHER.050", KnownFile("TEST RUN", "ANOTHER MOTION", " .050", 1.2)),
  };
  std::vector<std::string> args{"-o", Path("out"), "--overlay"};
  args.insert(args.end(), files.begin(), files.end());
  const CommandResult run = RunPlot(args);
  ASSERT_EQ(run.status, 0) << run.err;
  // No single file stem fits pictures of several motions, so their names begin with "overlay".
  EXPECT_EQ(run.out, Path("out/overlay_tripartite.svg") + "\n" + Path("out/overlay_psa.svg") + "\n");
  for (const char* picture : {"overlay_tripartite.svg", "overlay_psa.svg"}) {
    SCOPED_TRACE(picture);
    const std::string text = ReadFile(Path("out/") + picture);
    const std::vector<Element> svg = ParseSvg(text);
    std::vector<std::string> titles, entries;
    for (const Element& c : WithClass(svg, "curve")) titles.push_back(c.title);
    for (const Element& e : WithClass(svg, "legend-damping")) entries.push_back(e.text);
    const std::vector<std::string> expected{"MADE-UP MOTION, 0.0% damping", "MADE-UP MOTION, 5.0% damping",
                                            "ANOTHER MOTION, 2.0% damping", "ANOTHER MOTION, 5.0% damping"};
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(entries, expected);
    // The run title is common to all the files and is shown once. The motions differ, so they are
    // named in the curve entries instead of on a line of their own.
    EXPECT_EQ(WithClass(svg, "legend-title").at(0).text, "Run title: TEST RUN");
    EXPECT_TRUE(WithClass(svg, "legend-motion").empty()) << "the motions differ";
    const std::string golden = std::string(KORVAB_SOURCE_DIR "/tests/plot/golden/") + picture;
    // The comparison is byte for byte, so any change in the drawing shows up. EXPECT_TRUE keeps a
    // failure from printing both pictures in full; the message names the two files to compare.
    EXPECT_TRUE(text == ReadFile(golden)) << Path("out/") + picture << " is not " << golden
                                          << ": look at the new picture and copy it over if it is right";
  }
}

}  // namespace
