// korvab-spectra's command line: what each option sets, and the bad usage it refuses.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spectra_options.h"

namespace {

SpectraCommandLine Parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"korvab-spectra"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseSpectraCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(SpectraOptions, EachOptionSetsItsSetting) {
  const SpectraCommandLine line =
      Parse({"--periods", "0.1, 1,2", "--damping=0,0.05", "--precision", "program", "--rotd", "--percentiles",
             "0,50,100", "--units", "cm/s2", "--dt", "0.005", "--skip-unreadable", "-o", "t.csv", "--format", "json",
             "--plot", "p.png", "--plot-kind", "tripartite", "--threads", "3", "--quiet", "a.AT2", "--", "-b.AT2"});
  ASSERT_EQ(line.stop, SpectraCommandLine::Stop::None) << line.message;
  const SpectraRequest& r = line.request;
  EXPECT_EQ(r.periods, (std::vector<double>{0.1, 1.0, 2.0}));
  EXPECT_EQ(r.periodTexts, (std::vector<std::string>{"0.1", "1", "2"}));
  EXPECT_EQ(r.damping, (std::vector<double>{0.0, 0.05}));
  EXPECT_EQ(r.precision, Precision::Program);
  EXPECT_TRUE(r.rotd);
  EXPECT_EQ(r.percentiles, (std::vector<double>{0.0, 50.0, 100.0}));
  EXPECT_EQ(line.read.units, Units::CmPerS2);
  EXPECT_EQ(line.read.dt, 0.005);
  EXPECT_TRUE(line.skipUnreadable);
  EXPECT_EQ(line.output, "t.csv");
  EXPECT_EQ(line.format, TableFormat::Json);
  EXPECT_EQ(line.plot, "p.png");
  EXPECT_EQ(line.plotKind, PlotKind::Tripartite);
  EXPECT_EQ(line.threads, 3);
  EXPECT_TRUE(line.quiet);
  EXPECT_EQ(line.inputs, (std::vector<std::string>{"a.AT2", "-b.AT2"}));

  const SpectraCommandLine defaults = Parse({"records/"});
  EXPECT_TRUE(defaults.request.periods.empty());
  EXPECT_EQ(defaults.request.damping, std::vector<double>{0.05});
  EXPECT_EQ(defaults.request.precision, Precision::Double);
  EXPECT_FALSE(defaults.request.rotd);
  EXPECT_EQ(defaults.request.percentiles, (std::vector<double>{50.0, 100.0}));
  EXPECT_EQ(defaults.format, TableFormat::Csv);
  EXPECT_EQ(defaults.output, "");

  const SpectraCommandLine frequencies = Parse({"--frequencies", "4,0.5", "--pair", "a,b", "--pair", "c, d", "x"});
  EXPECT_TRUE(frequencies.request.fromFrequencies);
  EXPECT_EQ(frequencies.request.periods, (std::vector<double>{0.25, 2.0}));
  EXPECT_TRUE(frequencies.request.rotd);  // a pair asks for RotD
  ASSERT_EQ(frequencies.request.pairs.size(), 2u);
  EXPECT_EQ(frequencies.request.pairs[1], (std::pair<std::string, std::string>{"c", "d"}));
  EXPECT_EQ(Parse({"--free-vibration", "12.5", "x"}).request.freeVibration, 12.5);
  EXPECT_EQ(Parse({"--help", "--bad"}).stop, SpectraCommandLine::Stop::Help);
  EXPECT_EQ(Parse({"--version"}).stop, SpectraCommandLine::Stop::Version);
}

TEST(SpectraOptions, BadUsageSaysWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } CASES[] = {
      {{}, "no record file or directory"},
      {{"--colour", "x"}, "unknown option --colour"},
      {{"x", "--periods"}, "--periods needs a value"},
      {{"--periods", "1,,2", "x"}, "--periods: '' is not a period greater than zero"},
      {{"--periods", "-1", "x"}, "--periods: '-1' is not a period greater than zero"},
      {{"--frequencies", "0", "x"}, "--frequencies: '0' is not a frequency greater than zero"},
      {{"--periods", "1", "--frequencies", "1", "x"}, "--periods and --frequencies: give one of them"},
      {{"--damping", "1", "x"}, "--damping: '1' is not a damping ratio from 0 to below 1"},
      {{"--damping", "-0.01", "x"}, "--damping: '-0.01' is not a damping ratio from 0 to below 1"},
      {{"--damping", "nan", "x"}, "--damping: 'nan' is not a damping ratio from 0 to below 1"},
      {{"--precision", "single", "x"}, "--precision wants double or program, not single"},
      {{"--free-vibration", "-1", "x"}, "--free-vibration wants a duration of 0 s or more, not -1"},
      {{"--precision", "program", "--free-vibration", "1", "x"}, "--free-vibration is for --precision double: the program's arithmetic ends with the record"},
      {{"--percentiles", "101", "x"}, "--percentiles: '101' is not a percentile from 0 to 100"},
      {{"--pair", "a", "x"}, "--pair wants two record files A,B, not a"},
      {{"--pair", "a,a", "x"}, "--pair wants two record files A,B, not a,a"},
      {{"--units", "gal", "x"}, "--units wants g, cm/s2 or m/s2, not gal"},
      {{"--dt", "0", "x"}, "--dt wants a step in seconds greater than zero, not 0"},
      {{"--format", "tsv", "x"}, "--format wants csv or json, not tsv"},
      {{"--plot", "p.jpg", "x"}, "--plot wants a file name ending in .svg, .png or .pdf, not p.jpg"},
      {{"--plot-kind", "psv", "x"}, "--plot-kind wants psa, tripartite, sd or sa, not psv"},
      {{"--threads", "0", "x"}, "--threads wants a whole number from 1 to 1024, not '0'"},
      {{"--threads", "1025", "x"}, "--threads wants a whole number from 1 to 1024, not '1025'"},
      {{"--threads", "+4", "x"}, "--threads wants a whole number from 1 to 1024, not '+4'"},
      {{"--rotd=yes", "x"}, "unknown option --rotd"},
  };
  for (const auto& c : CASES) {
    const SpectraCommandLine line = Parse(c.args);
    EXPECT_EQ(line.stop, SpectraCommandLine::Stop::BadUsage) << c.message;
    EXPECT_EQ(line.message, c.message);
  }
}

TEST(SpectraOptions, ThreadsFromTheEnvironmentUnlessTheCommandLineSaysSo) {
  const struct {
    std::vector<std::string> args;
    const char* variable;
    int threads;
    const char* message;
  } CASES[] = {
      {{"x"}, nullptr, 0, ""},
      {{"x"}, "", 0, ""},
      {{"x"}, " 4 ", 4, ""},
      {{"--threads", "2", "x"}, "8", 2, ""},
      {{"--threads", "2", "x"}, "many", 2, ""},
      {{"x"}, "many", 0, "KORVAB_THREADS wants a whole number from 1 to 1024, not 'many'"},
      {{"x"}, "0", 0, "KORVAB_THREADS wants a whole number from 1 to 1024, not '0'"},
  };
  for (const auto& c : CASES) {
    std::vector<const char*> argv{"korvab-spectra"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    const SpectraCommandLine line = ParseSpectraCommandLine(static_cast<int>(argv.size()), argv.data(), c.variable);
    EXPECT_EQ(line.message, c.message) << (c.variable ? c.variable : "(unset)");
    if (!*c.message) {
      EXPECT_EQ(line.stop, SpectraCommandLine::Stop::None);
      EXPECT_EQ(line.threads, c.threads);
    }
  }
}

TEST(SpectraOptions, UsageLineNamesEveryOptionShown) {
  const std::string& usage = SpectraUsageLine();
  EXPECT_EQ(usage.rfind("usage: korvab-spectra [--periods LIST]", 0), 0u) << usage;
  for (const OptionRow& row : SpectraOptions()) {
    EXPECT_EQ(usage.find(row.name) != std::string::npos, row.inUsage) << row.name;
  }
  EXPECT_NE(usage.find("RECORD|DIR..."), std::string::npos);
}

}  // namespace
