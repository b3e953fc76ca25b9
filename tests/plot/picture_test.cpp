#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "plot_test_util.h"

namespace {

using namespace plot_test;

constexpr double TWO_PI = 2.0 * std::numbers::pi;

struct Box {
  double x, y, width, height;
};

Box FrameOf(const std::vector<Element>& svg) {
  std::vector<Element> frames = WithClass(svg, "frame");
  EXPECT_EQ(frames.size(), 1u);
  if (frames.empty()) return {0, 0, 1, 1};
  const Element& f = frames[0];
  return {f.Num("x"), f.Num("y"), f.Num("width"), f.Num("height")};
}

// The known file spans periods 0.05 to 3 s and PRV 2.5 to 52 cm/s: period decades 0.01 to 10 and PRV
// decades 1 to 100, each decade as long on both axes.
constexpr double T_FIRST = -2, T_LAST = 1, V_FIRST = 0, V_LAST = 2;

double PeriodAt(const Box& f, double x) { return std::pow(10.0, T_FIRST + (T_LAST - T_FIRST) * (x - f.x) / f.width); }
double VelocityAt(const Box& f, double y) {
  return std::pow(10.0, V_FIRST + (V_LAST - V_FIRST) * (f.y + f.height - y) / f.height);
}

class Pictures : public PlotTest {
 protected:
  // Runs the command on the named files (written beforehand) and returns the SVG of `picture`.
  std::vector<Element> Plot(const std::vector<std::string>& files, const std::string& picture) {
    std::vector<std::string> args{"-o", Path("out")};
    args.insert(args.end(), files.begin(), files.end());
    CommandResult run = RunPlot(args);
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
  EXPECT_NEAR(f.width / (T_LAST - T_FIRST), f.height / (V_LAST - V_FIRST), 1e-3) << "decades of unequal length";

  std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].title, "5.0% damping");
  std::vector<std::pair<double, double>> points = Points(curves[0]);
  ASSERT_EQ(points.size(), 7u);
  for (std::size_t j = 0; j < points.size(); ++j) {
    EXPECT_NEAR(PeriodAt(f, points[j].first) / KNOWN_PER[j], 1.0, 1e-5) << "period " << j + 1;
    EXPECT_NEAR(VelocityAt(f, points[j].second) / KNOWN_PRV[j], 1.0, 1e-5) << "period " << j + 1;
  }

  // Decade grid lines and their labels.
  std::set<std::string> periodLabels, velocityLabels;
  for (const Element& t : WithClass(svg, "label-period")) {
    periodLabels.insert(t.text);
    EXPECT_NEAR(PeriodAt(f, t.Num("x")) / std::stod(t.text), 1.0, 1e-5) << t.text;
    EXPECT_GT(t.Num("y"), f.y + f.height);
  }
  for (const Element& t : WithClass(svg, "label-velocity")) {
    velocityLabels.insert(t.text);
    EXPECT_LT(t.Num("x"), f.x);
  }
  EXPECT_EQ(periodLabels, (std::set<std::string>{"0.01", "0.1", "1", "10"}));
  EXPECT_EQ(velocityLabels, (std::set<std::string>{"1", "10", "100"}));
  EXPECT_EQ(WithClass(svg, "grid-period").size(), 4u);
  EXPECT_EQ(WithClass(svg, "grid-period-minor").size(), 3u * 8u);
  EXPECT_EQ(WithClass(svg, "grid-velocity").size(), 3u);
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
    double (*value)(double T, double V);
    std::set<double> expected;
    std::set<std::string> mustBeLabelled;
  } FAMILIES[] = {
      {"displacement", " cm", [](double T, double V) { return V * T / TWO_PI; }, {0.01, 0.1, 1, 10, 100},
       {"0.01 cm", "0.1 cm", "1 cm", "10 cm"}},
      {"acceleration", " g", [](double T, double V) { return V * TWO_PI / (981.0 * T); }, {0.001, 0.01, 0.1, 1, 10},
       {"0.01 g", "0.1 g", "1 g"}},
  };
  for (const auto& family : FAMILIES) {
    std::vector<Element> lines = WithClass(svg, std::string("grid-") + family.family);
    std::set<double> found;
    std::vector<std::pair<double, Element>> valued;
    for (const Element& line : lines) {
      double a = family.value(PeriodAt(f, line.Num("x1")), VelocityAt(f, line.Num("y1")));
      double b = family.value(PeriodAt(f, line.Num("x2")), VelocityAt(f, line.Num("y2")));
      EXPECT_NEAR(a / b, 1.0, 1e-5) << family.family << " line is not one of constant value";
      double decade = std::pow(10.0, std::round(std::log10(a)));
      EXPECT_NEAR(a / decade, 1.0, 1e-5) << family.family << " line at " << a;
      found.insert(decade);
      valued.emplace_back(decade, line);
      // Both ends on the frame.
      for (auto [x, y] : {std::pair{line.Num("x1"), line.Num("y1")}, std::pair{line.Num("x2"), line.Num("y2")}}) {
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
      double value = std::stod(label.text);
      auto line = std::find_if(valued.begin(), valued.end(),
                               [&](const auto& v) { return std::fabs(v.first / value - 1.0) < 1e-9; });
      ASSERT_NE(line, valued.end()) << "label " << label.text << " has no line";
      const Element& l = line->second;
      double dx = l.Num("x2") - l.Num("x1"), dy = l.Num("y2") - l.Num("y1");
      double distance = std::fabs(dy * (label.Num("x") - l.Num("x1")) - dx * (label.Num("y") - l.Num("y1"))) /
                        std::hypot(dx, dy);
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
  // The largest PAA, 1.00557 g, gives an axis from 0 to 1.25 g in steps of 0.25.
  const double TOP = 1.25;
  std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 1u);
  std::vector<std::pair<double, double>> points = Points(curves[0]);
  ASSERT_EQ(points.size(), 7u);
  for (std::size_t j = 0; j < points.size(); ++j) {
    EXPECT_NEAR(PeriodAt(f, points[j].first) / KNOWN_PER[j], 1.0, 1e-5) << "period " << j + 1;
    EXPECT_NEAR(TOP * (f.y + f.height - points[j].second) / f.height, KNOWN_PAA[j], 2e-5) << "period " << j + 1;
  }
  std::vector<std::string> labels;
  for (const Element& t : WithClass(svg, "label-acceleration")) {
    labels.push_back(t.text);
    EXPECT_NEAR(std::stod(t.text), TOP * (f.y + f.height - (t.Num("y") - 4.0)) / f.height, 1e-4) << t.text;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "0.25", "0.50", "0.75", "1.00", "1.25"}));
  EXPECT_EQ(WithClass(svg, "grid-acceleration").size(), 6u);
  EXPECT_EQ(WithClass(svg, "label-period").size(), 4u);
}

TEST_F(Pictures, LegendNamesTheRunTheMotionAndEveryDampingRatio) {
  std::vector<Element> svg = Plot({Write("QUAKE1.050", KnownFile("TEST & RUN <1>", "MADE-UP MOTION", " .050"))},
                                  "QUAKE1_tripartite.svg");
  ASSERT_EQ(WithClass(svg, "legend-title").size(), 1u);
  EXPECT_EQ(WithClass(svg, "legend-title")[0].text, "Run title: TEST & RUN <1>");
  EXPECT_EQ(WithClass(svg, "legend-motion")[0].text, "Motion: MADE-UP MOTION");
  ASSERT_EQ(WithClass(svg, "legend-damping").size(), 1u);
  EXPECT_EQ(WithClass(svg, "legend-damping")[0].text, "5.0% damping");
}

// Files of one motion share a picture, one curve per damping ratio in ascending order whatever the
// order of the files; another motion gets pictures of its own.
TEST_F(Pictures, FilesOfOneMotionGiveOnePictureWithACurvePerDampingRatio) {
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
  EXPECT_EQ(run.out, Path("out/QUAKE1_tripartite.svg") + "\n" + Path("out/QUAKE1_psa.svg") + "\n" +
                         Path("out/OTHER_tripartite.svg") + "\n" + Path("out/OTHER_psa.svg") + "\n");

  std::vector<Element> svg = ParseSvg(ReadFile(Path("out/QUAKE1_tripartite.svg")));
  std::vector<Element> curves = WithClass(svg, "curve");
  ASSERT_EQ(curves.size(), 3u);
  const struct {
    const char* title;
    double scale;
  } EXPECTED[] = {{"2.0% damping", 1.6}, {"5.0% damping", 1.0}, {"10.0% damping", 0.6}};
  // The axes now span PRV 0.6*2.5 to 1.6*52: decades 1 to 100 still.
  Box f = FrameOf(svg);
  std::set<std::string> strokes;
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(curves[c].title, EXPECTED[c].title);
    strokes.insert(curves[c].attr.at("stroke"));
    std::vector<std::pair<double, double>> points = Points(curves[c]);
    ASSERT_EQ(points.size(), 7u);
    for (std::size_t j = 0; j < 7; ++j) {
      EXPECT_NEAR(VelocityAt(f, points[j].second) / (KNOWN_PRV[j] * EXPECTED[c].scale), 1.0, 1e-4) << c << "," << j;
    }
  }
  EXPECT_EQ(strokes.size(), 3u) << "curves share a colour";
  std::vector<Element> entries = WithClass(svg, "legend-damping");
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(entries[c].text, EXPECTED[c].title);
  EXPECT_EQ(WithClass(ParseSvg(ReadFile(Path("out/QUAKE1_psa.svg"))), "curve").size(), 3u);
  EXPECT_EQ(WithClass(ParseSvg(ReadFile(Path("out/OTHER_tripartite.svg"))), "curve").size(), 1u);
}

TEST_F(Pictures, MotionsWhoseFilesShareAStemGetDistinctNames) {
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
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(path + ":5:34: PRV of period 2 is zero"), std::string::npos) << run.err;
  EXPECT_EQ(Points(WithClass(ParseSvg(ReadFile(Path("out/STILL_tripartite.svg"))), "curve")[0]).size(), 2u);
  EXPECT_EQ(Points(WithClass(ParseSvg(ReadFile(Path("out/STILL_psa.svg"))), "curve")[0]).size(), 3u);
}

}  // namespace
