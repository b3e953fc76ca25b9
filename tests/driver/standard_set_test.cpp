// Where a run finds the standard period set: FREQ.DAT in the current directory first, else the one
// that comes with the program, beside the executable as installed (<prefix>/bin, <prefix>/share/korvab)
// or as built (build/korvab, build/share/korvab). Copies of the executable in layouts of their own
// stand for an installation and for a program without its set.

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using namespace program_runs;

const fs::path DECK = KORVAB_SOURCE_DIR "/tests/decks/input/period_standard_set_installed/deck.inp";

std::string RealPath(const fs::path& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : "";
}

// A standard set other than the shipped one: 143 frequencies of 1 to 143 Hz.
std::string OtherSet() {
  std::string text;
  for (int k = 1; k <= 143; ++k) text += std::to_string(k) + ".0" + (k % 8 == 0 ? "\n" : " ");
  return text + "\n";
}

std::string Note(const std::string& path) {
  return "korvab: no FREQ.DAT in the current directory: the standard set is read from " + path + "\n";
}

// The report of the deck run with `freq` as FREQ.DAT in the current directory.
std::string ReportWithSetHere(const std::string& freq) {
  Scratch s;
  fs::copy(DECK, s.work() / "deck.inp");
  WriteBytes(s.work() / "FREQ.DAT", freq);
  const Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  return ReadBytes(s.work() / "report.lst");
}

// A copy of the program at <root>/prefix/bin/korvab, with `freq` as <root>/prefix/share/korvab/FREQ.DAT
// unless it is empty.
std::string Install(const Scratch& s, const std::string& freq) {
  const fs::path prefix = s.root() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::copy_file(PROGRAM, prefix / "bin" / "korvab");
  if (!freq.empty()) {
    fs::create_directories(prefix / "share" / "korvab");
    WriteBytes(prefix / "share" / "korvab" / "FREQ.DAT", freq);
  }
  return (prefix / "bin" / "korvab").string();
}

TEST(StandardSet, BuiltProgramReadsTheSetOfItsBuildTree) {
  Scratch s;
  fs::copy(DECK, s.work() / "deck.inp");
  const Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, Note(RealPath(KORVAB_BINARY_DIR "/share/korvab/FREQ.DAT")));
  EXPECT_EQ(ReadBytes(s.work() / "report.lst"), ReportWithSetHere(ReadBytes(FREQ_DAT)));
  EXPECT_EQ(s.Files(), (std::vector<std::string>{"deck.inp", "report.lst"}));
}

TEST(StandardSet, InstalledProgramReadsTheSetOfItsPrefix) {
  Scratch s;
  Limits limits;
  limits.program = Install(s, OtherSet());
  fs::copy(DECK, s.work() / "deck.inp");
  const Outcome o = s.Run({"deck.inp", "report.lst"}, limits);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, Note(RealPath(s.root() / "prefix/share/korvab/FREQ.DAT")));
  EXPECT_EQ(ReadBytes(s.work() / "report.lst"), ReportWithSetHere(OtherSet()));
}

TEST(StandardSet, CurrentDirectoryComesFirst) {
  Scratch s;
  Limits limits;
  limits.program = Install(s, OtherSet());
  fs::copy(DECK, s.work() / "deck.inp");
  fs::copy(FREQ_DAT, s.work() / "FREQ.DAT");
  const Outcome o = s.Run({"deck.inp", "report.lst"}, limits);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadBytes(s.work() / "report.lst"), ReportWithSetHere(ReadBytes(FREQ_DAT)));
}

TEST(StandardSet, NeitherHereNorWithTheProgramIsFatal) {
  Scratch s;
  Limits limits;
  limits.program = Install(s, "");
  fs::copy(DECK, s.work() / "deck.inp");
  const Outcome o = s.Run({"deck.inp", "report.lst"}, limits);
  EXPECT_EQ(o.status, 1);
  const std::string bin = RealPath(s.root() / "prefix/bin");
  EXPECT_EQ(o.err, "korvab: FREQ.DAT: cannot open the standard frequency file: it is neither in the current "
                   "directory nor installed with the program (looked for " +
                       bin + "/../share/korvab/FREQ.DAT and " + bin + "/share/korvab/FREQ.DAT)\n");
  // The option listing was printed before the set was looked for.
  EXPECT_NE(ReadBytes(s.work() / "report.lst").find("RESOLUTION : ZEL STANDARD, 143 POINTS"), std::string::npos);
}

TEST(StandardSet, SetOfTheProgramIsAnInputOfTheRun) {
  Scratch s;
  Limits limits;
  limits.program = Install(s, OtherSet());
  fs::copy(DECK, s.work() / "deck.inp");
  const std::string freq = RealPath(s.root() / "prefix/share/korvab/FREQ.DAT");
  const Outcome o = s.Run({"deck.inp", freq}, limits);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, Note(freq) + "korvab: " + freq + ": the standard frequency file is the report " + freq +
                       ", which the run replaces; name another report file\n");
  EXPECT_EQ(ReadBytes(freq), OtherSet());
}

}  // namespace
