// korvab-spectra end to end: the real command in a scratch folder, its tables against golden files
// and against korvab --csv on the deck korvab-deck makes of the same record, its refusals, the files
// it skips, the pairing for RotD, and a folder of records to one table and one picture.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pty.h>

#include "run_program.h"

namespace {

using namespace program_runs;

const std::string SPECTRA = KORVAB_BINARY_DIR "/korvab-spectra";
const std::string MAKE_DECK = KORVAB_BINARY_DIR "/korvab-deck";
const std::string PLOT = KORVAB_BINARY_DIR "/korvab-plot";
const fs::path RECORDS = KORVAB_SOURCE_DIR "/tests/formats/data";
const fs::path BAD_RECORDS = KORVAB_SOURCE_DIR "/tests/formats/bad";
const fs::path OWN = KORVAB_SOURCE_DIR "/tests/spectra_command";
const fs::path LP360 = RECORDS / "loma_prieta_1989_sf_shafter_360.smc";
const fs::path LP270 = OWN / "data/loma_prieta_1989_sf_shafter_270.smc";

Outcome RunProgram(const Scratch& s, const std::string& program, const std::vector<std::string>& args) {
  Limits limits;
  limits.program = program;
  return s.Run(args, limits);
}
Outcome Spectra(const Scratch& s, const std::vector<std::string>& args) { return RunProgram(s, SPECTRA, args); }

void Copy(const Scratch& s, const fs::path& from, const std::string& to = "") {
  const fs::path target = s.work() / (to.empty() ? from.filename().string() : to);
  fs::create_directories(target.parent_path());
  fs::copy_file(from, target, fs::copy_options::overwrite_existing);
}

// A PEER AT2 file: the event and its date, the station and the component on the second line.
std::string At2(const std::string& event, const std::string& station, const std::string& component,
                const std::vector<double>& values, const char* dt = ".0100") {
  std::string text = "PEER NGA STRONG MOTION DATABASE RECORD\n" + event + ", " + station + ", " + component +
                     "\nACCELERATION TIME SERIES IN UNITS OF G\n";
  char line[80];
  std::snprintf(line, sizeof line, "NPTS=%5zu, DT=%s SEC\n", values.size(), dt);
  text += line;
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::snprintf(line, sizeof line, "%15.7E", values[k]);
    text += line;
    if (k % 5 == 4 || k + 1 == values.size()) text += "\n";
  }
  return text;
}

// A made-up motion: a few cycles of decaying sines.
std::vector<double> Motion(int n, double scale, double phase) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    v.push_back(scale * std::exp(-0.02 * k) * std::sin(0.7 * k + phase) + 0.3 * scale * std::sin(0.13 * k));
  }
  return v;
}

// The records of a CSV text, RFC 4180 (quoted fields may hold commas, quotes and line ends).
std::vector<std::vector<std::string>> CsvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().push_back(field);
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      records.back().push_back(field);
      field.clear();
      records.emplace_back();
    } else {
      field += c;
    }
  }
  if (records.back().empty()) records.pop_back();
  return records;
}

// A table's rows as maps from its header's names.
std::vector<std::map<std::string, std::string>> Rows(const std::string& text) {
  const auto records = CsvRecords(text);
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t k = 1; k < records.size(); ++k) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < records[0].size() && c < records[k].size(); ++c) row[records[0][c]] = records[k][c];
    rows.push_back(row);
  }
  return rows;
}

// ---- Golden tables, checked by hand when they were made (see golden/README.md).

TEST(SpectraCommand, TablesOfTheFixturesAreTheGoldenOnes) {
  const struct {
    const char* golden;
    std::vector<std::string> files;
    std::vector<std::string> args;
  } CASES[] = {
      {"fixtures_double.csv", {"nga_west2.AT2", "cosmos_v2.v2", "cosmos_v1.v1"},
       {"--periods", "0.05,0.1,0.5,1,2", "--damping", "0.02,0.05"}},
      {"fixtures_program.csv", {"nga_west2.AT2", "cosmos_v2.v2", "cosmos_v1.v1"},
       {"--periods", "0.05,0.1,0.5,1,2", "--damping", "0.02,0.05", "--precision", "program"}},
      {"variable_step_program.csv", {"pairs_variable.txt"},
       {"--units", "g", "--frequencies", "20,5,1", "--precision", "program"}},
      {"free_vibration.csv", {"nga_west2.AT2"}, {"--periods", "1,4", "--free-vibration", "6"}},
      {"json_lines.jsonl", {"nga_west2.AT2"}, {"--periods", "0.1,1", "--format", "json"}},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.golden);
    Scratch s;
    std::vector<std::string> args = c.args;
    for (const std::string& f : c.files) {
      Copy(s, RECORDS / f);
      args.push_back(f);
    }
    args.insert(args.end(), {"-o", "table"});
    const Outcome run = Spectra(s, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(s.work() / "table"), ReadBytes(OWN / "golden" / c.golden));
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

// ---- The program's arithmetic is the deck program's: korvab --csv on korvab-deck's deck.

TEST(SpectraCommand, ProgramPrecisionGivesTheValuesOfKorvabOnTheDeckOfTheRecord) {
  const struct {
    const char* file;
    std::vector<std::string> args;
  } CASES[] = {
      {"nga_west2.AT2", {"--damping", "0,0.02,0.05", "--periods", "0.02,0.05,0.1,0.2,0.5,1,2,5"}},
      {"nga_old_spelling.AT2", {"--damping", "0.05", "--periods", "0.01,0.3,3"}},
      {"cosmos_v1.v1", {"--damping", "0.1", "--periods", "0.05,1"}},
      {"cosmos_v2.v2", {"--damping", "0.05,0.2", "--periods", "0.04,0.4,4"}},
      {"loma_prieta_1989_sf_shafter_360.smc", {"--damping", "0,0.05"}},  // the standard set
      {"pairs_variable.txt", {"--units", "cm/s2", "--damping", "0.05", "--periods", "0.005,0.05,0.5"}},
      {"values_tabs_commas.txt", {"--units", "m/s2", "--dt", "0.01", "--damping", "0.05", "--periods", "0.1,1"}},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.file);
    Scratch s;
    Copy(s, RECORDS / c.file);
    std::vector<std::string> deck = c.args;
    deck.insert(deck.end(), {"-o", "run.inp", c.file});
    const Outcome made = RunProgram(s, MAKE_DECK, deck);
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome ran = s.Run({"run.inp", "run.lst", "--csv", "run.csv"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> ours = c.args;
    ours.insert(ours.end(), {"--precision", "program", "-o", "ours.csv", c.file});
    const Outcome spectra = Spectra(s, ours);
    ASSERT_EQ(spectra.status, 0) << spectra.err;
    const auto theirs = Rows(ReadBytes(s.work() / "run.csv")), mine = Rows(ReadBytes(s.work() / "ours.csv"));
    ASSERT_EQ(mine.size(), theirs.size());
    ASSERT_GT(mine.size(), 0u);
    for (std::size_t k = 0; k < mine.size(); ++k) {
      for (const auto& [column, value] : theirs[k]) {
        if (column == "motion" || column == "name") continue;
        ASSERT_TRUE(mine[k].count(column)) << column;
        EXPECT_EQ(mine[k].at(column), value) << "row " << k + 1 << ", " << column;
      }
      EXPECT_EQ(mine[k].at("precision"), "program");
      EXPECT_EQ(mine[k].at("file"), c.file);
    }
  }
}

// ---- Refusals and bad usage: a status, a message, and no table.

TEST(SpectraCommand, RefusesWhatItCannotComputeAndWritesNothing) {
  const std::string notRecord = "These are notes about the records.\nNothing here is a number.\n";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::string> args;
    int status;
    const char* message;
  } CASES[] = {
      {"a named file that is not a record", {{"README", notRecord}}, {"README", "rec.AT2"}, 2, "korvab-spectra: README"},
      {"a named file that does not exist", {}, {"missing.AT2", "rec.AT2"}, 1, "korvab-spectra: missing.AT2: cannot open"},
      {"columns without units", {{"v.txt", "0 0.1\n0.01 0.2\n0.02 0.1\n0.03 0\n0.04 -0.1\n0.05 -0.2\n0.06 0\n0.07 0.1\n0.08 0\n0.09 0\n"}},
       {"v.txt"}, 2, "v.txt: the file does not say its units: give --units g, cm/s2 or m/s2"},
      {"-o onto a record", {}, {"rec.AT2", "-o", "rec.AT2"}, 2, "rec.AT2 names one of the records"},
      {"--plot onto a record", {}, {"rec.AT2", "--plot", "rec.AT2.svg", "rec.AT2.svg"}, 2, "names one of the records"},
      {"free vibration in the program's arithmetic", {}, {"--precision", "program", "--free-vibration", "2", "rec.AT2"},
       2, "--free-vibration is for --precision double"},
      {"free vibration of too many steps", {}, {"--free-vibration", "1e12", "rec.AT2"}, 2,
       "korvab-spectra: rec.AT2: --free-vibration is too many steps of the record's"},
      {"a damping ratio of 1", {}, {"--damping", "0.05,1", "rec.AT2"}, 2, "--damping: '1' is not a damping ratio"},
      {"a period of zero", {}, {"--periods", "1,0", "rec.AT2"}, 2, "--periods: '0' is not a period greater than zero"},
      {"periods and frequencies", {}, {"--periods", "1", "--frequencies", "2", "rec.AT2"}, 2, "give one of them"},
      {"a picture of another kind", {}, {"--plot", "p.gif", "rec.AT2"}, 2, "--plot wants a file name ending in .svg"},
      {"an unknown table format", {}, {"--format", "xml", "rec.AT2"}, 2, "--format wants csv or json"},
      {"an unknown option", {}, {"--rotd50", "rec.AT2"}, 2, "unknown option --rotd50"},
      {"a percentile above 100", {}, {"--rotd", "--percentiles", "50,101", "rec.AT2"}, 2, "'101' is not a percentile"},
      {"no record named", {}, {"-o", "t.csv"}, 2, "no record file or directory"},
      {"a directory without records", {{"notes/README", notRecord}}, {"notes"}, 2, "korvab-spectra: the file is not a record"},
      {"--pair of a file not read", {}, {"--pair", "rec.AT2,other.AT2", "rec.AT2"}, 2, "other.AT2 is not one of the records"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    Scratch s;
    WriteBytes(s.work() / "rec.AT2", At2("Event, 1/1/2000", "Station", "000", Motion(40, 0.1, 0.0)));
    for (const auto& [name, content] : c.files) {
      fs::create_directories((s.work() / name).parent_path());
      WriteBytes(s.work() / name, content);
    }
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-o") == args.end()) args.insert(args.end(), {"-o", "t.csv"});
    const Outcome run = Spectra(s, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(fs::exists(s.work() / "t.csv"));
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

TEST(SpectraCommand, RotDOfComponentsOfDifferentStepsIsRefused) {
  Scratch s;
  WriteBytes(s.work() / "a.AT2", At2("Event, 1/1/2000", "Station", "000", Motion(40, 0.1, 0.0), ".0100"));
  WriteBytes(s.work() / "b.AT2", At2("Event, 1/1/2000", "Station", "090", Motion(40, 0.1, 1.0), ".0200"));
  const Outcome run = Spectra(s, {"--rotd", "a.AT2", "b.AT2", "-o", "t.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "RotD: a.AT2 and b.AT2 have different steps (0.01 s and 0.02 s): refused")) << run.err;
  EXPECT_FALSE(fs::exists(s.work() / "t.csv"));
}

// ---- Directories: every regular file in name order; the files that are not records skipped.

TEST(SpectraCommand, DirectoriesGiveEveryRecordInNameOrderAndSkipTheRest) {
  Scratch s;
  Copy(s, RECORDS / "nga_west2.AT2", "records/b_nga.AT2");
  Copy(s, RECORDS / "cosmos_v2.v2", "records/a_cosmos.v2");
  Copy(s, BAD_RECORDS / "README", "records/README");
  WriteBytes(s.work() / "records/paper.pdf", std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", 34));
  fs::create_directories(s.work() / "records/sub");  // not a regular file: not read
  const Outcome run = Spectra(s, {"records", "--periods", "0.1,1", "-o", "records/t.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/README: skipped: ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/paper.pdf: skipped: ")) << run.err;
  EXPECT_FALSE(Contains(run.err, "records/sub")) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/a_cosmos.v2: COSMOS V2")) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/b_nga.AT2: PEER AT2")) << run.err;
  const auto rows = Rows(ReadBytes(s.work() / "records/t.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].at("file"), "records/a_cosmos.v2");
  EXPECT_EQ(rows[2].at("file"), "records/b_nga.AT2");
  // Run again: the table now in the folder is this command's own output, not a record.
  const Outcome again = Spectra(s, {"records", "--periods", "0.1,1", "-o", "records/t.csv"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Contains(again.err, "records/t.csv: skipped: an output of this command")) << again.err;
  EXPECT_EQ(Rows(ReadBytes(s.work() / "records/t.csv")).size(), 4u);
  // A file named that is not a record is refused, or skipped when asked.
  const Outcome named = Spectra(s, {"records/README", "records/b_nga.AT2", "--skip-unreadable", "--periods", "1"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(Contains(named.err, "records/README: skipped: ")) << named.err;
  EXPECT_EQ(Rows(named.out).size(), 1u);
}

// ---- Pairs of horizontal components for RotD.

TEST(SpectraCommand, PairsHorizontalComponentsByStationEventAndOrientation) {
  Scratch s;
  const std::string event = "Test Valley-01, 1/2/2000";
  WriteBytes(s.work() / "h1.AT2", At2(event, "Station A", "000", Motion(60, 0.2, 0.0)));
  WriteBytes(s.work() / "h2.AT2", At2(event, "Station A", "090", Motion(64, 0.15, 0.8)));
  WriteBytes(s.work() / "up.AT2", At2(event, "Station A", "UP", Motion(60, 0.05, 0.3)));
  WriteBytes(s.work() / "x1.AT2", At2(event, "Station B", "000", Motion(50, 0.1, 0.1)));
  WriteBytes(s.work() / "x2.AT2", At2(event, "Station B", "090", Motion(50, 0.1, 0.2)));
  WriteBytes(s.work() / "x3.AT2", At2(event, "Station B", "180", Motion(50, 0.1, 0.3)));
  for (const char* precision : {"double", "program"}) {
    SCOPED_TRACE(precision);
    const Outcome run = Spectra(s, {"--rotd", "--percentiles", "0,50,100", "--periods", "0.1,0.5", "--damping",
                                    "0.05", "--precision", precision, "h1.AT2", "h2.AT2", "up.AT2", "x1.AT2",
                                    "x2.AT2", "x3.AT2", "-o", "t.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "korvab-spectra: RotD: h1.AT2 + h2.AT2\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "RotD: h1.AT2 has 60 points and h2.AT2 64: taken over their common 60 points from "
                                  "the start\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "RotD: up.AT2: vertical component, left out of RotD\n")) << run.err;
    for (const char* ambiguous : {"x1.AT2", "x2.AT2", "x3.AT2"}) {
      EXPECT_TRUE(Contains(run.err, std::string("RotD: ") + ambiguous +
                                        ": which components pair is ambiguous (name the pair with --pair A,B)"))
          << run.err;
    }
    const auto rows = Rows(ReadBytes(s.work() / "t.csv"));
    ASSERT_EQ(rows.size(), 6u * 2u + 3u * 2u);  // every record alone, then RotD0, RotD50 and RotD100
    std::map<std::string, double> rd;
    for (std::size_t k = 0; k < 12; ++k) rd[rows[k].at("file") + rows[k].at("period_s")] = std::stod(rows[k].at("rd_cm"));
    for (int j = 0; j < 2; ++j) {
      const auto& r0 = rows[12 + j], &r50 = rows[14 + j], &r100 = rows[16 + j];
      EXPECT_EQ(r0.at("component"), "RotD0");
      EXPECT_EQ(r50.at("component"), "RotD50");
      EXPECT_EQ(r100.at("component"), "RotD100");
      for (const auto* r : {&r0, &r50, &r100}) {
        EXPECT_EQ(r->at("file"), "h1.AT2+h2.AT2");
        EXPECT_EQ(r->at("station"), "Station A");
        EXPECT_EQ(r->at("precision"), precision);
        for (const char* empty : {"rv_cm_s", "aa_g", "ratio", "t_rd_s", "t_rv_s", "t_aa_s", "pga_g"}) {
          EXPECT_EQ(r->at(empty), "") << empty;
        }
      }
      const double d0 = std::stod(r0.at("rd_cm")), d50 = std::stod(r50.at("rd_cm")), d100 = std::stod(r100.at("rd_cm"));
      EXPECT_GT(d0, 0.0);
      EXPECT_LE(d0, d50);
      EXPECT_LE(d50, d100);
      // PSV and PSA follow from the displacement as for the components.
      const double w = 2.0 * M_PI / std::stod(r50.at("period_s"));
      EXPECT_NEAR(std::stod(r50.at("prv_cm_s")), w * d50, 1e-6 * w * d50);
      EXPECT_NEAR(std::stod(r50.at("paa_g")), w * w * d50 / 981.0, 1e-6 * w * w * d50 / 981.0);
      // The largest over the angles is at least the first component's peak (angle 0), which the
      // component alone takes over the same points.
      const std::string period = r100.at("period_s");
      EXPECT_GE(d100 * (1.0 + 1e-6), rd["h1.AT2" + period]);
    }
  }
  // The ambiguous ones named as a pair.
  const Outcome named = Spectra(s, {"--pair", "x1.AT2,x2.AT2", "--periods", "1", "x1.AT2", "x2.AT2", "x3.AT2"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(Contains(named.err, "korvab-spectra: RotD: x1.AT2 + x2.AT2\n")) << named.err;
  const auto rows = Rows(named.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3].at("file"), "x1.AT2+x2.AT2");
  EXPECT_EQ(rows[4].at("component"), "RotD100");
}

TEST(SpectraCommand, RotDOfTheRealPairInBothArithmetics) {
  Scratch s;
  Copy(s, LP360);
  Copy(s, LP270);
  double rotd100[2] = {};
  int k = 0;
  for (const char* precision : {"program", "double"}) {
    const Outcome run = Spectra(s, {"--rotd", "--periods", "1", "--precision", precision,
                                    "loma_prieta_1989_sf_shafter_360.smc", "loma_prieta_1989_sf_shafter_270.smc"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "taken over their common 6001 points from the start")) << run.err;
    const auto rows = Rows(run.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].at("name"), "Loma Prieta, CA, SAF0A, 360 + Loma Prieta, CA, SAF0C, 270");
    rotd100[k++] = std::stod(rows[3].at("rd_cm"));
  }
  // The two arithmetics agree as far as the program's float32 state allows.
  EXPECT_NEAR(rotd100[0], rotd100[1], 1e-3 * rotd100[1]);
}

// ---- A new user's folder: one table and one picture, names whole, every record present.

TEST(SpectraCommand, AFolderOfRecordsGivesOneTableAndOnePicture) {
  Scratch s;
  Copy(s, RECORDS / "nga_west2.AT2", "records/nga_west2.AT2");
  Copy(s, RECORDS / "cosmos_v2.v2", "records/cosmos_v2.v2");
  Copy(s, RECORDS / "cosmos_v1.v1", "records/cosmos_v1.v1");
  Copy(s, RECORDS / "pairs_variable.txt", "records/pairs_variable.txt");
  Copy(s, LP360, "records/loma_prieta_1989_sf_shafter_360.smc");
  Copy(s, LP270, "records/loma_prieta_1989_sf_shafter_270.smc");
  Copy(s, BAD_RECORDS / "README", "records/README");
  WriteBytes(s.work() / "records/paper.pdf", std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", 34));
  // A record longer than a deck holds, with a name longer than the deck's 60 columns.
  const std::string station = "A Station With A Long Name Somewhere Far Away";
  const std::string longName = "A Very Long Event Name Indeed For A Test, 12/31/1999, " + station + ", 090";
  WriteBytes(s.work() / "records/long_record.AT2",
             At2("A Very Long Event Name Indeed For A Test, 12/31/1999", station, "090", Motion(30001, 0.05, 0.4),
                 ".0050"));
  const Outcome run = Spectra(s, {"records/", "-o", "t.csv", "--plot", "p.svg", "--rotd", "--units", "g"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/long_record.AT2: PEER AT2 acceleration time series in g, 30001 points, step 0.005 s")) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/README: skipped")) << run.err;
  EXPECT_TRUE(Contains(run.err, "records/paper.pdf: skipped")) << run.err;
  const auto rows = Rows(ReadBytes(s.work() / "t.csv"));
  std::vector<std::string> files;
  for (const auto& r : rows) {
    if (files.empty() || files.back() != r.at("file")) files.push_back(r.at("file"));
  }
  const std::vector<std::string> expected = {
      "records/cosmos_v1.v1",
      "records/cosmos_v2.v2",
      "records/loma_prieta_1989_sf_shafter_270.smc",
      "records/loma_prieta_1989_sf_shafter_360.smc",
      "records/long_record.AT2",
      "records/nga_west2.AT2",
      "records/pairs_variable.txt",
      "records/loma_prieta_1989_sf_shafter_270.smc+records/loma_prieta_1989_sf_shafter_360.smc",
  };
  EXPECT_EQ(files, expected);
  EXPECT_EQ(rows.size(), (7u + 2u) * 143u);
  const auto longRow = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.at("file") == "records/long_record.AT2"; });
  ASSERT_NE(longRow, rows.end());
  EXPECT_EQ(longRow->at("name"), longName);
  EXPECT_EQ(longRow->at("station"), station);
  EXPECT_EQ(longRow->at("component"), "090");

  // The picture: a curve for each record and each RotD, named whole in the legend, in the frame.
  const std::string svg = ReadBytes(s.work() / "p.svg");
  ASSERT_FALSE(svg.empty());
  std::vector<std::string> labels, curves;
  for (std::size_t at = 0; (at = svg.find("class=\"legend-damping\"", at)) != std::string::npos; ++at) {
    const std::size_t open = svg.find('>', at) + 1;
    labels.push_back(svg.substr(open, svg.find('<', open) - open));
  }
  for (std::size_t at = 0; (at = svg.find("<polyline class=\"curve\"", at)) != std::string::npos; ++at) curves.push_back("");
  EXPECT_EQ(labels.size(), 9u);
  EXPECT_EQ(curves.size(), 9u);
  EXPECT_NE(std::find(labels.begin(), labels.end(), longName), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(),
                      "Loma Prieta, CA, SAF0C, 270 + Loma Prieta, CA, SAF0A, 360, RotD50"),
            labels.end());
  EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});

  // korvab-plot reads the same table.
  const Outcome plotted = RunProgram(s, PLOT, {"--overlay", "--spectrum", "psa", "t.csv"});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  const std::string overlay = ReadBytes(s.work() / "overlay_psa.svg");
  EXPECT_TRUE(Contains(overlay, longName + ", 5.0% damping")) << overlay.substr(0, 400);
}

// ---- The table's own bytes: standard output when no -o, quoting, and the stream of messages.

TEST(SpectraCommand, NamesAreQuotedWholeAndStandardErrorHasNoProgressBarWhenNotATerminal) {
  Scratch s;
  WriteBytes(s.work() / "q.AT2", At2("Quake \"Q\", with commas", "Station Inc.", "000", Motion(40, 0.1, 0.0)));
  const Outcome run = Spectra(s, {"--periods", "1", "q.AT2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "\nq.AT2,\"Quake \"\"Q\"\", with commas, Station Inc., 000\",Station Inc.,000,g,double,,0.05,1,"))
      << run.out;
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  const Outcome quiet = Spectra(s, {"--periods", "1", "--quiet", "q.AT2"});
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, run.out);
}

// Runs korvab-spectra with its standard error on a terminal (a pseudo-terminal's slave side), and
// returns what the terminal received and how long the run took.
std::string OnATerminal(const Scratch& s, const std::vector<std::string>& args, double& seconds, int& status) {
  std::vector<char*> argv{const_cast<char*>(SPECTRA.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string work = s.work().string();
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(work.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  close(master);
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  seconds = static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
  return seen;
}

TEST(SpectraCommand, AProgressBarOnATerminalOnlyForWorkOfMoreThanASecond) {
  Scratch s;
  WriteBytes(s.work() / "short.AT2", At2("Event, 1/1/2000", "Station", "000", Motion(40, 0.1, 0.0)));
  std::string values;
  const std::vector<double> motion = Motion(2000, 0.1, 0.3);
  for (int k = 0; k < 400000; ++k) values += std::to_string(motion[static_cast<std::size_t>(k % 2000)]) + "\n";
  WriteBytes(s.work() / "long.txt", values);
  double seconds = 0.0;
  int status = -1;
  const std::string quick = OnATerminal(s, {"short.AT2", "--periods", "1", "-o", "t.csv"}, seconds, status);
  ASSERT_EQ(status, 0) << quick;
  EXPECT_TRUE(Contains(quick, "short.AT2: PEER AT2")) << quick;
  if (seconds < 0.9) {
    EXPECT_FALSE(Contains(quick, "%")) << quick;
  }
  // On one thread, 2,000 periods, for a run long enough to see the bar on any machine.
  std::string periods;
  for (int j = 1; j <= 2000; ++j) {
    if (j > 1) periods += ',';
    periods += std::to_string(0.01 * j);
  }
  const std::string slow = OnATerminal(s, {"long.txt", "--units", "g", "--dt", "0.005", "--periods", periods,
                                           "--threads", "1", "--damping", "0.02,0.05", "-o", "t.csv"},
                                       seconds, status);
  SCOPED_TRACE("the long run took " + std::to_string(seconds) + " s");
  ASSERT_EQ(status, 0) << slow;
  if (seconds > 1.5) {
    EXPECT_TRUE(Contains(slow, "\r[#")) << slow;
    EXPECT_TRUE(Contains(slow, "%")) << slow;
    // The bar's line is cleared at the end: nothing of it is left after the last carriage return.
    const std::size_t last = slow.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(slow.find_first_not_of(" \r\n", slow.rfind('\r', last - 1) + 1), std::string::npos) << slow;
  } else if (seconds < 0.9) {
    EXPECT_FALSE(Contains(slow, "%")) << slow;
  }
  EXPECT_EQ(Rows(ReadBytes(s.work() / "t.csv")).size(), 2u * 2000u);
  // With --quiet, nothing.
  const std::string quiet = OnATerminal(s, {"--quiet", "short.AT2", "--periods", "1", "-o", "t.csv"}, seconds, status);
  EXPECT_EQ(quiet, "");
}

}  // namespace
