/*
 * Feeds argument lists to ParsePlotArguments and checks the options it fills in, the status it
 * returns and the text it prints, without reading any data file. Parse wraps the call and captures
 * both streams in memory, and the tests are mostly tables of cases run through it. A status of -1
 * means the arguments were accepted and plotting may go on; 0 means help or version was printed,
 * and 2 means bad usage. The names in the cases, such as "A.050", need not exist.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cairo_writer.h"
#include "plot_command.h"

namespace {

// Everything one parse yields. The options are worth reading only when status is -1, since a parse
// that stops early leaves them as far as it got.
struct Parsed {
  int status;
  PlotOptions options;
  std::string out, err;
};

Parsed Parse(const std::vector<std::string>& args) {
  // argv holds pointers into the strings of args, so args must outlive the call, as it does here.
  // The first entry stands in the place of the program name.
  std::vector<const char*> argv{"korvab-plot"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  char *outText = nullptr, *errText = nullptr;
  std::size_t outLength = 0, errLength = 0;
  // open_memstream allocates the buffer itself and guarantees the pointer and length only after a
  // flush or close. That is why the streams are closed before the text is copied, and the buffers
  // freed after it.
  std::FILE* out = open_memstream(&outText, &outLength);
  std::FILE* err = open_memstream(&errText, &errLength);
  Parsed p;
  p.status = ParsePlotArguments(static_cast<int>(argv.size()), argv.data(), p.options, out, err);
  std::fclose(out);
  std::fclose(err);
  p.out.assign(outText, outLength);
  p.err.assign(errText, errLength);
  std::free(outText);
  std::free(errText);
  return p;
}

TEST(PlotOptions, ValuesInBothFormsAndTheirDefaults) {
  using S = Spectrum;
  // Each case lists the arguments, then the full set of expected values, so an option that
  // disturbs another's default is noticed. The third case gives sa, psv and sa again, and expects
  // sa then psv: kinds keep the order of first mention and a repeat adds nothing.
  const struct {
    std::vector<std::string> args;
    std::vector<Spectrum> spectra;
    std::string acceleration, length, title;
    // Factors from the base units to the chosen ones: 1 g is 9.81 m/s2 or 981 cm/s2, and 1 cm is
    // 0.01 m or 1/2.54 in. With the defaults, g and cm, both are 1.
    double perG, perCm;
    bool overlay;
  } CASES[] = {
      {{"A.050"}, {S::Tripartite, S::PseudoAcceleration}, "g", "cm", "", 1.0, 1.0, false},
      {{"--spectrum", "sd", "A.050"}, {S::Displacement}, "g", "cm", "", 1.0, 1.0, false},
      {{"--spectrum=sa", "--spectrum", "psv", "--spectrum=sa", "A.050"}, {S::Acceleration, S::Tripartite}, "g", "cm",
       "", 1.0, 1.0, false},
      {{"A.050", "--units", "m/s2", "--length-units=in"}, {S::Tripartite, S::PseudoAcceleration}, "m/s2", "in", "",
       9.81, 1.0 / 2.54, false},
      {{"--units=cm/s2", "--length-units", "m", "A.050"}, {S::Tripartite, S::PseudoAcceleration}, "cm/s2", "m", "",
       981.0, 0.01, false},
      {{"--overlay", "--title", "Site A, 5 %", "A.050", "B.050"}, {S::Tripartite, S::PseudoAcceleration}, "g", "cm",
       "Site A, 5 %", 1.0, 1.0, true},
      {{"--title=", "A.050"}, {S::Tripartite, S::PseudoAcceleration}, "g", "cm", "", 1.0, 1.0, false},
      {{"--", "--spectrum"}, {S::Tripartite, S::PseudoAcceleration}, "g", "cm", "", 1.0, 1.0, false},
  };
  for (const auto& c : CASES) {
    const Parsed p = Parse(c.args);
    // Adds the first argument to any failure message from this pass of the loop; it needs a case
    // with at least one argument.
    SCOPED_TRACE(c.args.front());
    // A refused case ends the test here, because the options compared below would mean nothing.
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.spectra, c.spectra);
    EXPECT_EQ(p.options.chart.units.acceleration, c.acceleration);
    EXPECT_EQ(p.options.chart.units.length, c.length);
    EXPECT_DOUBLE_EQ(p.options.chart.units.perG, c.perG);
    EXPECT_DOUBLE_EQ(p.options.chart.units.perCm, c.perCm);
    EXPECT_EQ(p.options.chart.title, c.title);
    EXPECT_EQ(p.options.overlay, c.overlay);
    EXPECT_FALSE(p.options.files.empty());
  }
  // After "--" even the name of a real option is a file, so "--spectrum" neither asks for a value
  // nor changes the default kinds.
  EXPECT_EQ(Parse({"--", "--spectrum"}).options.files, std::vector<std::string>{"--spectrum"});
}

TEST(PlotOptions, BadValuesAndMissingOnesAreBadUsage) {
  // Values are matched exactly, so "PSA" in capitals and "m/s^2" are refused, and option names are
  // matched whole, so "--spectrums" is unknown. The last case shows that valid options without a
  // file are still bad usage.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } CASES[] = {
      {{"--spectrum", "rd", "A.050"}, "korvab-plot: --spectrum wants psv, psa, sd or sa, not 'rd'\n"},
      {{"--spectrum=PSA", "A.050"}, "korvab-plot: --spectrum wants psv, psa, sd or sa, not 'PSA'\n"},
      {{"A.050", "--spectrum"}, "korvab-plot: option '--spectrum' needs psv, psa, sd or sa\n"},
      {{"--units", "ft/s2", "A.050"}, "korvab-plot: --units wants g, m/s2 or cm/s2, not 'ft/s2'\n"},
      {{"--units=m/s^2", "A.050"}, "korvab-plot: --units wants g, m/s2 or cm/s2, not 'm/s^2'\n"},
      {{"A.050", "--units"}, "korvab-plot: option '--units' needs g, m/s2 or cm/s2\n"},
      {{"--length-units", "mm", "A.050"}, "korvab-plot: --length-units wants cm, m or in, not 'mm'\n"},
      {{"A.050", "--length-units"}, "korvab-plot: option '--length-units' needs cm, m or in\n"},
      {{"A.050", "--title"}, "korvab-plot: option '--title' needs a text\n"},
      {{"--spectrums", "sd", "A.050"}, "korvab-plot: unknown option '--spectrums'\n"},
      {{"--overlay"}, "korvab-plot: no spectral data file named\n"},
  };
  for (const auto& c : CASES) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.status, 2) << c.message;
    // The whole of standard error is compared, so a second message after the first would fail the
    // test.
    EXPECT_EQ(p.err, std::string(c.message) + "Try 'korvab-plot --help' for more information.\n");
    EXPECT_EQ(p.out, "");
  }
}

// The command line's grammar: before a lone "--" an argument that begins with "-" (not "-" alone) is
// an option; a value is the next argument whatever it is, joined by "=" to a long option or to -o;
// the last of a repeated value counts, every --spectrum adds its kind once; the first bad argument is
// the one named, and --help or --version ends the parse where it stands.
TEST(PlotOptions, GrammarOfTheCommandLine) {
  // Cases that must be accepted. In "-o -x A -odir B" the first -o takes "-x" as its value and
  // "-odir" then replaces it, leaving "dir" and the files A and B. "-o=dir" gives "=dir", since a
  // short option's value starts right after its letter, and "--output-dir=" sets the directory
  // back to empty.
  const struct {
    std::vector<std::string> args;
    std::string outputDir, title;
    std::vector<std::string> files;
  } GOOD[] = {
      {{"-", ""}, "", "", {"-", ""}},
      {{"--title", "--x", "A"}, "", "--x", {"A"}},
      {{"--title", "first", "A", "--title=second"}, "", "second", {"A"}},
      {{"--title", "--", "A"}, "", "--", {"A"}},
      {{"-o", "-x", "A", "-odir", "B"}, "dir", "", {"A", "B"}},
      {{"-o=dir", "A"}, "=dir", "", {"A"}},
      {{"--output-dir", "a", "--output-dir=", "A"}, "", "", {"A"}},
      {{"--", "-x", "--title", "-"}, "", "", {"-x", "--title", "-"}},
  };
  for (const auto& c : GOOD) {
    const Parsed p = Parse(c.args);
    SCOPED_TRACE(c.args.front());
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.outputDir, c.outputDir);
    EXPECT_EQ(p.options.chart.title, c.title);
    EXPECT_EQ(p.options.files, c.files);
  }
  // Cases that end the parse early. In "--units --length-units m A" the second option is swallowed
  // as the value of the first, so the message is about a bad unit. The pairs with "--bad" before
  // and after another argument show that the leftmost one decides, whether it is an error or
  // --help.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string start;  // what standard output or standard error begins with
  } STOPS[] = {
      {{"-x", "A"}, 2, "korvab-plot: unknown option '-x'\n"},
      {{"-hx", "A"}, 2, "korvab-plot: unknown option '-hx'\n"},
      {{"--overlay=yes", "A"}, 2, "korvab-plot: unknown option '--overlay=yes'\n"},
      {{"--help=x", "A"}, 2, "korvab-plot: unknown option '--help=x'\n"},
      {{"--units", "--length-units", "m", "A"}, 2, "korvab-plot: --units wants g, m/s2 or cm/s2, not '--length-units'\n"},
      {{"--bad", "--units", "x", "A"}, 2, "korvab-plot: unknown option '--bad'\n"},
      {{"--units", "x", "--bad", "A"}, 2, "korvab-plot: --units wants g, m/s2 or cm/s2, not 'x'\n"},
      {{"-o"}, 2, "korvab-plot: option '-o' needs a directory\n"},
      {{"--output-dir"}, 2, "korvab-plot: option '--output-dir' needs a directory\n"},
      {{"--help", "--bad"}, 0, "Usage: korvab-plot [options] FILE...\n"},
      {{"-h"}, 0, "Usage: korvab-plot [options] FILE...\n"},
      {{"--version", "--bad"}, 0, "korvab-plot "},
      {{"--bad", "--help"}, 2, "korvab-plot: unknown option '--bad'\n"},
  };
  for (const auto& c : STOPS) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.status, c.status) << c.args.front();
    // rfind with position 0 can match only at the start, so it is a prefix test. Status 0 must
    // print to standard output and leave standard error empty; status 2 must do the reverse.
    EXPECT_TRUE(p.status == 0 ? p.out.rfind(c.start, 0) == 0 && p.err.empty() : p.err.rfind(c.start, 0) == 0 && p.out.empty())
        << c.args.front() << ": " << p.out << p.err;
  }
}

// The help offers what the build can do, and only that.
TEST(PlotOptions, HelpOffersPngAndPdfOnlyWhereCairoIs) {
  const Parsed p = Parse({"--help"});
  EXPECT_EQ(p.status, 0);
  for (const char* option : {"--overlay", "--spectrum KIND", "--units UNIT", "--length-units UNIT", "--title TEXT"}) {
    EXPECT_NE(p.out.find(option), std::string::npos) << option;
  }
  for (const char* option : {"--png", "--pdf"}) {
    // Both sides are booleans: the option must be in the help when cairo is built in and absent
    // when it is not, so the test holds in either build.
    EXPECT_EQ(p.out.find(option) != std::string::npos, CairoOutputAvailable()) << option;
    // The parser must agree with the help, accepting the option with -1 or refusing it with 2.
    const Parsed asked = Parse({option, "A.050"});
    EXPECT_EQ(asked.status, CairoOutputAvailable() ? -1 : 2) << option;
  }
}

}  // namespace
