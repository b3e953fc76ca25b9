/*
 * Checks how an acceleration record is corrected and filtered, and how it is integrated to
 * velocity and displacement. Synthetic sines, ramps and constants go through ProcessRecord, and
 * the results are held against closed forms or against the same steps run by hand with the filter
 * functions. A refusal comes back as text in the result's error, not as an exception, so an empty
 * error marks success. The options also have a text form, which is tested both as written from the
 * options and, for the baseline, as read back into them.
 */
#include "processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The first point is at t = 0 with zero phase, so n points span (n - 1) dt seconds. The offset
// gives the baseline and the high-pass something to remove.
std::vector<double> Sine(std::size_t n, double dt, double f, double amplitude = 1.0, double offset = 0.0) {
  std::vector<double> a(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = offset + amplitude * std::sin(2 * PI * f * static_cast<double>(i) * dt);
  return a;
}

// Leaves the rest at its defaults, which the description test spells out: order 4, two passes, a
// taper of 0.05 and padding.
ProcessingOptions HighPass(double fc) {
  ProcessingOptions o;
  o.highpass = fc;
  return o;
}

// Each case breaks one rule, so the fragment expected in the message shows which check refused it.
// With a step of 0.01 s the Nyquist frequency is 50 Hz, and a corner of exactly 50 is refused as
// well.
TEST(Processing, RefusesBadOptionsAndComputesNothing) {
  const struct {
    const char* what;
    ProcessingOptions options;
    std::size_t points;
    double dt;
    const char* says;
  } cases[] = {
      {"corner at the Nyquist frequency", HighPass(50.0), 1000, 0.01, "Nyquist"},
      {"corner above the Nyquist frequency", [] { auto o = HighPass(0.1); o.lowpass = 60.0; return o; }(), 1000, 0.01, "Nyquist"},
      {"low-pass at the high-pass", [] { auto o = HighPass(1.0); o.lowpass = 1.0; return o; }(), 1000, 0.01, "not above"},
      {"low-pass below the high-pass", [] { auto o = HighPass(2.0); o.lowpass = 1.0; return o; }(), 1000, 0.01, "not above"},
      {"order 0", [] { auto o = HighPass(0.1); o.order = 0; return o; }(), 1000, 0.01, "order"},
      {"order 9", [] { auto o = HighPass(0.1); o.order = 9; return o; }(), 1000, 0.01, "order"},
      {"taper of one half", [] { auto o = HighPass(0.1); o.taper = 0.5; return o; }(), 1000, 0.01, "taper"},
      {"negative taper", [] { ProcessingOptions o; o.taper = -0.01; return o; }(), 1000, 0.01, "taper"},
      {"nine points", HighPass(0.1), 9, 0.01, "at least 10"},
      {"no step", HighPass(0.1), 1000, 0.0, "time step"},
      {"negative corner", HighPass(-0.1), 1000, 0.01, "above 0"},
      {"acceleration baseline of order 7", [] { ProcessingOptions o; o.baseline = BaselineKind::Acceleration; o.baselineOrder = 7; return o; }(), 1000, 0.01, "0 to 6"},
      {"displacement baseline of order 1", [] { ProcessingOptions o; o.baseline = BaselineKind::Displacement; o.baselineOrder = 1; return o; }(), 1000, 0.01, "2 to 6"},
  };
  for (const auto& c : cases) {
    const std::vector<double> acc(c.points, 0.1);
    const ProcessedRecord r = ProcessRecord(acc, c.dt, c.options);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
    EXPECT_TRUE(r.acc.empty()) << c.what;
  }
  // Ten points are enough.
  EXPECT_EQ(ProcessRecord(std::vector<double>(10, 0.1), 0.01, ProcessingOptions{}).error, "");
  // Ten values pass the length check, so it is the NaN that is refused.
  const std::vector<double> bad = {0, 1, 2, 3, NAN, 5, 6, 7, 8, 9};
  EXPECT_NE(ProcessRecord(bad, 0.01, ProcessingOptions{}).error, "");
}

// Only what applies is written: a baseline without a filter has neither order nor padding. The
// padding is 1.5 order / corner seconds, as 1.5 * 3 / 0.3 = 15. With both corners the high-pass
// one counts, 1.5 * 2 / 0.05 = 60, and a low-pass alone uses its own, 1.5 * 4 / 20 = 0.3.
TEST(Processing, DescribesWhatWasDone) {
  const struct {
    ProcessingOptions options;
    const char* text;
  } cases[] = {
      {HighPass(0.1), "highpass=0.1,order=4,acausal,taper=0.05,pad=60s"},
      {[] { auto o = HighPass(0.05); o.lowpass = 25; o.order = 2; o.causal = true; return o; }(),
       "highpass=0.05,lowpass=25,order=2,causal,taper=0.05,pad=60s"},
      {[] { auto o = HighPass(0.3); o.order = 3; o.keepPad = true; o.taper = 0; return o; }(),
       "highpass=0.3,order=3,acausal,taper=0,pad=15s,keep-pad"},
      {[] { auto o = HighPass(0.1); o.pad = false; o.baseline = BaselineKind::Mean; return o; }(),
       "baseline=mean,highpass=0.1,order=4,acausal,taper=0.05,no-pad"},
      {[] { ProcessingOptions o; o.lowpass = 20; o.baseline = BaselineKind::Displacement; o.baselineOrder = 3; return o; }(),
       "baseline=displacement:3,lowpass=20,order=4,acausal,taper=0.05,pad=0.3s"},
      {[] { ProcessingOptions o; o.baseline = BaselineKind::Acceleration; o.baselineOrder = 0; o.taper = 0.1; return o; }(),
       "baseline=acceleration:0,taper=0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessingText(c.options), c.text);
    // The Nyquist frequency of 50 Hz lies above every corner in the table, so no case is refused.
    const ProcessedRecord r = ProcessRecord(Sine(4000, 0.01, 1.0), 0.01, c.options);
    ASSERT_EQ(r.error, "") << c.text;
    EXPECT_EQ(r.description, c.text);
  }
}

TEST(Processing, ReadsTheBaselineAsACommandGivesIt) {
  const struct {
    const char* text;
    BaselineKind kind;
    int order;
  } good[] = {{"mean", BaselineKind::Mean, 0},
              {"acceleration:0", BaselineKind::Acceleration, 0},
              {"acceleration:6", BaselineKind::Acceleration, 6},
              {"displacement:2", BaselineKind::Displacement, 2},
              {"displacement:6", BaselineKind::Displacement, 6}};
  for (const auto& c : good) {
    ProcessingOptions o;
    EXPECT_EQ(ParseBaseline(c.text, o), "") << c.text;
    EXPECT_EQ(o.baseline, c.kind) << c.text;
    EXPECT_EQ(o.baselineOrder, c.order) << c.text;
    // The 9 is the length of "baseline=". Comparing just the start leaves out what follows it,
    // such as the taper, and shows that the writer gives back the text the reader took.
    EXPECT_EQ(ProcessingText(o).substr(0, 9 + std::string(c.text).size()), std::string("baseline=") + c.text);
  }
  // The order must be present, in range and free of trailing characters, and mean takes none.
  // Names are matched with their case.
  for (const char* bad : {"", "linear", "acceleration", "acceleration:", "acceleration:7", "acceleration:-1",
                          "displacement:1", "displacement:2x", "Mean", "mean:1", "velocity:2"}) {
    ProcessingOptions o;
    EXPECT_NE(ParseBaseline(bad, o), "") << bad;
    // A refused text leaves the options without a baseline.
    EXPECT_EQ(o.baseline, BaselineKind::None) << bad;
  }
}

// The padding: 1.5 n / fc in all, half on each side for the two passes, all after the record for
// one pass; cut off again unless kept.
TEST(Processing, PadsAndCutsThePadding) {
  // At order 4 and a corner of 0.1 Hz the padding is 60 s, 6000 points. Two passes put 3000 on
  // each side, so the kept result has 9000 points and starts at -30 s; one pass puts them all
  // behind and still starts at 0.
  const std::vector<double> acc = Sine(3000, 0.01, 1.0);
  const struct {
    bool causal, keep;
    std::size_t size;
    double start;
  } cases[] = {{false, false, 3000, 0.0}, {false, true, 9000, -30.0}, {true, false, 3000, 0.0}, {true, true, 9000, 0.0}};
  for (const auto& c : cases) {
    ProcessingOptions o = HighPass(0.1);
    o.causal = c.causal;
    o.keepPad = c.keep;
    const ProcessedRecord r = ProcessRecord(acc, 0.01, o);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.acc.size(), c.size) << c.causal << c.keep;
    EXPECT_NEAR(r.start, c.start, 1e-12);
    // The padding used is reported even where it has been cut off again.
    EXPECT_DOUBLE_EQ(r.padSeconds, 60.0);
  }
}

// The same result as the steps done by hand in their order: baseline, taper, padding, filter, cut.
TEST(Processing, RunsTheStepsInOrder) {
  std::vector<double> acc = Sine(2500, 0.02, 0.7, 0.2, 0.03);
  // Adds a trend of 1e-4 per second, which the baseline of order 1 has to take out along with the
  // offset.
  for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += 1e-4 * static_cast<double>(i) * 0.02;
  ProcessingOptions o = HighPass(0.2);
  o.lowpass = 10.0;
  // An odd count of padding points results, which also tests that the extra one goes behind the
  // record.
  o.order = 3;
  o.baseline = BaselineKind::Acceleration;
  o.baselineOrder = 1;
  const ProcessedRecord r = ProcessRecord(acc, 0.02, o);
  ASSERT_EQ(r.error, "");
  std::vector<double> expected = acc;
  std::string error;
  ASSERT_TRUE(RemoveBaseline(expected, 0.02, 1, false, error));
  Taper(expected, 0.05);
  // 1.5 * 3 / 0.2 = 22.5 s in all: 1125 points, 562 before and 563 after.
  const std::size_t before = 562, after = 563;
  expected.insert(expected.begin(), before, 0.0);
  expected.insert(expected.end(), after, 0.0);
  std::vector<Section> s = ButterworthSections(3, 0.2, true, 50.0, error);
  const std::vector<Section> low = ButterworthSections(3, 10.0, false, 50.0, error);
  // The high-pass sections run first. Swapping them would change the rounding and fail the exact
  // comparison below.
  s.insert(s.end(), low.begin(), low.end());
  FilterAcausal(s, expected);
  expected = std::vector<double>(expected.begin() + before, expected.end() - after);
  ASSERT_EQ(r.acc.size(), expected.size());
  // Equal to the last bit, not merely close, because both sides do the same arithmetic in the same
  // order.
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(r.acc[i], expected[i]) << i;
}

// The two passes are zero phase with the gain squared: a sine at a corner comes out at half its
// amplitude, one well inside the band whole; a constant offset goes.
TEST(Processing, AcausalBandPassGains) {
  const double dt = 0.01;
  const struct {
    double f, gain, tolerance;
  } cases[] = {{0.5, 0.5, 2e-3}, {20.0, 0.5, 2e-3}, {3.0, 1.0, 1e-3}};
  for (const auto& c : cases) {
    ProcessingOptions o = HighPass(0.5);
    o.lowpass = 20.0;
    // Without a taper the sine enters the filter at full amplitude over its whole length.
    o.taper = 0.0;
    const std::vector<double> acc = Sine(40000, dt, c.f, 1.0, 0.25);
    const ProcessedRecord r = ProcessRecord(acc, dt, o);
    ASSERT_EQ(r.error, "");
    // Away from the ends, the output is the input's sine times the gain, in phase.
    double worst = 0.0;
    // Leaves out 100 s at each end, where the start and stop of the sine disturb the output.
    // Comparing point by point makes a phase shift count as an error too.
    for (std::size_t i = 10000; i < 30000; ++i) worst = std::max(worst, std::fabs(r.acc[i] - c.gain * (acc[i] - 0.25)));
    EXPECT_LT(worst, c.tolerance) << c.f;
  }
}

TEST(Processing, WarnsOfARecordShorterThanTheCornerPeriod) {
  const std::vector<double> acc = Sine(500, 0.01, 2.0);  // 4.99 s
  // The record's 4.99 s fall short of the 10 s period of a 0.1 Hz corner but exceed the 2 s of one
  // at 0.5 Hz.
  EXPECT_EQ(ProcessRecord(acc, 0.01, HighPass(0.1)).warnings.size(), 1u);
  EXPECT_TRUE(ProcessRecord(acc, 0.01, HighPass(0.5)).warnings.empty());
  ProcessingOptions low;
  low.lowpass = 10.0;
  EXPECT_TRUE(ProcessRecord(acc, 0.01, low).warnings.empty());
}

TEST(Processing, MeanBaselineLeavesNoMean) {
  ProcessingOptions o;
  o.baseline = BaselineKind::Mean;
  // The taper runs after the baseline and would bring a mean back.
  o.taper = 0.0;
  const ProcessedRecord r = ProcessRecord(Sine(1001, 0.01, 1.3, 0.4, 0.07), 0.01, o);
  double sum = 0.0;
  for (const double a : r.acc) sum += a;
  EXPECT_NEAR(sum / static_cast<double>(r.acc.size()), 0.0, 1e-15);
}

// Exact for an acceleration linear between the points: a ramp a = c t gives v = c t^2 / 2 and
// d = c t^3 / 6 at every point, on a uniform step and on times of their own.
TEST(Processing, IntegratesALinearAccelerationExactly) {
  const std::vector<double> times = {0.0, 0.01, 0.03, 0.04, 0.1, 0.13};
  std::vector<double> acc(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) acc[i] = 3.0 * times[i];
  for (const bool uniform : {true, false}) {
    std::vector<double> t = times, a = acc;
    if (uniform) {
      // The comma makes t[i] new before a[i] is computed from it.
      for (std::size_t i = 0; i < t.size(); ++i) t[i] = 0.02 * static_cast<double>(i), a[i] = 3.0 * t[i];
    }
    std::vector<double> v, d;
    // An empty span of times means the uniform step. With times given, the 0.02 fits none of the
    // sums, so using it would show.
    IntegrateExactly(a, 0.02, uniform ? std::span<const double>() : std::span<const double>(t), v, d);
    for (std::size_t i = 0; i < t.size(); ++i) {
      // With c = 3 and a start from rest, v = 1.5 t^2 and d = 0.5 t^3: at t = 0.1, 0.015 and
      // 0.0005.
      EXPECT_NEAR(v[i], 1.5 * t[i] * t[i], 1e-15);
      EXPECT_NEAR(d[i], 0.5 * t[i] * t[i] * t[i], 1e-16);
    }
  }
}

}  // namespace
