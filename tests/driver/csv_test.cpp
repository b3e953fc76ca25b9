// The CSV table of --csv: its layout (RFC 4180, the header, quoting), and on every example deck that
// each value reads back to the bits the program computed, which the report shows to its digits.
// The reference is the motion read and computed here through the libraries with the exact routines.

#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "deck.h"
#include "fatal.h"
#include "motion_prep.h"
#include "report.h"
#include "run_program.h"
#include "spectrum.h"
#include "statement.h"

namespace {

using namespace program_runs;

// The header row as the csv_table deck's golden file holds it, checked there byte for byte.
std::string GoldenHeader() {
  const std::string table = ReadBytes(KORVAB_SOURCE_DIR "/tests/decks/report/csv_table/expected/table.csv");
  return table.substr(0, table.find("\r\n"));
}
const std::string HEADER = GoldenHeader();

// The columns of a row: the motion, its name, the damping ratio and the period; the spectral columns;
// the times of their maxima; the six ground-motion peaks and their times.
constexpr int TimedColumns() {
  int n = 0;
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) n += c.time != 0;
  return n;
}
constexpr int FIRST_TIME = 4 + NCOLUMNS;
constexpr int COLUMNS = FIRST_TIME + TimedColumns() + 6;

using Record = std::vector<std::string>;

// Records of an RFC 4180 text, each ended by CRLF; a quoted field may hold commas, quotes (doubled),
// CR and LF. Fails the test on anything else.
std::vector<Record> ParseCsv(const std::string& text) {
  std::vector<Record> records;
  Record record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (text[i] == '"') {
          break;
        } else {
          field += text[i];
        }
      }
      EXPECT_LT(i, text.size()) << "a quoted field is not closed";
      ++i;
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n' && text[i] != '"') {
        field += text[i++];
      }
    }
    record.push_back(field);
    field.clear();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    EXPECT_EQ(text.compare(i, 2, "\r\n"), 0) << "a record does not end with CRLF at byte " << i;
    i += 2;
    records.push_back(record);
    record.clear();
  }
  return records;
}

float ParseFloat(const std::string& text) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << "not a float: '" << text << "'";
  return value;
}

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The values formatted as one record of `format`, as the report writes it.
template <const char* FORMAT>
std::string Formatted(std::initializer_list<float> values) {
  char text[200];
  Unit internal;
  MakeInternalUnit(internal, text, sizeof text);
  Statement st = BeginWrite(internal, Compiled<FORMAT>());
  for (float v : values) Write(st, v);
  EndStatement(st);
  std::string line(text, sizeof text);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}
constexpr char TABLE_VALUES_FMT[] = "(F10.3,5F15.5,F9.3)";

// One row as the program's own values: what the libraries compute for the deck.
struct Expected {
  int motion;
  std::string name;
  float values[COLUMNS];  // from column 2 (damping) on; [0] and [1] unused
  bool cmpmax;
};

struct Computation {
  RunOptions options{};
  PeriodSet periods{};
  Motion motion{};
  float ACCCM[MAXPTS + 1];
  float TIMES[MAXPTS + 1];
  MotionResponses responses;
  KeptTimes kept{};
  FixedRecordStorage<MAXPTS> workspace;
};

// Reads the deck in the current directory and computes its motions as the run does, with the exact
// routines; the run's files are forgotten afterwards.
std::vector<Expected> Compute(const char* deck) {
  const auto c = std::make_unique<Computation>();
  char cause[200];
  const FileUse use{"the input deck"};
  EXPECT_TRUE(OpenUnit(LookUpUnit(DECK_UNIT), deck, true, OpenStatus::Old, cause, sizeof cause, &use));
  EXPECT_EQ(ReadOptionCard(c->options).status, DeckStatus::Ok);
  EXPECT_EQ(ReadDampingList(c->options).status, DeckStatus::Ok);
  if (c->options.RES[0] == 'U') {
    EXPECT_EQ(ReadUserPeriods(c->periods).status, DeckStatus::Ok);
  } else {
    LoadStandardPeriods(c->periods);
  }
  std::vector<Expected> rows;
  for (int IEQ = 1; IEQ <= c->options.NEQ; ++IEQ) {
    Motion& m = c->motion;
    for (int k = 1; k <= MAXPTS; ++k) m.ACC[k] = 0.0f;
    EXPECT_EQ(ReadNameCard(m).status, DeckStatus::Ok);
    DefaultDataFormat(m);
    EXPECT_EQ(ReadDataCard(m).status, DeckStatus::Ok);
    ReadDatafileCard(m, IEQ);
    for (int k = 1; k <= c->options.NHEAD; ++k) {
      char card[CARDLENGTH];
      EXPECT_EQ(ReadHeaderCard(m, k, card).status, DeckStatus::Ok);
    }
    TimesFault fault;
    EXPECT_EQ(ReadValues(m, fault).status, DeckStatus::Ok);
    EXPECT_EQ(FinishMotionInput(m, fault).status, DeckStatus::Ok);
    const PreparedMotion p = PrepareMotion(m, c->periods, c->ACCCM, c->TIMES);
    ComputeResponses(c->options.DAMPS, c->options.NDAMP, p, c->periods, KernelChoice{}, c->workspace.View(),
                     c->kept, c->responses);
    std::string name(&m.EQN[0][0], sizeof m.EQN);
    name.erase(name.find_last_not_of(' ') + 1);
    for (int K = 1; K <= c->options.NDAMP; ++K) {
      const OscillatorTask* at = c->responses.at[K];
      const SpectralTable t = AssembleTable(at, c->periods, p.PGAG);
      for (int J = 1; J <= c->periods.NPER; ++J) {
        Expected e{IEQ, name, {0, 0, c->options.DAMPS[K], c->periods.PER[J]}, c->responses.cmpmax[J]};
        int n = 4;
        for (float v : t.value[J]) e.values[n++] = v;
        for (const SpectralColumn& column : SPECTRAL_COLUMNS) {
          if (column.time != 0) e.values[n++] = at[J].TMAX[column.time];
        }
        for (float v : {p.PGD, p.TPGD, p.PGV, p.TPGV, p.PGAG, p.TPGA}) e.values[n++] = v;
        EXPECT_EQ(n, COLUMNS);
        rows.push_back(e);
      }
    }
  }
  CloseAllUnits();
  PlaceOutputFiles(0);
  return rows;
}

// The report's spectral table rows and oscillator lines, in the order the run writes them.
void ReportLines(const std::string& report, std::vector<std::string>& table, std::vector<std::string>& times) {
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t end = report.find("\r\n", start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    start = end + 2;
    if (line.rfind(" CMPMAX PER", 0) == 0 || line.rfind(" UCMPMX PER", 0) == 0) {
      times.push_back(line);
    } else if (line.size() == 112 && line.find_first_not_of(' ') < 8 && line[7] >= '0' && line[7] <= '9' &&
               line.find('.') > 8) {
      table.push_back(line);
    }
  }
}

TEST(CsvTable, EveryValueOfTheExamplesIsTheProgramsBits) {
  const char* EXAMPLES[] = {"elcentro", "elcentro_in_deck", "other_layout", "several_motions", "user_periods",
                            "variable_step"};
  for (const char* example : EXAMPLES) {
    SCOPED_TRACE(example);
    Scratch s;
    for (const auto& e : fs::directory_iterator(fs::path(KORVAB_SOURCE_DIR "/examples") / example)) {
      fs::copy(e.path(), s.work() / e.path().filename());
    }
    const std::string deck = std::string(example) + ".inp";
    const Outcome o = s.Run({"--csv", "table.csv", deck, "report.lst"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");

    const std::vector<Record> records = ParseCsv(ReadBytes(s.work() / "table.csv"));
    ASSERT_FALSE(records.empty());
    std::string header;
    for (const auto& f : records[0]) header += (header.empty() ? "" : ",") + f;
    EXPECT_EQ(header, HEADER);
    // Each spectral column once, in the table's order, then the times of their maxima.
    ASSERT_EQ(records[0].size(), static_cast<std::size_t>(COLUMNS));
    int n = 4;
    for (const SpectralColumn& c : SPECTRAL_COLUMNS) EXPECT_EQ(records[0][n++], c.csv);
    for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
      if (c.time != 0) {
        EXPECT_EQ(records[0][n++], c.csvTime);
      }
    }

    char here[PATH_MAX];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(s.work().c_str()), 0);
    const std::vector<Expected> expected = Compute(deck.c_str());
    ASSERT_EQ(chdir(here), 0);

    std::vector<std::string> table, times;
    ReportLines(ReadBytes(s.work() / "report.lst"), table, times);
    ASSERT_EQ(records.size(), expected.size() + 1);
    ASSERT_EQ(table.size(), expected.size());
    ASSERT_EQ(times.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
      const Record& row = records[r + 1];
      const Expected& e = expected[r];
      ASSERT_EQ(row.size(), static_cast<std::size_t>(COLUMNS)) << "row " << r + 1;
      EXPECT_EQ(row[0], std::to_string(e.motion)) << "row " << r + 1;
      EXPECT_EQ(row[1], e.name) << "row " << r + 1;
      float v[COLUMNS] = {};
      for (int c = 2; c < COLUMNS; ++c) {
        v[c] = ParseFloat(row[c]);
        EXPECT_EQ(Bits(v[c]), Bits(e.values[c])) << "row " << r + 1 << ", " << row[c] << " in column " << c + 1;
      }
      // The report's digits of the same values: the table's period and spectral values, and the
      // oscillator line's times.
      static_assert(REPORT_COLUMNS == 6 && TimedColumns() == 3, "TABLE_VALUES_FMT and the oscillator lines");
      EXPECT_EQ(table[r].substr(8, 10) + table[r].substr(28),
                Formatted<TABLE_VALUES_FMT>({v[3], v[4], v[5], v[6], v[7], v[8], v[9]}))
          << "row " << r + 1;
      const float* T = v + FIRST_TIME;
      const std::string line = e.cmpmax ? Formatted<CMPMAX_LINE_FMT>({v[3], T[0], T[1], T[2]})
                                        : Formatted<UCMPMX_LINE_FMT>({v[3], T[0], T[1], T[2]});
      EXPECT_EQ(times[r], line) << "row " << r + 1;
    }
  }
}

}  // namespace

namespace {

// The El Centro example in a scratch folder, run with `args`.
struct ElCentroRun {
  Scratch s;
  Outcome o;
  explicit ElCentroRun(const std::vector<std::string>& args) {
    s.CopyElCentro();
    o = s.Run(args);
  }
  std::string Read(const char* name) const { return ReadBytes(s.work() / name); }
};

TEST(CsvTable, BothFormsWriteTheSameTableAndChangeNoOtherByte) {
  const ElCentroRun plain({"elcentro.inp", "r.lst"});
  const ElCentroRun spaced({"--csv", "t.csv", "elcentro.inp", "r.lst"});
  const ElCentroRun joined({"elcentro.inp", "r.lst", "--csv=t.csv"});
  ASSERT_EQ(plain.o.status, 0);
  for (const ElCentroRun* run : {&spaced, &joined}) {
    EXPECT_EQ(run->o.status, 0);
    EXPECT_EQ(run->o.err, "");
    EXPECT_EQ(run->o.out, plain.o.out);
    for (const char* f : {"r.lst", "ELCNS.000", "ELCNS.020", "ELCNS.050", "ELCNS.100", "ELCNS.200"}) {
      EXPECT_EQ(run->Read(f), plain.Read(f)) << f;
    }
    EXPECT_TRUE(run->s.Temporaries().empty());
  }
  EXPECT_EQ(spaced.Read("t.csv"), joined.Read("t.csv"));
  EXPECT_EQ(ParseCsv(spaced.Read("t.csv")).size(), 1u + 5 * 143);
  EXPECT_FALSE(fs::exists(plain.s.work() / "t.csv"));
}

TEST(CsvTable, NameOfAnotherFileOfTheRunIsRefused) {
  const struct {
    const char* csv;
    std::string err;
  } CASES[] = {
      {"r.lst", "korvab: r.lst: the CSV table would overwrite the report r.lst; name another CSV file\n"},
      {"elcentro.inp",
       "korvab: elcentro.inp: the CSV table would overwrite the input deck elcentro.inp; name another CSV file\n"},
      {"./elcentro.dat",
       "korvab: elcentro.dat: the data file of motion 1 is the CSV table ./elcentro.dat, which the run replaces; "
       "name another CSV file\n"},
      {"FREQ.DAT",
       "korvab: FREQ.DAT: the standard frequency file is the CSV table FREQ.DAT, which the run replaces; name "
       "another CSV file\n"},
      {"ELCNS.050",
       "korvab: ELCNS.050: the spectral data file of motion 1 would overwrite the CSV table ELCNS.050; choose "
       "another stem on the data card\n"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.csv);
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "ELCNS.050", "an earlier data file\n");
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& f : s.Files()) before.emplace_back(f, ReadBytes(s.work() / f));
    const Outcome o = s.Run({"--csv", c.csv, "elcentro.inp", "r.lst"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    // The files the run reads are as they were. A data file's name taken by the CSV table is the
    // table's, as far as it was written (no motion completed), as it would be the report's.
    for (const auto& [name, bytes] : before) {
      EXPECT_EQ(ReadBytes(s.work() / name), name == c.csv && name == "ELCNS.050" ? HEADER + "\r\n" : bytes) << name;
    }
    EXPECT_TRUE(s.Temporaries().empty());
  }
}

TEST(CsvTable, HoldsTheMotionsThatCompleted) {
  // Two motions; the second one stops the run: the table holds the first one's rows.
  const std::string deck = ReadBytes(KORVAB_SOURCE_DIR "/tests/decks/report/csv_table/deck.inp");
  const std::string whole = ReadBytes(KORVAB_SOURCE_DIR "/tests/decks/report/csv_table/expected/table.csv");
  const std::string first = whole.substr(0, whole.find("\r\n2,") + 2);
  ASSERT_EQ(ParseCsv(first).size(), 1u + 2 * 3);
  const struct {
    const char* was;
    const char* is;
    int status;
  } CASES[] = {
      {"    6           0.02PULSB", "   x6           0.02PULSB", 2},  // an input error on the data card
      {"0.250000", "0.2x0000", 1},  // a letter in the values of a uniform-step motion: a fatal stop
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.is);
    Scratch s;
    std::string faulty = deck;
    faulty.replace(faulty.rfind(c.was), std::strlen(c.was), c.is);
    WriteBytes(s.work() / "deck.inp", faulty);
    const Outcome o = s.Run({"--csv", "t.csv", "deck.inp", "r.lst"});
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(ReadBytes(s.work() / "t.csv"), first);
  }
}

}  // namespace
