// korvab-deck and korvab end to end: for each record file, the deck korvab-deck makes gives the same
// ground-motion summary and spectral tables as a deck written by hand for the same record; and the
// command's refusals, capacity, output file and usage.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"
#include "run_program.h"

namespace {

using namespace program_runs;

const std::string MAKE_DECK = KORVAB_BINARY_DIR "/korvab-deck";
const fs::path FIXTURES = KORVAB_SOURCE_DIR "/tests/formats";

// The hand-written decks: the same six periods and two damping ratios as DECK_OPTIONS below.
const char* HAND_NGA_WEST2 =
    "HAND-WRITTEN DECK                                            U     4           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (5E15.7)\n"
    "   12    0      0.01HAND\n"
    "nga_west2.AT2\n";

// The blank line after the motion card stands where the file name stands in the deck above, so the
// lines that follow are the record itself. The 4 in the first line makes korvab pass over the four
// HEADER lines, and (6F13.0) then takes six fields of 13 columns from each of the two value lines,
// 12 points in all.
const char* HAND_NGA_OLD =
    "HAND-WRITTEN DECK                                            U     4           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (6F13.0)\n"
    "   12    0      .005HAND\n"
    "\n"
    "HEADER 1\n"
    "HEADER 2\n"
    "HEADER 3\n"
    "HEADER 4\n"
    "  0.002630927  -0.01619958  0.002463050  -0.03374375    0.1467145  -0.09876543\n"
    "       0.0005    -0.000001   0.03333333          0.0    0.1234567  -0.07654321\n";

// The header count is 0 here, so the format alone passes over the 42 lines before the values. The
// factor .001019368 is 1/981, which turns cm/s2 into g.
const char* HAND_COSMOS_V2 =
    "HAND-WRITTEN DECK                                            U     0           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (42(/)(8F10.5)).001019368\n"
    "   12    0      0.01HAND\n"
    "cosmos_v2.v2\n";

// The factor field is left blank although korvab-deck writes 1.0 for the same record; the
// comparison of the two reports holds them to the same meaning.
const char* HAND_COSMOS_V1 =
    "HAND-WRITTEN DECK                                            U     0           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (46(/)(5E16.7))\n"
    "   12    0     0.005HAND\n"
    "cosmos_v1.v1\n";

// The header lines are split on purpose between the two ways of skipping: 6 by the header count
// and 29 by the format, 35 together. How korvab-deck splits them may differ without changing the
// spectra.
const char* HAND_SMC =
    "HAND-WRITTEN DECK                                            U     6           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (29(/)(8E10.4)).001019368\n"
    " 6001    0     0.005HAND\n"
    "loma_prieta_1989_sf_shafter_360.smc\n";

// Serves two record files, the comma-separated one and the one in columns. Their times are equally
// spaced, so the deck holds the ten values alone and gives the step as 0.01.
const char* HAND_PAIRS_UNIFORM =
    "HAND-WRITTEN DECK                                            U     0           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (5F10.5)\n"
    "   10    0      0.01HAND\n"
    "\n"
    "    0.0063   0.00364  -0.00099   0.00428  -0.00758\n"
    "   0.01087  -0.00682   0.00277  -0.00128   0.00368\n";

// The step of 0.0 goes with a deck of time-value pairs, two fields to a line, and the count of 10
// is of pairs, not of numbers. The gaps between the times vary from 0.01 to 0.03 s, so no single
// step could stand for them.
const char* HAND_PAIRS_VARIABLE =
    "HAND-WRITTEN DECK                                            U     0           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (2F10.3)\n"
    "   10    0       0.0HAND\n"
    "\n"
    "     0.000      0.10\n"
    "     0.010      0.20\n"
    "     0.030     -0.30\n"
    "     0.040     -0.10\n"
    "     0.070      0.25\n"
    "     0.080      0.00\n"
    "     0.090      0.15\n"
    "     0.110     -0.20\n"
    "     0.120      0.05\n"
    "     0.150     -0.05\n";

// Two header lines are passed over by the format, then three values are read from a line; ten
// points therefore end with a line that supplies one value.
const char* HAND_VALUES_BLANKS =
    "HAND-WRITTEN DECK                                            U     0           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (2(/)(3F10.5)) .001019368\n"
    "   10    0      0.02HAND\n"
    "values_blanks.txt\n";

// The ten values are set out again in columns of ten, since tabs and commas do not fit a
// fixed-width format. They stay in m/s2, and the factor .101936799, which is 100/981, brings them
// to g.
const char* HAND_VALUES_TABS_COMMAS =
    "HAND-WRITTEN DECK                                            U     0           1\n"
    "2 0.02 0.05\n"
    "6\n"
    "0.05 0.1 0.2 0.5 1 2\n"
    "THE SAME RECORD BY HAND                                     (10F10.5)      .101936799\n"
    "   10    0      0.01HAND\n"
    "\n"
    "    0.0063   0.00364  -0.00099   0.00428  -0.00758   0.01087  -0.00682   0.00277  -0.00128   0.00368\n";

// These must say the same as the second to fourth lines of every hand-written deck above. A change
// to a period or damping ratio here alone would make the two reports differ for a reason that has
// nothing to do with korvab-deck.
const std::vector<std::string> DECK_OPTIONS = {"--damping", "0.02,0.05", "--periods", "0.05,0.1,0.2,0.5,1,2"};

// Runs korvab-deck in place of the program that Run starts by itself, which is korvab; the other
// limits keep their defaults. Record and output names given as relative paths are found in the
// scratch work directory.
Outcome MakeDeck(const Scratch& s, std::vector<std::string> args) {
  Limits limits;
  limits.program = MAKE_DECK;
  return s.Run(args, limits);
}

// What two runs of one record must share: the report from the motion's summary on, without the
// lines that name the run and the motion.
std::string MotionPages(const std::string& report) {
  // A report without this heading gives an empty string. Two such reports would compare equal, so
  // a caller that compares pages needs some sign that there is a motion in them.
  const std::size_t from = report.find("DATA FOR EARTHQUAKE-");
  if (from == std::string::npos) return "";
  std::string kept;
  std::size_t at = from;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    // The end is moved past the newline so that each kept line carries its own. A last line
    // without one ends at the report's size, which also ends the loop.
    end = end == std::string::npos ? report.size() : end + 1;
    const std::string line = report.substr(at, end - at);
    // The titles are the one intended difference between the two decks: one says HAND-WRITTEN
    // DECK, the other has the title and name korvab-deck chose.
    if (line.find("RUN TITLE-") == std::string::npos && line.find("EARTHQUAKE NAME-") == std::string::npos) {
      kept += line;
    }
    // Moved on for dropped lines as well as kept ones; inside the condition above it, the loop
    // would never leave the first title line.
    at = end;
  }
  return kept;
}

// Each record goes through two routes that must meet: korvab-deck makes a deck which korvab runs,
// and korvab runs the hand-written deck for the same record. The motion's pages of both reports
// are then compared as text, so a difference in the last printed digit counts.
TEST(MakeDeck, SameSpectraAsAHandWrittenDeck) {
  const struct {
    const char* file;
    std::vector<std::string> options;
    const char* hand;
    const char* placement;  // how korvab-deck's deck takes the values
  } CASES[] = {
      {"data/nga_west2.AT2", {}, HAND_NGA_WEST2, "read from 'nga_west2.AT2' with (5F15.0)"},
      {"data/nga_old_spelling.AT2", {}, HAND_NGA_OLD, "read from 'nga_old_spelling.AT2' with *"},
      {"data/cosmos_v2.v2", {}, HAND_COSMOS_V2, "read from 'cosmos_v2.v2' with (8F10.5), factor .001019368"},
      {"data/cosmos_v1.v1", {}, HAND_COSMOS_V1, "read from 'cosmos_v1.v1' with (5E16.7), factor 1.0"},
      {"data/loma_prieta_1989_sf_shafter_360.smc", {}, HAND_SMC,
       "read from 'loma_prieta_1989_sf_shafter_360.smc' with (8E10.4), factor .001019368"},
      {"data/pairs_uniform.csv", {"--units", "g"}, HAND_PAIRS_UNIFORM, "values copied into the deck"},
      {"data/pairs_uniform_columns.txt", {"--units", "g"}, HAND_PAIRS_UNIFORM,
       "read from 'pairs_uniform_columns.txt' with (10X,F10.0)"},
      {"data/pairs_variable.txt", {"--units", "g"}, HAND_PAIRS_VARIABLE, "read from 'pairs_variable.txt' with *"},
      {"data/values_blanks.txt", {"--dt", "0.02", "--units", "cm/s2"}, HAND_VALUES_BLANKS,
       "read from 'values_blanks.txt' with (3F10.0), factor .001019368"},
      {"data/values_tabs_commas.txt", {"--dt", "0.01", "--units", "m/s2"}, HAND_VALUES_TABS_COMMAS,
       "read from 'values_tabs_commas.txt' with *, factor .101936799"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    const fs::path record = FIXTURES / c.file;
    // The record is copied under its bare file name because the hand-written decks and the
    // expected messages name it without a directory.
    fs::copy(record, s.work() / record.filename());
    WriteBytes(s.work() / "hand.inp", c.hand);
    // A fresh copy for each case, so that the units or step of one record do not carry over to the
    // next.
    std::vector<std::string> args = DECK_OPTIONS;
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", "made.inp", record.filename().string()});
    const Outcome made = MakeDeck(s, args);
    ASSERT_EQ(made.status, 0) << c.file << "\n" << made.err;
    // Where the values come from is reported on standard error even when the run succeeds.
    // Checking it matters because a deck with the values copied in could give the right spectra
    // while the file was never read in place.
    EXPECT_TRUE(Contains(made.err, c.placement)) << c.file << "\n" << made.err;
    const Outcome ours = s.Run({"made.inp", "made.lst"});
    ASSERT_EQ(ours.status, 0) << c.file << "\n" << ours.err << ReadBytes(s.work() / "made.inp");
    const Outcome hand = s.Run({"hand.inp", "hand.lst"});
    ASSERT_EQ(hand.status, 0) << c.file << "\n" << hand.err;
    const std::string expected = MotionPages(ReadBytes(s.work() / "hand.lst"));
    // Keeps the comparison below from passing on two empty strings, which is what MotionPages
    // returns for reports without a motion.
    ASSERT_TRUE(Contains(expected, "MAXIMUM VALUES")) << c.file;
    EXPECT_EQ(MotionPages(ReadBytes(s.work() / "made.lst")), expected) << c.file;
  }
}

// All the records in one deck: one NHEAD for all, each file skipped to its values by its own format,
// a stem for each.
TEST(MakeDeck, RecordsOfEveryLayoutInOneDeck) {
  Scratch s;
  std::vector<std::string> args = {"--units", "g", "--data-files", "--damping", "0.05", "--periods", "0.1,1"};
  // The order fixes the motion numbers in the messages checked below: pairs_uniform is sixth and
  // pairs_variable seventh.
  for (const char* f : {"nga_west2.AT2", "nga_old_spelling.AT2", "cosmos_v2.v2", "cosmos_v1.v1",
                        "loma_prieta_1989_sf_shafter_360.smc", "pairs_uniform.csv", "pairs_variable.txt"}) {
    fs::copy(FIXTURES / "data" / f, s.work() / f);
    args.push_back(f);
  }
  const Outcome made = MakeDeck(s, args);
  ASSERT_EQ(made.status, 0) << made.err;
  // NHEAD 4 lets five of the seven files be read in place, more than any other count would.
  const std::string deck = made.out;
  // The first line alone is compared, up to its newline. It carries the number of records, the W
  // that the hand-written decks leave blank, and the common header count of 4.
  EXPECT_EQ(deck.substr(0, deck.find('\n')),
            "SPECTRA OF 7 RECORDS                                         U   W 4           7");
  // With 4 lines already passed over by the header count, the formats skip the rest: 38 of the 42
  // lines in cosmos_v2, 42 of 46 in cosmos_v1, 31 of 35 in the SMC file. The blanks after the
  // asterisk tell the padded format field from an asterisk elsewhere.
  for (const char* format : {"(5F15.0)", "*  ", "(38(/)(8F10.5))", "(42(/)(5E16.7))", "(31(/)(8E10.4))"}) {
    EXPECT_TRUE(Contains(deck, format)) << format << "\n" << deck;
  }
  // A file with fewer header lines than the deck's count cannot be read in place: with 2 header
  // lines and a count of 4, the first two lines of values would be passed over as header.
  EXPECT_TRUE(Contains(made.err, "motion 6 (pairs_uniform): values copied into the deck (it has 2 header lines, "
                                 "the deck 4)"))
      << made.err;
  EXPECT_TRUE(Contains(made.err, "motion 7 (pairs_variable): values copied into the deck (it has 1 header line, "
                                 "the deck 4)"))
      << made.err;
  WriteBytes(s.work() / "run.inp", deck);
  const Outcome run = s.Run({"run.inp", "run.lst"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The extension comes from the damping ratio, 0.05 giving .050. The SMC record's stem is cut to
  // its first 16 characters, loma_prieta_1989.
  for (const char* f : {"nga_west2.050", "nga_old_spelling.050", "cosmos_v2.050", "cosmos_v1.050",
                        "loma_prieta_1989.050", "pairs_uniform.050", "pairs_variable.050"}) {
    EXPECT_TRUE(fs::exists(s.work() / f)) << f;
  }
}

// The name on the data-file card is the record's path from the run directory; one too long for its 40
// columns has its values copied; two records of one stem get two stems.
TEST(MakeDeck, NamesFromTheRunDirectoryAndStemsOfTheirOwn) {
  Scratch s;
  // A sibling of the run directory, so that the way to it has to begin with "..".
  const fs::path outside = s.work().parent_path() / "records";
  // From the run directory this comes to "../records/a directory with a long name/below
  // it/cosmos_v2.v2", 61 characters, well over the card's 40.
  const fs::path deep = outside / "a directory with a long name" / "below it";
  fs::create_directories(deep);
  fs::create_directories(s.work() / "other");
  fs::copy(FIXTURES / "data/nga_west2.AT2", outside / "nga_west2.AT2");
  fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "other" / "nga_west2.AT2");
  fs::copy(FIXTURES / "data/cosmos_v2.v2", deep / "cosmos_v2.v2");
  // Two of the paths are given as absolute and one as relative, yet the deck must name the files
  // relative to the run directory in both cases.
  const std::vector<std::string> records = {(outside / "nga_west2.AT2").string(), "other/nga_west2.AT2",
                                            (deep / "cosmos_v2.v2").string()};
  std::vector<std::string> args = {"--periods", "0.5", "--data-files"};
  args.insert(args.end(), records.begin(), records.end());
  const Outcome made = MakeDeck(s, args);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(Contains(made.out, "\n../records/nga_west2.AT2\n")) << made.out;
  EXPECT_TRUE(Contains(made.out, "\nother/nga_west2.AT2\n")) << made.out;
  // The stem follows the step on the motion card with nothing between them, and the newline in the
  // pattern shows that nothing comes after it. That keeps this check from being met by
  // nga_west2_2, which has its own check below.
  EXPECT_TRUE(Contains(made.out, ".01nga_west2\n")) << made.out;
  EXPECT_TRUE(Contains(made.out, ".01nga_west2_2\n")) << made.out;
  EXPECT_TRUE(Contains(made.err, "motion 3 (cosmos_v2): values copied into the deck (its name from the run "
                                 "directory is longer than the data-file card's 40 columns)"))
      << made.err;
  WriteBytes(s.work() / "run.inp", made.out);
  const Outcome run = s.Run({"run.inp", "run.lst"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Both files must exist after the run: with one stem for the two records, the second would have
  // taken the name of the first.
  EXPECT_TRUE(fs::exists(s.work() / "nga_west2.050"));
  EXPECT_TRUE(fs::exists(s.work() / "nga_west2_2.050"));

  // Run from another directory, the names start there.
  args.insert(args.begin(), {"--run-dir", "other"});
  // The command itself still runs in the work directory, so other/nga_west2.AT2 is found as
  // before. What changes is the names in the deck: seen from "other", the records directory is two
  // levels up and the second record is in the directory itself.
  const Outcome elsewhere = MakeDeck(s, args);
  ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_TRUE(Contains(elsewhere.out, "\n../../records/nga_west2.AT2\n")) << elsewhere.out;
  EXPECT_TRUE(Contains(elsewhere.out, "\nnga_west2.AT2\n")) << elsewhere.out;
}

// A file of more header lines than NHEAD's 99 is still read in place: the deck's NHEAD leaves at most
// 99 lines to pass over, which a 15-character format can say.
TEST(MakeDeck, HeaderLongerThanNheadHolds) {
  Scratch s;
  std::string cosmos = ReadBytes(FIXTURES / "data/cosmos_v2.v2");
  const std::string count = "   2 Comment line(s) follow";
  // A find that failed would hand replace a position past the end of the string, which throws;
  // stopping here gives a clearer failure.
  ASSERT_TRUE(Contains(cosmos, count));
  std::string comments;
  // 78 new lines and the 2 already there make the 80 that the altered count line announces; the
  // count and the lines have to agree for the header to be read to its right end.
  for (int k = 0; k < 78; ++k) comments += "| one more comment line\r\n";
  cosmos.replace(cosmos.find(count), count.size(), "  80 Comment line(s) follow");
  cosmos.insert(cosmos.find("| fixture"), comments);
  WriteBytes(s.work() / "cosmos_v2.v2", cosmos);  // 120 lines before the values
  WriteBytes(s.work() / "hand.inp", HAND_COSMOS_V2);
  std::vector<std::string> args = DECK_OPTIONS;
  args.insert(args.end(), {"-o", "made.inp", "cosmos_v2.v2"});
  const Outcome made = MakeDeck(s, args);
  ASSERT_EQ(made.status, 0) << made.err;
  // Of the 120 lines, the header count passes over its largest value, 99, and the format the other
  // 21. "(21(/)(8F10.5))" is exactly 15 characters, so a skip of three digits would not have
  // fitted.
  EXPECT_TRUE(Contains(made.err, "read from 'cosmos_v2.v2' with (21(/)(8F10.5))")) << made.err;
  ASSERT_EQ(s.Run({"made.inp", "made.lst"}).status, 0);
  // The made deck has already been run, since it reads the long file by this name. The
  // hand-written deck names the same file but skips 42 lines, so the long file must be moved away
  // before the fixture is copied in; fs::copy reports an error if the target exists.
  fs::rename(s.work() / "cosmos_v2.v2", s.work() / "longer.v2");
  fs::copy(FIXTURES / "data/cosmos_v2.v2", s.work() / "cosmos_v2.v2");
  ASSERT_EQ(s.Run({"hand.inp", "hand.lst"}).status, 0);
  EXPECT_EQ(MotionPages(ReadBytes(s.work() / "made.lst")), MotionPages(ReadBytes(s.work() / "hand.lst")));
}

TEST(MakeDeck, CapacityAndTruncation) {
  Scratch s;
  std::string values;
  // One point more than the capacity, the smallest excess that must be refused. The sign
  // alternates, beginning with -0.01.
  for (int k = 0; k < 20001; ++k) values += (k % 2 ? "0.01\n" : "-0.01\n");
  WriteBytes(s.work() / "long.txt", values);
  const Outcome refused = MakeDeck(s, {"--dt", "0.01", "--units", "g", "long.txt"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(Contains(refused.err, "long.txt: 20001 points, more than the deck's capacity of 20000 (MAXPTS); "
                                    "--truncate takes the first 20000; korvab-spectra and the Python module "
                                    "(korvab.read_record and korvab.spectra) have no limit\n"))
      << refused.err;
  // A refusal leaves standard output empty, so a shell that redirects it does not end up with part
  // of a deck.
  EXPECT_EQ(refused.out, "");
  const Outcome cut = MakeDeck(s, {"--dt", "0.01", "--units", "g", "--truncate", "long.txt"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_TRUE(Contains(cut.err, "warning: long.txt: only the first 20000 of its 20001 points are taken")) << cut.err;
  // The motion card must give the reduced count, not the 20001 points of the file.
  EXPECT_TRUE(Contains(cut.out, "\n20000    0       .01long\n")) << cut.out;
}

TEST(MakeDeck, OutputFileIsNeverARecordAndIsPutInPlaceWhole) {
  Scratch s;
  fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "nga_west2.AT2");
  const std::string before = ReadBytes(s.work() / "nga_west2.AT2");
  fs::create_symlink("nga_west2.AT2", s.work() / "link.AT2");
  // The same file under three spellings: its name, a path with "./", and a symbolic link.
  // Comparing the arguments as text would catch the first alone.
  for (const char* output : {"nga_west2.AT2", "./nga_west2.AT2", "link.AT2"}) {
    const Outcome o = MakeDeck(s, {"-o", output, "nga_west2.AT2"});
    EXPECT_EQ(o.status, 2) << output;
    EXPECT_TRUE(Contains(o.err, "names one of the records")) << o.err;
  }
  // The refusal has to come before the output is opened for writing, or the record would already
  // be emptied.
  EXPECT_EQ(ReadBytes(s.work() / "nga_west2.AT2"), before);
  // The deck as standard output gives it is the reference for the two written files below; naming
  // an output file must not change a byte of it.
  const Outcome plain = MakeDeck(s, {"nga_west2.AT2"});
  ASSERT_EQ(plain.status, 0);
  WriteBytes(s.work() / "run.inp", "an older deck\n");
  // Permissions narrower than those a new file usually gets, so that a replacement made with
  // default permissions would show in the check below.
  fs::permissions(s.work() / "run.inp", fs::perms::owner_read | fs::perms::owner_write);
  const Outcome written = MakeDeck(s, {"-o", "run.inp", "nga_west2.AT2"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(ReadBytes(s.work() / "run.inp"), plain.out);
  EXPECT_EQ(fs::status(s.work() / "run.inp").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A file with another hard link is written in place, so that both names see the new deck.
  fs::create_hard_link(s.work() / "run.inp", s.work() / "twin.inp");
  // Puts the old text back under both names, so that the check on twin.inp cannot be met by what
  // the earlier run wrote.
  WriteBytes(s.work() / "run.inp", "an older deck\n");
  ASSERT_EQ(MakeDeck(s, {"-o", "run.inp", "nga_west2.AT2"}).status, 0);
  // A new file renamed over run.inp would leave twin.inp with the old text; equality here means
  // that the shared file itself was written.
  EXPECT_EQ(ReadBytes(s.work() / "twin.inp"), plain.out);
  // Looks through the whole work directory for a left-over working file, whose name would contain
  // .korvab-deck-.
  for (const auto& e : fs::directory_iterator(s.work())) {
    EXPECT_EQ(e.path().filename().string().find(".korvab-deck-"), std::string::npos) << e.path();
  }
}

TEST(MakeDeck, StatusesAndMessages) {
  const std::string USAGE = DeckUsageLine() + "\n";
  // In these rows status 1 goes with a file that cannot be opened or read, and 2 with a bad
  // command line or unsuitable contents. The usage line follows errors in the form of an option or
  // its value, but not a damping ratio or period out of range.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } CASES[] = {
      {{}, 2, "korvab-deck: no record file\n" + USAGE},
      {{"--frobnicate", "nga_west2.AT2"}, 2, "korvab-deck: unknown option --frobnicate\n" + USAGE},
      {{"--units", "ft/s2", "nga_west2.AT2"}, 2, "korvab-deck: --units wants g, cm/s2 or m/s2, not ft/s2\n" + USAGE},
      {{"--dt", "0", "nga_west2.AT2"}, 2,
       "korvab-deck: --dt wants a step in seconds greater than zero, not 0\n" + USAGE},
      {{"nga_west2.AT2", "--damping"}, 2, "korvab-deck: --damping needs a value\n" + USAGE},
      {{"--damping", "0.05,1.0", "nga_west2.AT2"}, 2, "korvab-deck: damping ratio '1.0': not from 0 to below 1\n"},
      {{"--periods", "0.1,0", "nga_west2.AT2"}, 2, "korvab-deck: period '0': not a number greater than zero\n"},
      {{"absent.AT2"}, 1, "korvab-deck: absent.AT2: cannot open: No such file or directory\n"},
      {{"nga_velocity.VT2"}, 2, "korvab-deck: nga_velocity.VT2: a PEER velocity file (.VT2), not an acceleration\n"},
      {{"pairs_variable.txt"}, 2,
       "pairs_variable.txt: columns time-value pairs, 10 points, variable step over 0.15 s, units unknown\n"
       "korvab-deck: pairs_variable.txt: the file does not say its units: give --units g, cm/s2 or m/s2\n"},
      // No exception of the library ends the command: a directory is a file that cannot be read.
      {{"records", "nga_west2.AT2"}, 1,
       "korvab-deck: records: cannot read: is a directory\n"
       "nga_west2.AT2: PEER AT2 acceleration time series in g, 12 points, step 0.01 s, units g, peak 0.146714 g at "
       "0.04 s, station Fixture Station #3, component 090\n"},
      {{"one_line.txt"}, 2, "korvab-deck: one_line.txt:2: line longer than 1048576 characters\n"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    fs::create_directory(s.work() / "records");
    WriteBytes(s.work() / "one_line.txt", "# no line end after this one\n" + std::string(2 << 20, '0'));
    fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "nga_west2.AT2");
    fs::copy(FIXTURES / "data/pairs_variable.txt", s.work() / "pairs_variable.txt");
    fs::copy(FIXTURES / "bad/nga_velocity.VT2", s.work() / "nga_velocity.VT2");
    const Outcome o = MakeDeck(s, c.args);
    EXPECT_EQ(o.status, c.status) << c.err;
    // The whole of standard error is compared, not a part, so an extra line or a different order
    // of summary and error fails.
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "") << c.err;
  }
  Scratch s;
  const Outcome help = MakeDeck(s, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Compares the first line of the usage text, in case the expected text runs to more than one.
  EXPECT_TRUE(StartsWith(help.out, USAGE.substr(0, USAGE.find('\n')))) << help.out;
  EXPECT_TRUE(Contains(help.out, "korvab run.inp run.lst")) << help.out;
  const Outcome korvabHelp = s.Run({"--help"});
  EXPECT_TRUE(Contains(korvabHelp.out, "\nA deck from accelerogram files (PEER .AT2, COSMOS, SMC, plain columns): "
                                       "korvab-deck --help\n"))
      << korvabHelp.out;
}

// The command line's grammar: before a lone "--" an argument that begins with "-" (not "-" alone)
// is an option; an option's value is the next argument whatever it is, or joined by "=" to a long
// option; the last of a repeated option counts; the first bad argument is the one named.
TEST(MakeDeck, GrammarOfTheCommandLine) {
  const std::string USAGE = DeckUsageLine() + "\n";
  const struct {
    // The title rows show how values are taken: a value may look like an option, even "--", and
    // still be the title, while an empty title gives the default one. The rows with two faults,
    // --frobnicate and --dt 0 in both orders, show that arguments are judged from left to right.
    std::vector<std::string> args;
    int status;
    std::string out;  // what the deck begins with (status 0) or standard error is (otherwise)
  } CASES[] = {
      {{"--title", "FIRST", "--title=SECOND", "a.AT2"}, 0, "SECOND "},
      {{"--title", "--x", "a.AT2"}, 0, "--x "},
      {{"--title", "-", "a.AT2"}, 0, "- "},
      {{"--title=", "--", "-a.AT2"}, 0, "SPECTRA OF 1 RECORDS"},
      {{"--title", "--", "a.AT2"}, 0, "-- "},
      {{"--damping=0.02", "--damping", "0.03", "a.AT2"}, 0, "SPECTRA OF 1 RECORDS"},
      {{"-x"}, 2, "korvab-deck: unknown option -x\n" + USAGE},
      {{"-oa.lst", "a.AT2"}, 2, "korvab-deck: unknown option -oa.lst\n" + USAGE},
      {{"-o=a.lst", "a.AT2"}, 2, "korvab-deck: unknown option -o=a.lst\n" + USAGE},
      {{"--data-files=yes", "a.AT2"}, 2, "korvab-deck: unknown option --data-files\n" + USAGE},
      {{"--help=x", "a.AT2"}, 2, "korvab-deck: unknown option --help\n" + USAGE},
      {{"--dt=", "a.AT2"}, 2, "korvab-deck: --dt wants a step in seconds greater than zero, not \n" + USAGE},
      {{"--dt", "--units", "g", "a.AT2"}, 2, "korvab-deck: --dt wants a step in seconds greater than zero, not --units\n" + USAGE},
      {{"--frobnicate", "--dt", "0", "a.AT2"}, 2, "korvab-deck: unknown option --frobnicate\n" + USAGE},
      {{"--dt", "0", "--frobnicate", "a.AT2"}, 2, "korvab-deck: --dt wants a step in seconds greater than zero, not 0\n" + USAGE},
      {{"--help", "--frobnicate"}, 0, ""},
      {{"--frobnicate", "--help"}, 2, "korvab-deck: unknown option --frobnicate\n" + USAGE},
      {{"--", "--help"}, 1, "korvab-deck: --help: cannot open: No such file or directory\n"},
      {{"-"}, 1, "korvab-deck: -: cannot open: No such file or directory\n"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "a.AT2");
    // A record whose name begins with a dash, which can be reached after a lone "--".
    fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "-a.AT2");
    const Outcome o = MakeDeck(s, c.args);
    // Adds the row's first argument to any failure message, since the checks below do not
    // otherwise say which command line was run.
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(o.status, c.status) << o.err;
    // For status 0 the expected text is a beginning, so the empty one in the --help row accepts
    // any output; there the status alone is checked.
    if (c.status == 0) {
      EXPECT_TRUE(StartsWith(o.out, c.out)) << o.out;
    } else {
      EXPECT_EQ(o.err, c.out);
      EXPECT_EQ(o.out, "");
    }
  }
  // -o's value is the next argument too, and the last -o counts.
  Scratch s;
  fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "a.AT2");
  ASSERT_EQ(MakeDeck(s, {"-o", "first.inp", "a.AT2", "-o", "--x"}).status, 0);
  // The full list of files shows both halves of the rule: --x was taken as the output's name, and
  // first.inp was never created.
  EXPECT_EQ(s.Files(), (std::vector<std::string>{"--x", "a.AT2"}));
}

// A record whose name is a device's (NUL, CON, PRN ... in any case) gets a stem of its own as a
// repeated stem does: korvab would send STEM.nnn to the device rather than to a file.
TEST(MakeDeck, NoStemIsADeviceName) {
  Scratch s;
  std::vector<std::string> args = {"--data-files", "--periods", "0.5"};
  // The names are in lower, upper and mixed case, and no two are the same when case is ignored. A
  // suffix found below therefore comes from the name being a device's and not from a repeated
  // stem.
  const char* NAMES[] = {"nul", "CON", "Aux", "err", "prn", "user", "LPT1", "com1", "line"};
  for (const char* name : NAMES) {
    const std::string file = std::string(name) + ".AT2";
    fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / file);
    args.push_back(file);
  }
  const Outcome made = MakeDeck(s, args);
  ASSERT_EQ(made.status, 0) << made.err;
  WriteBytes(s.work() / "run.inp", made.out);
  const Outcome run = s.Run({"run.inp", "run.lst"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Contains(run.out, "SPECTRA OF 9 RECORDS")) << run.out;  // no data file on the console (CON)
  for (const char* name : NAMES) {
    // The suffix is _2 even though no other record has the plain stem, and the record's own
    // spelling and case are kept before it.
    EXPECT_TRUE(Contains(made.out, ".01" + std::string(name) + "_2\n")) << name << "\n" << made.out;
    EXPECT_TRUE(fs::exists(s.work() / (std::string(name) + "_2.050"))) << name;
  }
}

// --skip-unreadable leaves out what is not a record, one line each, and makes the deck of the rest;
// with no record left the status is 2.
TEST(MakeDeck, SkipUnreadable) {
  Scratch s;
  fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "nga_west2.AT2");
  fs::copy(FIXTURES / "bad/README", s.work() / "README");
  fs::copy(FIXTURES / "bad/columns_three_lines.csv", s.work() / "three.csv");
  fs::copy(FIXTURES / "bad/nga_short.AT2", s.work() / "short.AT2");
  // The explicit length below leaves out the terminating zero that the array carries, so the file
  // holds just the bytes written here.
  const char PDF[] = "%PDF-1.4\n\x01\x02\xff\xfe binary\n";
  WriteBytes(s.work() / "paper.pdf", std::string(PDF, sizeof PDF - 1));
  fs::create_directory(s.work() / "folder");
  const std::string SKIPPED =
      "README: skipped: no line of numbers\n"
      "three.csv: skipped: 2 points: a record needs at least 10\n"
      "short.AT2: skipped: line 7: the file ends after 11 of the 12 values (NPTS)\n"
      "paper.pdf: skipped: no line of numbers\n"
      "folder: skipped: cannot read: is a directory\n"
      "absent.AT2: skipped: cannot open: No such file or directory\n";
  // In the order of the lines in SKIPPED, because the messages are compared as one text and come
  // in the order of the arguments.
  const std::vector<std::string> others = {"README", "three.csv", "short.AT2", "paper.pdf", "folder", "absent.AT2"};
  std::vector<std::string> args = {"--skip-unreadable", "--units", "g", "--periods", "0.5"};
  args.insert(args.end(), others.begin(), others.end());
  const Outcome none = MakeDeck(s, args);
  EXPECT_EQ(none.status, 2);
  // After the six skipped lines comes one closing error, and the status is 2 although some of the
  // files could not even be opened.
  EXPECT_EQ(none.err, SKIPPED + "korvab-deck: none of the 6 files is a record\n");
  EXPECT_EQ(none.out, "");
  args.push_back("nga_west2.AT2");
  const Outcome some = MakeDeck(s, args);
  EXPECT_EQ(some.status, 0) << some.err;
  // The skipped lines must still come first and unchanged; the summary of the good record, named
  // last on the command line, follows them.
  EXPECT_TRUE(StartsWith(some.err, SKIPPED + "nga_west2.AT2: PEER AT2")) << some.err;
  EXPECT_TRUE(Contains(some.out, "SPECTRA OF 1 RECORDS")) << some.out;
  // Without the option the first file that is not a record refuses the deck.
  args.erase(args.begin());
  // The option just removed was the first argument, which is why it is put at the front of the
  // list above. README is now the first record, so the error names it.
  const Outcome refused = MakeDeck(s, args);
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(StartsWith(refused.err, "korvab-deck: README: no line of numbers\n")) << refused.err;
  EXPECT_EQ(refused.out, "");
}

// One line of warning for a peak that suggests other units, and for periods that look like
// frequencies; the deck is written all the same.
TEST(MakeDeck, WarningsOfUnitsAndFrequencies) {
  const std::string UNITS = "are the values in cm/s\u00b2 or m/s\u00b2?";
  std::string cms, tiny;
  // Twelve points, above the minimum of 10 for a record. The peak of cms is 111.5, at k = 11; that
  // of tiny is 0.000009, at k = 8, where 1 + k % 9 reaches 9.
  for (int k = 0; k < 12; ++k) {
    cms += (k % 2 ? "-" : "") + std::to_string(100 + k) + ".5\n";  // cm/s2 read as g
    tiny += (k % 2 ? "-" : "") + std::string("0.00000") + std::to_string(1 + k % 9) + "\n";
  }
  // The rows come in contrasts. The cms values read as cm/s2 peak near 0.11 g and give no warning.
  // A period of 2 s is longer than the 0.11 s record (12 points, 11 steps of 0.01 s) but not than
  // 20 s, so it passes. The list from 50 down to 2 also has a period over both bounds, yet one
  // warning is expected, not two.
  const struct {
    std::vector<std::string> args;
    std::string warning;  // "": none
  } CASES[] = {
      {{"--dt", "0.01", "--units", "g", "cms.txt"}, "korvab-deck: warning: cms.txt: a peak of 111.5 g: " + UNITS},
      {{"--dt", "0.01", "--units", "g", "tiny.txt"}, "korvab-deck: warning: tiny.txt: a peak of 9e-06 g: " + UNITS},
      {{"--dt", "0.01", "--units", "cm/s2", "cms.txt"}, ""},
      {{"nga_west2.AT2"}, ""},
      {{"--periods", "0.1,0.5,2", "nga_west2.AT2"}, ""},
      {{"--periods", "50,20,10,5,2", "nga_west2.AT2"},
       "korvab-deck: warning: --periods: every period is longer than 1 s and the list decreases: are they "
       "frequencies in Hz?"},
      {{"--periods", "0.1,1,25", "nga_west2.AT2"},
       "korvab-deck: warning: --periods: the period 25 s is longer than 20 s and than the 0.11 s of "
       "nga_west2.AT2: are they frequencies in Hz?"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    fs::copy(FIXTURES / "data/nga_west2.AT2", s.work() / "nga_west2.AT2");
    WriteBytes(s.work() / "cms.txt", cms);
    WriteBytes(s.work() / "tiny.txt", tiny);
    const Outcome o = MakeDeck(s, c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out, "");
    int warnings = 0;
    // Counts the word wherever it occurs, so a second warning of another kind is noticed as well
    // as a missing one.
    for (std::size_t at = o.err.find("warning"); at != std::string::npos; at = o.err.find("warning", at + 1)) ++warnings;
    EXPECT_EQ(warnings, c.warning.empty() ? 0 : 1) << o.err;
    if (!c.warning.empty()) {
      // The newline in front means that the warning has a line to itself and is not the first
      // thing on standard error.
      EXPECT_TRUE(Contains(o.err, "\n" + c.warning + "\n")) << o.err;
    }
  }
}

// Under an address-space limit of 64 MB, a device without line ends and a file of one 100 MB line are
// refused with the line and the reason, not by running out of memory.
TEST(MakeDeck, HugeLinesUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a 64 MB address-space limit; the normal build runs it";
#endif
  Scratch s;
  {
    // The inner block closes the stream, and so flushes it, before the child process reads the
    // file.
    std::ofstream out(s.work() / "huge.txt", std::ios::binary);
    // One block is 1048576 characters, so the first alone reaches the longest line accepted; a
    // hundred of them without a newline make one line of 104857600.
    const std::string block(1 << 20, '7');
    for (int k = 0; k < 100; ++k) out << block;
  }
  for (const std::string record : {"/dev/zero", "huge.txt"}) {
    // Both strings are made before the fork, so the child has no need to build them. The error
    // file lies under the scratch root, apart from the records.
    const std::string err = (s.root() / "limited.err").string(), work = s.work().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child goes on to execl or ends through _exit, which skips the exit handlers and buffered
    // output inherited from the parent. Its statuses 126 and 127 stand for a failed set-up and
    // differ from the 2 expected of korvab-deck.
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDWR);
      if (fd < 0 || null < 0 || chdir(work.c_str()) != 0) _exit(127);
      dup2(null, 0);
      dup2(null, 1);
      dup2(fd, 2);
      // 67108864 bytes, as both the soft and the hard limit, so the program cannot raise it again
      // without privilege. It is set last because it binds this process at once and then stays in
      // force across execl.
      const rlimit as{64u << 20, 64u << 20};
      if (setrlimit(RLIMIT_AS, &as) != 0) _exit(126);
      execl(MAKE_DECK.c_str(), MAKE_DECK.c_str(), "--dt", "0.01", "--units", "g", record.c_str(), nullptr);
      // Reached when execl has failed, since a successful one does not return.
      _exit(126);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Tells an ordinary exit from death by a signal, such as the abort that follows an uncaught
    // failure to allocate memory.
    EXPECT_TRUE(WIFEXITED(status)) << record;
    EXPECT_EQ(WEXITSTATUS(status), 2) << record;
    EXPECT_EQ(ReadBytes(err), "korvab-deck: " + record + ":1: line longer than 1048576 characters\n");
  }
  fs::remove(s.work() / "huge.txt");
}

}  // namespace
