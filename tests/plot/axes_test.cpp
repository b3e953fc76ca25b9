/*
 * Checks the helpers that turn data into plot axes and text: ranges rounded to 1-2-5 values, tick
 * labels, pixel positions, display text and file stems. Each helper is called directly with tables
 * of inputs and expected results, so no plot is drawn and no state passes between tests. Many
 * inputs are 32-bit floats or values just off a round number, since the rounding must not jump a
 * step because of them.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "axes.h"
#include "motion_plot.h"
#include "scene.h"

namespace {

TEST(Axes, LogRangeEndsAtTheNearestOneTwoFiveValuesOutside) {
  const struct {
    double lo, hi;
    double first, last;
  } CASES[] = {
      {0.05, 3.0, 0.05, 5.0},
      {0.01, 20.0, 0.01, 20.0},  // the standard set: no decade beyond 20 s
      // Values stored in 32 bits lie a little off a 1-2-5 value; they still end on it.
      {0.01f, 10.0f, 0.01, 10.0},
      {0.001f, 0.1f, 0.001, 0.1},
      {0.0099999998, 19.99999, 0.01, 20.0},
      {2.5, 52.0, 2.0, 100.0},
      {0.3, 0.7, 0.2, 1.0},
      {7.0, 4000.0, 5.0, 5000.0},
      {0.011, 0.012, 0.01, 0.02},
      {0.0003, 0.00031, 0.0002, 0.0005},
      // A single value that is itself a 1-2-5 value gets the ends on either side.
      {0.5, 0.5, 0.2, 1.0},
      {1.0, 1.0, 0.5, 2.0},
  };
  for (const auto& c : CASES) {
    const LogRange r = LogRangeCovering(c.lo, c.hi);
    // The ratio is tested, not the difference, so that 1e-12 is equally strict for ends of 0.0002
    // and 5000.
    EXPECT_NEAR(r.lo / c.first, 1.0, 1e-12) << c.lo << " .. " << c.hi;
    EXPECT_NEAR(r.hi / c.last, 1.0, 1e-12) << c.lo << " .. " << c.hi;
  }
}

// A value already on a 1-2-5 step is its own neighbour on both sides. 9.999999 counts as such:
// both neighbours are 10, not 5 and 10.
TEST(Axes, OneTwoFiveNeighbours) {
  const struct {
    double value, below, above;
  } CASES[] = {{1.0, 1.0, 1.0}, {1.5, 1.0, 2.0},   {2.0, 2.0, 2.0},      {3.0, 2.0, 5.0},
               {7.0, 5.0, 10.0}, {0.07, 0.05, 0.1}, {0.2f, 0.2, 0.2},    {123.0, 100.0, 200.0},
               {9.999999, 10.0, 10.0}, {0.00049, 0.0002, 0.0005}};
  for (const auto& c : CASES) {
    EXPECT_NEAR(OneTwoFiveBelow(c.value) / c.below, 1.0, 1e-12) << c.value;
    EXPECT_NEAR(OneTwoFiveAbove(c.value) / c.above, 1.0, 1e-12) << c.value;
  }
}

// The top is a whole number of steps, from 4 to 8 of them: 1.00557 gives 1.2 by 0.2, six steps,
// where 0.1 would take eleven. A maximum of zero still gets a usable axis, 1.0 by 0.2.
TEST(Axes, LinearRangeUsesOneTwoFiveSteps) {
  const struct {
    double max, top, step;
  } CASES[] = {
      {0.73, 0.8, 0.1}, {1.00557, 1.2, 0.2}, {0.8f, 0.8, 0.1}, {37.0, 40.0, 5.0}, {0.0312, 0.035, 0.005},
      {4.9, 5.0, 1.0},  {4.33, 5.0, 1.0},    {1.4, 1.4, 0.2},  {100.0, 100.0, 20.0}, {0.0, 1.0, 0.2},
  };
  for (const auto& c : CASES) {
    LinearRange r = RoundLinearRange(c.max);
    EXPECT_NEAR(r.top, c.top, 1e-12) << c.max;
    EXPECT_NEAR(r.step, c.step, 1e-12) << c.max;
    if (c.max > 0.0) {
      const double steps = r.top / r.step;
      EXPECT_GE(steps, 4.0 - 1e-9) << c.max;
      EXPECT_LE(steps, 8.0 + 1e-9) << c.max;
    }
  }
}

TEST(Axes, LabelsAreWrittenOutInDecimals) {
  const struct {
    int mantissa, exponent;
    const char* text;
  } DECIMALS[] = {{1, -3, "0.001"}, {1, -2, "0.01"}, {5, -2, "0.05"}, {1, 0, "1"}, {2, 0, "2"},
                  {1, 2, "100"},    {5, 3, "5000"},  {1, -7, "1e-07"}, {1, 8, "1e+08"}};
  for (const auto& c : DECIMALS) EXPECT_EQ(DecimalLabel(c.mantissa, c.exponent), c.text);

  // The step sets the number of decimals, so labels along one axis match: 0.5 by 0.25 is "0.50".
  // Zero is written bare.
  const struct {
    double value, step;
    const char* text;
  } STEPS[] = {{0.0, 0.25, "0"}, {0.5, 0.25, "0.50"}, {1.25, 0.25, "1.25"}, {0.4, 0.2, "0.4"},
               {1.0, 0.2, "1.0"}, {20.0, 10.0, "20"}, {0.03, 0.005, "0.030"}};
  for (const auto& c : STEPS) EXPECT_EQ(StepLabel(c.value, c.step), c.text) << c.value << " by " << c.step;
}

TEST(Axes, LogAndLinearPixelsFollowTheirScales) {
  // The fields are a pixel, the pixels per decade and the logarithm found at that pixel: 1.0 lies
  // at 100 + 200 * (0 - -2) = 500. A negative factor, as in y, makes larger values go up the
  // screen.
  LogScale x{100.0, 200.0, -2.0};
  EXPECT_DOUBLE_EQ(LogPixel(x, 0.01), 100.0);
  EXPECT_DOUBLE_EQ(LogPixel(x, 1.0), 500.0);
  EXPECT_NEAR(LogPixel(x, 0.05), 100.0 + 200.0 * 0.69897000433601886, 1e-9);
  LogScale y{500.0, -150.0, 0.0};
  EXPECT_DOUBLE_EQ(LogPixel(LogScale{0.0, 100.0, std::log10(0.05)}, 0.5), 100.0);
  EXPECT_DOUBLE_EQ(LogPixel(y, 100.0), 200.0);
  LinearScale a{400.0, -320.0};
  EXPECT_DOUBLE_EQ(LinearPixel(a, 1.25), 0.0);
}

TEST(DisplayText, FixedFieldsBecomeValidUtf8) {
  const struct {
    std::string field;
    std::string shown;
  } CASES[] = {
      {"EL CENTRO     ", "EL CENTRO"},
      {"KOBE \xc5\x8c""SAKA  ", "KOBE \xc5\x8c""SAKA"},      // valid UTF-8 stays
      {"CAF\xc9 1985", "CAF\xc3\x89 1985"},                  // a Latin-1 byte becomes its character
      {"TAB\tBELL\x07", "TAB?BELL?"},
      {"CUT \xe2\x82", "CUT \xc3\xa2\xc2\x82"},              // a sequence cut short is Latin-1
      {"      ", ""},
  };
  for (const auto& c : CASES) {
    // The length is passed with the text, as for a fixed field padded with blanks.
    EXPECT_EQ(ShownText(c.field.data(), static_cast<int>(c.field.size())), c.shown) << c.field;
  }
}

TEST(MotionStems, StemIsTheFileNameWithoutDirectoryAndExtension) {
  const struct {
    const char* path;
    const char* stem;
  } CASES[] = {{"ELCNS.050", "ELCNS"}, {"runs/2024/ELCNS.050", "ELCNS"}, {"QUAKE", "QUAKE"},
               {".050", ""},          {"a.b.c", "a.b"}};
  // Only the last extension is cut, so "a.b.c" keeps "a.b", and a name that is all extension
  // leaves an empty stem.
  for (const auto& c : CASES) EXPECT_EQ(FileStem(c.path), c.stem) << c.path;
}

}  // namespace
