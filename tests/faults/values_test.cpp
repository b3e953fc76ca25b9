// Runs of the built program on values it cannot carry through (numbers that overflow once scaled or
// integrated, a damping ratio no data file name can show), and on files that begin with a UTF-8
// byte-order mark.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

// One damping ratio, three periods of the user, values in the deck; FACTOR in columns 76-85, DT in
// columns 11-20 and the stem GSTEM.
std::string PulseDeck(const std::string& damping, char wrt, const std::string& factor, const std::string& dt) {
  std::string option = "VALUES";
  option.resize(61, ' ');
  option += std::string("U   ") + wrt + " 0           1\n";
  std::string name = "PULSE";
  name.resize(75, ' ');
  name += std::string(10 - factor.size(), ' ') + factor + "\n";
  const std::string data = "   24    0" + std::string(10 - dt.size(), ' ') + dt + "GSTEM\n";
  // The first value is not zero, so that a scale that overflows shows at ACC(1).
  return option + "1 " + damping + "\n3 0.1 0.5 1.0\n" + name + data + "\n 0.020000" + VALUES.substr(9);
}

std::string Upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

const std::string REFUSAL =
    "    ERROR IN INPUT DATA *** EVERYTHING COMPUTED AND/OR PLOTTED UP TO THIS POINT SHOULD BE ALLRIGHT.\r\n";

// Whether the report holds a spectral table: its heading is a line of its own.
bool HoldsSpectralTable(const std::string& report) {
  return Contains(report, std::string(49, ' ') + "SPECTRAL VALUES\r\n");
}

TEST(ValueFaults, ValuesThatCannotBeCarriedThrough) {
  const struct {
    const char* what;
    std::string deck;
    std::string where;  // the start of the message, before what the report's refusal shows
    std::string text;   // the refusal, whole or (with `exact` false) its start
    bool exact;
    std::string has;  // a text the refusal holds
    bool timesPage;   // the times page of the damping ratio comes before the refusal
  } CASES[] = {
      {"factor", PulseDeck("0.05", 'W', "1e38", "0.01"), "korvab: deck.inp: motion 1: ",
       "ACC(1) = inf is not finite once scaled to cm/sec**2 (times FACTOR and 981.0)", true, "", false},
      {"step", PulseDeck("0.05", 'W', "", "1e-38"), "korvab: deck.inp: motion 1: ", "RD(", false,
       "is not finite (period", true},
      {"damping", PulseDeck("0.999999", 'W', "", "0.01"), "korvab: deck.inp:2: ",
       "DAMPS(1) = 0.999999 rounds to 1000 thousandths: no three-digit suffix names its data file", true, "", false},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    Scratch s;
    WriteBytes(s.work() / "deck.inp", c.deck);
    const Outcome o = s.Run({"deck.inp", "report.lst"});
    EXPECT_EQ(o.status, 2);
    ASSERT_TRUE(StartsWith(o.err, c.where + c.text)) << o.err;
    ASSERT_EQ(o.err.back(), '\n');
    const std::string text = o.err.substr(c.where.size(), o.err.size() - c.where.size() - 1);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    if (c.exact) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(Contains(text, c.has)) << text;
    // The report ends with the refusal, and no spectrum was tabled or written.
    const std::string report = ReadBytes(s.work() / "report.lst");
    const std::string ending = REFUSAL + "    " + Upper(text) + "\r\n";
    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), ending.size())), ending);
    EXPECT_EQ(Contains(report, "TIMES AT WHICH MAXIMUM SPECTRAL VALUES OCCUR"), c.timesPage);
    if (c.timesPage) {
      EXPECT_TRUE(Contains(report, "CMPMAX PER =  1.000"));
    }
    EXPECT_FALSE(HoldsSpectralTable(report));
    EXPECT_EQ(s.Files(), (std::vector<std::string>{"deck.inp", "report.lst"}));
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
  {
    // Without data files the same damping ratio needs no suffix.
    Scratch s;
    WriteBytes(s.work() / "deck.inp", PulseDeck("0.999999", ' ', "", "0.01"));
    const Outcome o = s.Run({"deck.inp", "report.lst"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(HoldsSpectralTable(ReadBytes(s.work() / "report.lst")));
  }
}

const std::string BOM = "\xEF\xBB\xBF";

// The bytes of every file a run in `s` wrote, beside the inputs.
std::vector<std::string> Outputs(const Scratch& s, const std::vector<std::string>& inputs) {
  std::vector<std::string> bytes;
  for (const auto& name : s.Files()) {
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) {
      bytes.push_back(name + "\n" + ReadBytes(s.work() / name));
    }
  }
  return bytes;
}

TEST(DeckFaults, ByteOrderMarkIsNotPartOfTheFile) {
  const std::string PULSE_DATA = "pulse.dat";
  const struct {
    const char* example;  // "elcentro": the example deck; "pulse": values in a data file without header cards
    const char* marked;   // the file that begins with a mark; "CON": the example deck on standard input
  } CASES[] = {
      {"elcentro", "elcentro.inp"},  // the option card's columns
      {"elcentro", "CON"},
      {"elcentro", "FREQ.DAT"},      // a list-directed read
      {"elcentro", "elcentro.dat"},  // a header card, which the report shows
      {"pulse", "pulse.dat"},        // the first values
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.marked);
    const std::string example = c.example, marked = c.marked;
    std::vector<std::string> outputs[2];
    for (int mark = 0; mark < 2; ++mark) {
      Scratch s;
      s.CopyElCentro();
      std::string pulse = DataFileDeck(PULSE_DATA);
      pulse.erase(pulse.rfind("THE CARD AFTER"));
      WriteBytes(s.work() / "pulse.inp", pulse);
      WriteBytes(s.work() / PULSE_DATA, VALUES);
      const std::vector<std::string> inputs = s.Files();
      Limits limits;
      std::string deck = example + ".inp";
      if (marked == "CON") {
        limits.input = (mark ? BOM : "") + ReadBytes(s.work() / deck);
        deck = "CON";
      } else if (mark) {
        WriteBytes(s.work() / marked, BOM + ReadBytes(s.work() / marked));
      }
      const Outcome o = s.Run({deck, "report.lst"}, limits);
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      outputs[mark] = Outputs(s, inputs);
    }
    ASSERT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[1], outputs[0]);
  }
}

TEST(DeckFaults, ByteOrderMarkSplitOverReadsOfAPipe) {
  // The deck on standard input, its mark written one byte at a time, each read by itself.
  Scratch ref;
  WriteBytes(ref.work() / "deck.inp", SMALL_DECK);
  ASSERT_EQ(ref.Run({"deck.inp", "report.lst"}).status, 0);
  Scratch s;
  Child child = s.Start({"CON", "report.lst"});
  for (const std::string part : {"\xEF", "\xBB"}) {
    ASSERT_TRUE(child.Write(part));
    ASSERT_TRUE(child.WaitUntilBlocked());
  }
  ASSERT_TRUE(child.Write("\xBF" + SMALL_DECK));
  const Outcome o = child.Wait();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  for (const char* name : {"report.lst", "QUAKE.020", "QUAKE.050"}) {
    EXPECT_EQ(ReadBytes(s.work() / name), ReadBytes(ref.work() / name)) << name;
  }
}

}  // namespace
