// Runs of the built program against files that fail it: a report or a spectral data file that cannot
// be written, decks and data files that cannot be read or hold what no card holds. Every run ends
// with one message naming the file and the cause, the documented status, and what was written
// before the failure kept.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

TEST(ReportFaults, ReportThatCannotBeOpened) {
  const struct {
    const char* report;
    const char* setup;  // "dir": the report is a directory; "readonly": it lies in a read-only folder
    const char* cause;
  } CASES[] = {
      {"out", "dir", "Is a directory"},
      {"missing/report.lst", "", "no such file"},
      {"ro/report.lst", "readonly", "Permission denied"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    const std::string setup = c.setup;
    if (setup == "readonly") {
      if (!PermissionsHold()) continue;
      fs::create_directory(s.work() / "ro");
      fs::permissions(s.work() / "ro", READ_ONLY_FOLDER);
    }
    if (setup == "dir") fs::create_directory(s.work() / c.report);
    WriteBytes(s.work() / "deck.inp", SMALL_DECK);
    const std::vector<std::string> before = s.Files();
    Outcome o = s.Run({"deck.inp", c.report}, Limits{RLIM_INFINITY, setup == "readonly"});
    EXPECT_EQ(o.status, 1) << c.report;
    EXPECT_EQ(o.err, std::string("korvab: ") + c.report + ": cannot open the report: " + c.cause + "\n");
    EXPECT_EQ(o.out, "") << c.report;
    EXPECT_EQ(s.Files(), before) << c.report;
    EXPECT_EQ(ReadBytes(s.work() / "deck.inp"), SMALL_DECK) << c.report;
  }
}

TEST(ReportFaults, FullDevice) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The small report fails when it is written out at the end of the run, the large one in the middle
  // of it, when its buffer is full.
  for (const std::string& deck : {SMALL_DECK, LargeDeck()}) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", deck);
    Outcome o = s.Run({"deck.inp", "/dev/full"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "korvab: /dev/full: WRITE: No space left on device\n");
    EXPECT_EQ(ReadBytes(s.work() / "deck.inp"), deck);
  }
}

TEST(ReportFaults, WriteFailureKeepsWhatWasWritten) {
  // A file size limit stops the report in the middle of the run: what was written stays, byte for byte.
  const std::string deck = LargeDeck();
  const std::string full = FullReport(deck);
  constexpr rlim_t LIMIT = 20000;
  ASSERT_GT(full.size(), 65536u) << "the report must outgrow the record layer's buffer";
  Scratch s;
  WriteBytes(s.work() / "deck.inp", deck);
  Outcome o = s.Run({"deck.inp", "report.lst"}, Limits{LIMIT, false, true});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "korvab: report.lst: WRITE: File too large\n");
  EXPECT_EQ(ReadBytes(s.work() / "report.lst"), full.substr(0, LIMIT));
}

TEST(DataFileFaults, SpectralDataFileThatCannotBeCreated) {
  const std::string full = FullReport(SMALL_DECK);
  const std::string confirmation = "0THE ABOVE VALUES HAVE BEEN WRITTEN";
  const auto first = full.find(confirmation);
  ASSERT_NE(first, std::string::npos);
  const struct {
    const char* setup;
    const char* cause;
  } CASES[] = {{"dir", "Is a directory"}, {"readonly", "Permission denied"}};
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", SMALL_DECK);
    const std::string setup = c.setup;
    if (setup == "dir") fs::create_directory(s.work() / "QUAKE.020");
    if (setup == "readonly") {
      if (!PermissionsHold()) continue;
      // The report exists, writable, in a folder where nothing can be created.
      WriteBytes(s.work() / "report.lst", "old report\n");
      fs::permissions(s.work() / "report.lst", fs::perms::all);
      fs::permissions(s.work(), READ_ONLY_FOLDER);
    }
    Outcome o = s.Run({"deck.inp", "report.lst"}, Limits{RLIM_INFINITY, setup == "readonly"});
    EXPECT_EQ(o.status, 1) << c.setup;
    EXPECT_EQ(o.err, std::string("korvab: QUAKE.020: cannot create the spectral data file: ") + c.cause + "\n");
    // The report holds everything up to the maxima of the first damping ratio, the confirmation not.
    EXPECT_EQ(ReadBytes(s.work() / "report.lst"), full.substr(0, first)) << c.setup;
  }
}

TEST(DataFileFaults, StemWithANulNeverNamesAnotherFile) {
  // Cut at the NUL, the name would be FREQ.DAT: the file the run read its periods from.
  std::string deck =
      "FAULTS                                                       S   W 0           1\n"
      "1 0.05\n"
      "PULSE                                                                           \n"
      "   24    0      0.01FREQ.DAT";
  deck += '\0';
  deck += "           \n\n" + VALUES;
  Scratch s;
  WriteBytes(s.work() / "deck.inp", deck);
  fs::copy(FREQ_DAT, s.work() / "FREQ.DAT");
  Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "korvab: FREQ.DAT\\0.050: cannot create the spectral data file: the stem on the data card holds a NUL "
            "character\n");
  EXPECT_EQ(ReadBytes(s.work() / "FREQ.DAT"), ReadBytes(FREQ_DAT));
  EXPECT_EQ(s.Files(), (std::vector<std::string>{"FREQ.DAT", "deck.inp", "report.lst"}));
}

TEST(DataFileFaults, DataFileNameWithANulIsNotCutShort) {
  // Cut at the NUL, the name would be that of another file, which the run would read instead.
  std::string name = "motion";
  name += '\0';
  name += ".dat";
  Scratch s;
  WriteBytes(s.work() / "deck.inp", DataFileDeck(name));
  WriteBytes(s.work() / "motion", VALUES);
  Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "korvab: deck.inp:6: cannot open the data file 'motion\\0.dat': the name holds a NUL character\n");
}

TEST(DeckFaults, DeckThatIsADirectory) {
  Scratch s;
  fs::create_directory(s.work() / "deck");
  Outcome o = s.Run({"deck", "report.lst"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "korvab: deck: cannot open the input deck: is a directory\n");
  EXPECT_EQ(s.Files(), std::vector<std::string>{"deck"});
}

// The note of a run whose option card asks for no motion.
const std::string NO_MOTION_NOTE =
    "korvab: deck.inp: NEQ = 0 on the option card: the run reads no motion (NEQ, the number of motions, is the "
    "I5 field in columns 76-80)\n";

TEST(DeckFaults, NulBytes) {
  const std::string NUL(1, '\0');
  std::string title = "FAULTS" + NUL + "TITLE";
  title.resize(61, ' ');
  const struct {
    std::string deck;
    int status;
    std::string err;
    std::string inReport;  // a text the report must hold
  } CASES[] = {
      // In a text field a NUL is a character like any other, and the report shows it.
      {title + "U     0           0\n0\n0\n", 0, NO_MOTION_NOTE, "RUN-- FAULTS" + NUL + "TITLE"},
      {"FAULTS                                                       U     " + NUL + "           1\n", 2,
       "korvab: input error: deck.inp:1:67: NHEAD: bad character (byte 0) in I2 field\n",
       "ERROR IN INPUT DATA"},
      {"FAULTS                                                       U     0           1\n0\n0\n"
       "PULSE                                                                           \n"
       "    3           0.01\n\n 0.100000 0.2" + NUL + "0000 0.1\n",
       1, "korvab: deck.inp:7:10: READ: bad character (byte 0) in F9.6 field\n", "EARTHQUAKE NAME- PULSE"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", c.deck);
    Outcome o = s.Run({"deck.inp", "report.lst"});
    EXPECT_EQ(o.status, c.status) << c.err;
    EXPECT_EQ(o.err, c.err);
    const std::string report = ReadBytes(s.work() / "report.lst");
    EXPECT_NE(report.find(c.inReport), std::string::npos) << c.err;
    EXPECT_TRUE(EndsWithCrLf(report)) << c.err;
  }
}

TEST(DeckFaults, LineOfAMegabyte) {
  constexpr std::size_t LONGEST = 1 << 20;  // the longest line the program reads
  const std::string card = "FAULTS                                                       U     0           0";
  const std::string rest = "\n0\n0\n";
  {
    // Columns beyond the card are passed over, however many.
    Scratch s;
    WriteBytes(s.work() / "deck.inp", card + std::string(LONGEST - card.size(), 'x') + rest);
    Outcome o = s.Run({"deck.inp", "report.lst"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, NO_MOTION_NOTE);
    EXPECT_NE(ReadBytes(s.work() / "report.lst").find("RUN-- FAULTS"), std::string::npos);
  }
  {
    // One more character: the option card is an input error, and the echo shows its first 80 columns.
    Scratch s;
    WriteBytes(s.work() / "deck.inp", card + std::string(LONGEST + 1 - card.size(), 'x') + rest);
    Outcome o = s.Run({"deck.inp", "report.lst"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "korvab: input error: deck.inp:1: option card: line longer than 1048576 characters\n");
    const std::string report = ReadBytes(s.work() / "report.lst");
    EXPECT_NE(report.find("         " + card.substr(0, 79)), std::string::npos);
    EXPECT_NE(report.find("WOULD YOU LIKE TO TRY AGAIN?"), std::string::npos);
  }
}

TEST(DataFileFaults, DataFileThatCannotBeRead) {
  const struct {
    std::string name;  // on the data-file card
    int nhead;
    const char* setup;  // "dir", "unreadable" (mode 000), "" (the name is enough)
    int status;
    std::string err;
  } CASES[] = {
      {"motion", 0, "dir", 1, "korvab: deck.inp:6: cannot open the data file 'motion': is a directory\n"},
      {"motion", 0, "unreadable", 1, "korvab: deck.inp:6: cannot open the data file 'motion': Permission denied\n"},
      // Reading fails after the file is open (the header cards: ReadErrorsBeforeTheFirstLine).
      {"/proc/self/mem", 0, "", 1, "korvab: /proc/self/mem: READ: Input/output error\n"},
      // No line end ever comes: the read stops at the longest line instead of reading forever.
      {"/dev/zero", 0, "", 1, "korvab: /dev/zero:1: READ: line longer than 1048576 characters\n"},
      {"/dev/zero", 1, "", 2, "korvab: input error: /dev/zero:1: header card 1: line longer than 1048576 characters\n"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    const std::string setup = c.setup;
    if (setup == "unreadable") {
      if (!PermissionsHold()) continue;
      WriteBytes(s.work() / c.name, VALUES);
      fs::permissions(s.work() / c.name, fs::perms::none);
    }
    if (setup == "dir") fs::create_directory(s.work() / c.name);
    WriteBytes(s.work() / "deck.inp", DataFileDeck(c.name, c.nhead));
    Outcome o = s.Run({"deck.inp", "report.lst"}, Limits{RLIM_INFINITY, setup == "unreadable"});
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.err, c.err);
    const std::string report = ReadBytes(s.work() / "report.lst");
    EXPECT_NE(report.find("EARTHQUAKE NAME- FROM A FILE"), std::string::npos) << c.name;
    EXPECT_TRUE(EndsWithCrLf(report)) << c.name;
  }
}

TEST(DeckFaults, FreqDatThatCannotBeRead) {
  // After the option listing, a fatal end naming it.
  Scratch s;
  fs::create_symlink("/proc/self/mem", s.work() / "FREQ.DAT");
  WriteBytes(s.work() / "deck.inp",
             "FAULTS                                                       S     0           0\n"
             "0\n");
  Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "korvab: FREQ.DAT: READ: Input/output error\n");
  EXPECT_NE(ReadBytes(s.work() / "report.lst").find("LISTING OF OPTIONS"), std::string::npos);
}

TEST(DeckFaults, ReadErrorsBeforeTheFirstLine) {
  // A guarded read that fails before any line of its file was read names the file without a line.
  const struct {
    std::string deckName;  // the deck; "deck.inp" holds a motion whose data file fails
    int status;
    std::string err;
  } CASES[] = {
      // The input-error report's own read of the deck fails too: a fatal end.
      {"/proc/self/mem", 1,
       "korvab: input error: /proc/self/mem: option card: Input/output error\n"
       "korvab: /proc/self/mem: READ: Input/output error\n"},
      {"deck.inp", 2, "korvab: input error: /proc/self/mem: header card 1: Input/output error\n"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", DataFileDeck("/proc/self/mem", 1));
    Outcome o = s.Run({c.deckName, "report.lst"});
    EXPECT_EQ(o.status, c.status) << c.deckName;
    EXPECT_EQ(o.err, c.err);
    EXPECT_NE(ReadBytes(s.work() / "report.lst").find("ERROR IN INPUT DATA"), std::string::npos) << c.deckName;
  }
}

TEST(FoundByFuzzing, FastKernelKeepsTiesOfSubnormalAccelerations) {
  // Accelerations of about 1e-39 cm/sec**2 are subnormal floats, spaced 2^-149 apart, and the later of
  // two equal maxima must win there too: TA is the time of the second step, not of the first.
  std::string deck =
      "TINY                                                         U     0           1\n"
      "1 0.88\n"
      "1 25464.9\n"
      "TINY MOTION                                                                     \n"
      "  147    0 0.0056753\n"
      "\n"
      "  1.0E-42\n" +
      std::string(18, '\n');  // the other 146 values: empty fields, zeros
  std::string reports[2];
  for (int exact = 0; exact < 2; ++exact) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", deck);
    Outcome o = s.Run({"deck.inp", "report.lst"}, Limits{RLIM_INFINITY, false, true, exact == 1});
    EXPECT_EQ(o.status, 0) << o.err;
    reports[exact] = ReadBytes(s.work() / "report.lst");
  }
  EXPECT_NE(reports[1].find("TD =   .8286   TV =   .0057   TA =   .0114"), std::string::npos);
  EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
