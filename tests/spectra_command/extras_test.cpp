// korvab-spectra's processing and its tables beside the main one, end to end: the real command in a
// scratch folder, its saved records and tables against the libraries called directly on the same
// record, its refusals.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fourier.h"
#include "inelastic.h"
#include "measures.h"
#include "processing.h"
#include "record_file.h"
#include "run_program.h"

namespace {

using namespace program_runs;

// The built command itself is run, so it must exist in the build folder before these tests start.
const std::string SPECTRA = KORVAB_BINARY_DIR "/korvab-spectra";
const fs::path LP270 = KORVAB_SOURCE_DIR "/tests/spectra_command/data/loma_prieta_1989_sf_shafter_270.smc";

// The arguments are taken by value, so putting --quiet in front leaves the caller's list as it
// was. Warnings must still reach the error output under --quiet: tests below look for them there.
Outcome Spectra(const Scratch& s, std::vector<std::string> args) {
  Limits limits;
  limits.program = SPECTRA;
  args.insert(args.begin(), "--quiet");
  return s.Run(args, limits);
}

// The short name matters: the messages, the file field and the saved names such as
// lp.processed.txt are all checked against it.
void CopyRecord(const Scratch& s) { fs::copy_file(LP270, s.work() / "lp.smc"); }

// The fields of a CSV line (quoted fields hold commas).
std::vector<std::string> Fields(const std::string& line) {
  // Starting with one empty field makes n separating commas give n + 1 fields: a,"b,c", gives a,
  // then b,c, then an empty field. An empty line gives one empty field.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// A line counts once its newline is found; text after the last newline is left out. The size
// checks on saved files therefore also need the last line to be ended.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The rows of a CSV table by its header's names.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  // Empty text leaves no columns and no rows, so a test that counts rows fails there plainly.
  explicit Table(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return;
    columns = Fields(lines[0]);
    for (std::size_t k = 1; k < lines.size(); ++k) rows.push_back(Fields(lines[k]));
  }
  // Looks the column up by name, so tests do not depend on the order of the columns. A row out of
  // range, or one shorter than the header, throws from at() and fails the test.
  const std::string& At(std::size_t row, const std::string& column) const {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c] == column) return rows.at(row).at(c);
    }
    ADD_FAILURE() << "no column " << column;
    // The function returns a reference, so the empty text given for a missing column has to
    // outlive the call.
    static const std::string none;
    return none;
  }
  // An empty field reads as 0, so a test must use At where blank and zero mean different things.
  double Real(std::size_t row, const std::string& column) const { return std::strtod(At(row, column).c_str(), nullptr); }
};

Record ReadLp() {
  RecordResult r = ReadRecordFile(LP270.string());
  // EXPECT and not ASSERT: the latter returns without a value, which a function returning a Record
  // cannot do.
  EXPECT_TRUE(r) << r.error;
  return *r.record;
}

TEST(SpectraExtras, ProcessingThatChangesNothingGivesTheSameSpectraInBothArithmetics) {
  // A taper of 0 alone leaves the record as it is: the processed values stand for the record's own
  // in the computation, and the rows must be those of the record as read but for their processing.
  for (const char* precision : {"double", "program"}) {
    // A new folder for each arithmetic, so that no table of the first run can stand in for one of
    // the second.
    Scratch s;
    CopyRecord(s);
    const std::vector<std::string> common = {"lp.smc", "--periods", "0.1,1,3", "--precision", precision};
    std::vector<std::string> plain = common, processed = common;
    plain.insert(plain.end(), {"-o", "plain.csv"});
    processed.insert(processed.end(), {"--taper", "0", "-o", "processed.csv"});
    ASSERT_EQ(Spectra(s, plain).status, 0);
    const Outcome o = Spectra(s, processed);
    ASSERT_EQ(o.status, 0) << o.err;
    const Table a(ReadBytes(s.work() / "plain.csv")), b(ReadBytes(s.work() / "processed.csv"));
    ASSERT_EQ(a.rows.size(), 3u);
    ASSERT_EQ(b.rows.size(), a.rows.size());
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
      EXPECT_EQ(a.At(r, "processing"), "");
      EXPECT_EQ(b.At(r, "processing"), "taper=0");
      for (std::size_t c = 0; c < a.columns.size(); ++c) {
        if (a.columns[c] != "processing") {
          // The fields are compared as text, so a difference in the last printed digit is enough
          // to fail.
          EXPECT_EQ(a.rows[r][c], b.rows[r][c]) << precision << " " << a.columns[c];
        }
      }
    }
  }
}

TEST(SpectraExtras, SavedRecordIsTheLibrarysProcessingToTheBit) {
  Scratch s;
  CopyRecord(s);
  // These arguments and the options set below describe the same processing and must be changed
  // together, or the comparison to the bit loses its meaning.
  const Outcome o = Spectra(s, {"lp.smc", "--periods", "1", "--highpass", "0.2", "--lowpass", "15", "--order", "3",
                                "--baseline", "acceleration:1", "--keep-pad", "--save-processed", "out", "-o", "t.csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  const Record r = ReadLp();
  ProcessingOptions options;
  options.highpass = 0.2;
  options.lowpass = 15;
  options.order = 3;
  options.baseline = BaselineKind::Acceleration;
  options.baselineOrder = 1;
  options.keepPad = true;
  // The record holds floats; they are widened to doubles before the processing, which then works
  // and returns in double.
  const std::vector<double> acc(r.acc.begin(), r.acc.end());
  const ProcessedRecord p = ProcessRecord(acc, r.dt, options);
  ASSERT_TRUE(p.error.empty());
  const Table table(ReadBytes(s.work() / "t.csv"));
  EXPECT_EQ(table.At(0, "processing"), p.description);
  // The spectra's ground motion is that of the processed doubles, not of their floats.
  double peak = 0.0;
  for (double v : p.acc) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(table.Real(0, "pga_g"), peak / 981.0);
  // Makes sure that this record can tell the two apart: if its peak were unchanged by rounding to
  // float, the check above would pass whichever values the command had used.
  EXPECT_NE(static_cast<double>(static_cast<float>(peak)) / 981.0, peak / 981.0);

  const std::vector<std::string> lines = Lines(ReadBytes(s.work() / "out/lp.processed.txt"));
  ASSERT_EQ(lines.size(), 3 + p.acc.size());
  EXPECT_NE(lines[1].find(p.description), std::string::npos) << lines[1];
  for (std::size_t i = 0; i < p.acc.size(); ++i) {
    char* end = nullptr;
    // The first strtod leaves end just after the time, and the second goes on from there to the
    // acceleration.
    const double t = std::strtod(lines[3 + i].c_str(), &end);
    const double v = std::strtod(end, nullptr);
    ASSERT_EQ(v, p.acc[i]) << "point " << i;
    // Compared exactly, so the order of the additions counts: start, then the padding's offset,
    // then i steps. Another grouping could round differently.
    ASSERT_EQ(t, r.start + p.start + static_cast<double>(i) * r.dt) << "point " << i;
  }
  EXPECT_LT(p.start, 0.0);  // the padding kept before the record
}

TEST(SpectraExtras, SavedAt2IsReadBackWithSevenDigits) {
  Scratch s;
  CopyRecord(s);
  ASSERT_EQ(Spectra(s, {"lp.smc", "--periods", "1", "--highpass", "0.1", "--save-processed", "out", "--save-format", "at2",
                        "-o", "t.csv"}).status, 0);
  const Record r = ReadLp();
  ProcessingOptions options;
  options.highpass = 0.1;
  const ProcessedRecord p = ProcessRecord(std::vector<double>(r.acc.begin(), r.acc.end()), r.dt, options);
  // The file name takes the format's extension: .AT2 here, where the default columns gave .txt.
  const RecordResult back = ReadRecordFile((s.work() / "out/lp.processed.AT2").string());
  ASSERT_TRUE(back) << back.error;
  ASSERT_EQ(back.record->npts, static_cast<int>(p.acc.size()));
  EXPECT_EQ(back.record->units, Units::G);
  EXPECT_EQ(back.record->dt, static_cast<double>(static_cast<float>(r.dt)));  // AT2 steps are read as floats
  for (std::size_t i = 0; i < p.acc.size(); ++i) {
    // The processed values are in cm/s2 and the AT2 file in g. Rounding to seven digits moves a
    // value by at most 5e-7 of itself, and the float adds about 6e-8, which together stay under
    // the 5.7e-7 allowed.
    const double g = p.acc[i] / 981.0;
    // Half a unit of the seventh digit, and the float the reader keeps.
    ASSERT_NEAR(back.record->acc[i], g, 5.7e-7 * std::fabs(g)) << "point " << i;
  }
}

TEST(SpectraExtras, TablesBesideTheTableHoldTheLibrariesValues) {
  Scratch s;
  CopyRecord(s);
  const Outcome o = Spectra(s, {"lp.smc", "--periods", "0.5,2", "--damping", "0.02,0.05", "-o", "t.csv", "--measures",
                                "--fas", "--ductility", "1,3"});
  ASSERT_EQ(o.status, 0) << o.err;
  const Record r = ReadLp();
  // The libraries want different units: the measures and the Fourier spectrum take g, the
  // inelastic spectrum takes the record's own cm/s2.
  std::vector<double> g, cm;
  for (float v : r.acc) {
    g.push_back(static_cast<double>(v) * UnitsToG(r.units));  // as the command takes cm/s2 to g
    cm.push_back(v);
  }

  const Table measures(ReadBytes(s.work() / "t.measures.csv"));
  ASSERT_EQ(measures.rows.size(), 1u);
  const Measures m = MeasuresOf({g, r.dt, {}});
  const struct {
    const char* column;
    double value;
  } expected[] = {{"arias_m_s", m.arias}, {"d5_95_s", m.d5_95}, {"cav_g_s", m.cav}, {"cav_std_g_s", m.cavStd},
                  {"si_cm", m.si},        {"asi_g_s", m.asi},   {"tm_s", m.tm},   {"pgd_cm", m.pgdCm}};
  // Exact equality after a trip through text: the table must print enough digits for each double
  // to be read back unchanged.
  for (const auto& e : expected) EXPECT_EQ(measures.Real(0, e.column), e.value) << e.column;
  EXPECT_NE(measures.At(0, "notes").find("without baseline correction"), std::string::npos);

  const Table fas(ReadBytes(s.work() / "t.fas.csv"));
  const FourierSpectrum f = FourierOf(g, r.dt);
  // The table joins two sets of frequencies in one column, and a row may hold the plain amplitude,
  // the smoothed one or both. Here bins counts the rows with a plain amplitude and is also the
  // index of the next one expected from the library.
  std::size_t bins = 0, smoothed = 0;
  for (std::size_t k = 0; k < fas.rows.size(); ++k) {
    if (!fas.At(k, "fas_g_s").empty()) {
      EXPECT_EQ(fas.Real(k, "frequency_hz"), f.frequencies[bins]);
      EXPECT_EQ(fas.Real(k, "fas_g_s"), f.amplitudes[bins]);
      ++bins;
    }
    if (!fas.At(k, "fas_smoothed_g_s").empty()) ++smoothed;
    if (k) {
      // Strictly rising, so a frequency found in both sets must share one row.
      EXPECT_GT(fas.Real(k, "frequency_hz"), fas.Real(k - 1, "frequency_hz"));
    }
  }
  // The loop checks the rows that are there; these counts show that none is missing.
  EXPECT_EQ(bins, f.frequencies.size());
  EXPECT_EQ(smoothed, DefaultCentres(r.dt).size());

  const Table ductility(ReadBytes(s.work() / "t.ductility.csv"));
  ASSERT_EQ(ductility.rows.size(), 2u * 2u * 2u);  // damping, ductility, period
  const std::vector<double> periods{0.5, 2}, targets{1, 3};
  // Runs on through all three loops, with the period changing fastest and the damping slowest.
  // Damping 0.05, ductility 3 and period 0.5 s, for example, are row 4 + 2 + 0 = 6.
  std::size_t row = 0;
  for (double zeta : {0.02, 0.05}) {
    inelastic::Spectrum spectrum;
    std::string error;
    ASSERT_TRUE(inelastic::ConstantDuctility({cm, r.dt}, periods, zeta, targets, 0.0, spectrum, error)) << error;
    for (std::size_t k = 0; k < targets.size(); ++k) {
      for (std::size_t j = 0; j < periods.size(); ++j, ++row) {
        EXPECT_EQ(ductility.Real(row, "damping"), zeta);
        EXPECT_EQ(ductility.Real(row, "period_s"), periods[j]);
        EXPECT_EQ(ductility.Real(row, "ductility"), targets[k]);
        EXPECT_EQ(ductility.At(row, "reached"), spectrum.At(k, j).reached ? "true" : "false");
        EXPECT_EQ(ductility.Real(row, "cy"), spectrum.At(k, j).cy);
        EXPECT_EQ(ductility.Real(row, "mu"), spectrum.At(k, j).mu);
        EXPECT_EQ(ductility.Real(row, "excursions"), spectrum.At(k, j).excursions);
      }
    }
  }
}

TEST(SpectraExtras, UnreachedDuctilityIsSaidNotGiven) {
  Scratch s;
  CopyRecord(s);
  // Two periods by two ductilities make four ordinates. A ductility of 1 is reached at both
  // periods and 1e7 at neither, hence the 2 of the 4 in the message. An ordinate not reached is no
  // failure of the command: the status stays 0.
  const Outcome o = Spectra(s, {"lp.smc", "--periods", "0.5,2", "-o", "t.csv", "--ductility", "1,1e7"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("lp.smc: damping 0.05: 2 of the 4 ductility ordinates not reached"), std::string::npos) << o.err;
  const Table t(ReadBytes(s.work() / "t.ductility.csv"));
  ASSERT_EQ(t.rows.size(), 4u);
  for (std::size_t row = 0; row < 4; ++row) {
    // The ductility changes slower than the period, so the first two rows are those of ductility
    // 1.
    const bool elastic = row < 2;
    EXPECT_EQ(t.At(row, "reached"), elastic ? "true" : "false");
    // An ordinate not reached leaves its strength and reduction factor blank and explains itself
    // in the note, but the row still tells the ductility found.
    EXPECT_EQ(t.At(row, "cy").empty(), !elastic);
    EXPECT_EQ(t.At(row, "r_mu").empty(), !elastic);
    EXPECT_EQ(t.At(row, "note").empty(), elastic);
    EXPECT_FALSE(t.At(row, "mu").empty());
    if (elastic) {
      // A ductility of 1 means no yielding: the strength is not reduced and there are no
      // excursions.
      EXPECT_EQ(t.Real(row, "r_mu"), 1.0);
      EXPECT_EQ(t.At(row, "excursions"), "0");
    }
  }
}

TEST(SpectraExtras, TableNamesFollowTheTableAndItsFormat) {
  Scratch s;
  CopyRecord(s);
  // Made beforehand, so that the folder listed below holds just what the command wrote.
  fs::create_directory(s.work() / "out");
  ASSERT_EQ(Spectra(s, {"lp.smc", "--periods", "1", "--format", "json", "-o", "out/t.jsonl", "--measures", "--fas"}).status, 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(s.work() / "out")) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  // Comparing the whole list also catches a file too many.
  std::sort(names.begin(), names.end());
  // The extra tables take the main table's folder and its name without the extension, then the
  // extension of the format: t.jsonl gives t.measures.json, not t.measures.jsonl.
  EXPECT_EQ(names, (std::vector<std::string>{"t.fas.json", "t.jsonl", "t.measures.json"}));
  const std::string measures = ReadBytes(s.work() / "out/t.measures.json");
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text: the keys, their order and the component read from the record.
  EXPECT_EQ(measures.rfind("{\"file\":\"lp.smc\",\"component\":\"270\",\"processing\":\"\",\"arias_m_s\":", 0), 0u) << measures;
  EXPECT_TRUE(s.Temporaries().empty());
}

TEST(SpectraExtras, WarningsNameTheFile) {
  Scratch s;
  CopyRecord(s);
  // The record lasts some 40 s: a corner at 0.01 Hz asks for more.
  const Outcome o = Spectra(s, {"lp.smc", "--periods", "1", "--highpass", "0.01", "-o", "t.csv"});
  // A warning does not stop the run: the command still succeeds.
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("korvab-spectra: warning: lp.smc: "), std::string::npos) << o.err;
}

// Each case adds its arguments to a request that is otherwise complete, so the refusal comes from
// what was added. The message is a part of the expected error text, found anywhere in it.
TEST(SpectraExtras, BadRequestsAreRefusedAndWriteNothing) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--order", "9"}, "--order wants a filter order from 1 to 8, not 9"},
      {{"--order", "0"}, "--order wants a filter order from 1 to 8, not 0"},
      {{"--taper", "0.5"}, "--taper wants a fraction of the points from 0 to below 0.5, not 0.5"},
      {{"--baseline", "displacement:1"}, "--baseline: "},
      {{"--baseline", "linear"}, "--baseline: "},
      {{"--highpass", "0"}, "--highpass wants a corner frequency above 0 Hz, not 0"},
      {{"--highpass", "1", "--lowpass", "0.5"}, "the low-pass corner 0.5 Hz is not above the high-pass corner 1 Hz"},
      {{"--highpass", "150", "--save-processed", "dir"}, "lp.smc: cannot process: the high-pass corner 150 Hz is not below the Nyquist frequency"},
      {{"--highpass", "1", "--no-pad", "--keep-pad"}, "--keep-pad and --no-pad: give one of them"},
      {{"--causal"}, "are for a filter: give --highpass or --lowpass"},
      {{"--save-processed", "dir"}, "--save-processed: no processing asked for"},
      {{"--highpass", "1", "--save-format", "at2"}, "--save-format is for --save-processed"},
      {{"--highpass", "1", "--save-processed", "dir", "--save-format", "AT2"}, "--save-format wants columns or at2, not AT2"},
      {{"--ductility", "0.5"}, "--ductility: '0.5' is not a ductility of 1 or more"},
      {{"--ductility", "2", "--alpha", "1"}, "--alpha wants a post-yield stiffness ratio from 0 to below 1, not 1"},
      {{"--alpha", "0.1"}, "--alpha is for --ductility"},
  };
  for (const auto& c : cases) {
    Scratch s;
    CopyRecord(s);
    std::vector<std::string> args = {"lp.smc", "--periods", "1", "-o", "t.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = Spectra(s, args);
    // Status 2 stands for a refused request, whether the arguments alone show the fault or the
    // record has to be read first, as for the corner above the Nyquist frequency.
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // The record copied in must be the only file left: a refusal comes before the table is
    // written.
    EXPECT_EQ(s.Files(), std::vector<std::string>{"lp.smc"}) << c.message;
  }
  {
    // Without -o the extra tables would have nowhere to go beside the table.
    Scratch s;
    CopyRecord(s);
    // The names of the extra tables are made from the one given to -o, so without it there is
    // nothing to build them on.
    const Outcome o = Spectra(s, {"lp.smc", "--periods", "1", "--measures"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--measures writes a table beside the main one: give -o FILE"), std::string::npos) << o.err;
  }
}

TEST(SpectraExtras, VariableStepRecordIsNotProcessed) {
  Scratch s;
  std::string text;
  for (int k = 0; k < 40; ++k) {
    // Each odd point comes 0.002 s late, giving times of 0, 0.012, 0.02 and 0.032 s: the steps
    // alternate between 0.012 and 0.008 s. The six decimals of to_string keep these times exactly
    // as meant.
    text += std::to_string(0.01 * k + (k % 2 ? 0.002 : 0.0)) + " " + std::to_string(std::sin(0.3 * k)) + "\n";
  }
  std::FILE* f = std::fopen((s.work() / "v.txt").c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  // The text holds bare numbers, so the units are given here; the uneven step is then the reason
  // left for a refusal.
  const Outcome o = Spectra(s, {"v.txt", "--units", "g", "--periods", "1", "--highpass", "1", "-o", "t.csv"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("v.txt: cannot process: processing needs a uniform step"), std::string::npos) << o.err;
  // The refusal must also leave no table behind, not even one of the unprocessed record.
  EXPECT_FALSE(fs::exists(s.work() / "t.csv"));
}

}  // namespace
