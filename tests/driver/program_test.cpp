// Runs of the built program for what the deck folders cannot show: files that must not be created,
// second names of one file, and the exact lines written to standard error.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "options.h"
#include "run_program.h"

namespace {

using namespace program_runs;

// A small deck that runs to status 0 with nothing on standard error. The two "0" cards ask for no
// damping ratios and no periods, so a run of it needs no FREQ.DAT beside it. The motion card asks
// for 2 points, and the last card holds exactly two values; changing one means changing the other.
const std::string DECK =
    "TITLE                                                        U     0           1\n"
    "0\n"
    "0\n"
    "MOTION                                                                          \n"
    "    2           0.01\n"
    "\n"
    " 0.100000 0.200000\n";

// The lines end in CR LF even here, and tests compare the whole of standard output with this text,
// so one byte more or less fails them.
const std::string PROMPT5 = "File name missing or blank - please enter file name\r\nUNIT 5? ";

TEST(Connect, MissingDeckIsNotCreated) {
  {
    Scratch s;
    Outcome o = s.Run({"absent.inp", "report.lst"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "korvab: absent.inp: cannot open the input deck: no such file\n");
    // An empty listing covers both names: the missing deck was not made by trying to open it, and
    // report.lst was not made before the deck was found to be missing.
    EXPECT_TRUE(s.Files().empty());
  }
  {
    // Named at the console: the report is never asked for.
    Scratch s;
    Outcome o = s.Run({}, "absent.inp\n");
    EXPECT_EQ(o.status, 1);
    // Equality, not a search, is what matters: a question for unit 6 would follow this text in the
    // output and fail the comparison.
    EXPECT_EQ(o.out, PROMPT5);
    EXPECT_EQ(o.err, "korvab: absent.inp: cannot open the input deck: no such file\n");
    EXPECT_TRUE(s.Files().empty());
  }
}

TEST(Options, BadThreadCountsAndUnknownOptionsAreBadUsage) {
  const std::string USAGE = KorvabUsageLine() + "\n";
  const struct {
    std::vector<std::string> args;
    std::string env;  // KORVAB_THREADS
    std::string err;
  } CASES[] = {
      {{"--threads", "0", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not '0'\n"},
      {{"--threads=1025", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not '1025'\n"},
      {{"deck.inp", "r.lst", "--threads=2x"}, "", "korvab: --threads wants a whole number from 1 to 1024, not '2x'\n"},
      {{"deck.inp", "--threads"}, "", "korvab: --threads needs a number of threads\n"},
      {{"--report", "deck.inp"}, "", "korvab: unknown option '--report'\n"},
      {{"deck.inp", "r.lst", "--csv"}, "", "korvab: --csv needs a file name\n"},
      {{"--csv=", "deck.inp", "r.lst"}, "", "korvab: --csv needs a file name\n"},
      {{"--csv", "  ", "deck.inp", "r.lst"}, "", "korvab: --csv needs a file name\n"},
      {{"--csvfile", "t.csv", "deck.inp", "r.lst"}, "", "korvab: unknown option '--csvfile'\n"},
      {{"deck.inp", "r.lst"}, "many", "korvab: KORVAB_THREADS wants a whole number from 1 to 1024, not 'many'\n"},
      // Blanks are allowed around a count, not within it nor in place of it.
      {{"--threads", "", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not ''\n"},
      {{"--threads= ", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not ' '\n"},
      {{"--threads", "4 4", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not '4 4'\n"},
      {{"--threads", "4\n", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not '4\n'\n"},
      {{"--threads", " 0 ", "deck.inp", "r.lst"}, "", "korvab: --threads wants a whole number from 1 to 1024, not ' 0 '\n"},
      {{"deck.inp", "r.lst"}, "  ", "korvab: KORVAB_THREADS wants a whole number from 1 to 1024, not '  '\n"},
      {{"deck.inp", "r.lst"}, " 2x ", "korvab: KORVAB_THREADS wants a whole number from 1 to 1024, not ' 2x '\n"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", DECK);
    Limits limits;
    limits.threads = c.env;
    const Outcome o = s.Run(c.args, limits);
    EXPECT_EQ(o.status, 2) << c.args[0];
    EXPECT_EQ(o.err, c.err + USAGE);
    EXPECT_EQ(s.Files(), std::vector<std::string>{"deck.inp"});
  }
}

// KORVAB_THREAD_STEPS takes a whole number of 0 or more; anything else is bad usage before any file
// is opened. A threshold that puts every motion on the threads changes no byte of the report.
TEST(Options, ThreadStepsFromTheEnvironment) {
  const std::string USAGE = KorvabUsageLine() + "\n";
  for (const std::string bad : {"x", "-1", "2x", "1.5", "1e3"}) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", DECK);
    Limits limits;
    limits.threadSteps = bad;
    const Outcome o = s.Run({"deck.inp", "r.lst"}, limits);
    EXPECT_EQ(o.status, 2) << bad;
    EXPECT_EQ(o.err, "korvab: KORVAB_THREAD_STEPS wants a whole number of steps, not '" + bad + "'\n" + USAGE);
    EXPECT_EQ(s.Files(), std::vector<std::string>{"deck.inp"});
  }
  std::string reports[2];
  for (int k = 0; k < 2; ++k) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", DECK);
    Limits limits;
    limits.threadSteps = k == 0 ? "0" : "";
    limits.threads = "3";
    const Outcome o = s.Run({"deck.inp", "r.lst"}, limits);
    EXPECT_EQ(o.status, 0);
    reports[k] = ReadBytes(s.work() / "r.lst");
  }
  EXPECT_FALSE(reports[0].empty());
  EXPECT_EQ(reports[0], reports[1]);
}

// The command line's grammar, seen from the files a run reads and writes: before a lone "--" an
// argument that begins with "--" is an option and every other one a name ("-x" and "-" too); an
// option's value is the next argument whatever it is; the last of a repeated option counts; the
// names beyond the deck and the report are ignored.
TEST(Options, GrammarOfTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> decks;  // files holding the deck before the run
    std::vector<std::string> after;  // every file after the run, sorted
  } CASES[] = {
      {{"-x", "r.lst"}, {"-x"}, {"-x", "r.lst"}},
      {{"-", "-r"}, {"-"}, {"-", "-r"}},
      {{"deck.inp", "r.lst", "third", "--", "fourth"}, {"deck.inp"}, {"deck.inp", "r.lst"}},
      {{"--csv", "--x", "deck.inp", "r.lst"}, {"deck.inp"}, {"--x", "deck.inp", "r.lst"}},
      {{"--csv", "-", "deck.inp", "r.lst"}, {"deck.inp"}, {"-", "deck.inp", "r.lst"}},
      {{"--csv", "--", "deck.inp", "r.lst"}, {"deck.inp"}, {"--", "deck.inp", "r.lst"}},
      {{"--csv", "a.csv", "deck.inp", "--csv=b.csv", "r.lst"}, {"deck.inp"}, {"b.csv", "deck.inp", "r.lst"}},
      {{"--threads", "2", "--threads=1", "deck.inp", "r.lst"}, {"deck.inp"}, {"deck.inp", "r.lst"}},
      {{"--", "--csv", "r.lst", "--threads"}, {"--csv"}, {"--csv", "r.lst"}},
      {{"deck.inp", "--", "-", "--csv=c.csv"}, {"deck.inp"}, {"-", "deck.inp"}},
      {{"--csv=--", "deck.inp", "r.lst"}, {"deck.inp"}, {"--", "deck.inp", "r.lst"}},
  };
  for (const auto& c : CASES) {
    Scratch s;
    for (const std::string& deck : c.decks) WriteBytes(s.work() / deck, DECK);
    const Outcome o = s.Run(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(s.Files(), c.after);
  }
  // The first bad argument is the one named; --help and --version end the parse where they stand.
  const std::string USAGE = KorvabUsageLine() + "\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string start;  // what standard output or standard error begins with
  } FIRST[] = {
      {{"--report", "--threads", "0"}, 2, "korvab: unknown option '--report'\n" + USAGE},
      {{"--threads", "0", "--report"}, 2, "korvab: --threads wants a whole number from 1 to 1024, not '0'\n" + USAGE},
      {{"--help", "--report"}, 0, USAGE},
      {{"--version", "--threads", "0"}, 0, "korvab "},
      {{"--report", "--help"}, 2, "korvab: unknown option '--report'\n" + USAGE},
      {{"---x"}, 2, "korvab: unknown option '---x'\n" + USAGE},
      {{"--csv=", "deck.inp", "r.lst"}, 2, "korvab: --csv needs a file name\n" + USAGE},
      {{"--help=x"}, 2, "korvab: unknown option '--help=x'\n" + USAGE},
      {{"--", "--help"}, 1, "korvab: --help: cannot open the input deck: no such file\n"},
  };
  for (const auto& c : FIRST) {
    Scratch s;
    const Outcome o = s.Run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args[0];
    EXPECT_TRUE(StartsWith(c.status == 0 ? o.out : o.err, c.start)) << c.args[0] << ": " << o.out << o.err;
  }
}

TEST(Options, ThreadsChangeNoByteAndNamesFollowALoneDoubleDash) {
  // The El Centro example, computed on one thread and on several, from the command line or the
  // environment (the command line wins; an empty variable is unset), with blanks around a count;
  // after "--" a name may begin with "--".
  const struct {
    std::vector<std::string> args;
    std::string env;
    bool emptyEnv = false;
  } CASES[] = {{{"--threads", "1", "elcentro.inp", "r.lst"}, ""},
               {{"elcentro.inp", "--threads=3", "r.lst"}, ""},
               {{"elcentro.inp", "r.lst"}, "2"},
               {{"--threads", "16", "elcentro.inp", "r.lst"}, "1"},
               {{"--threads", "4", "--", "--deck", "r.lst"}, ""},
               {{"--threads", " 4", "elcentro.inp", "r.lst"}, ""},
               {{"--threads=4 ", "elcentro.inp", "r.lst"}, ""},
               {{"--threads", " \t4 ", "elcentro.inp", "r.lst"}, ""},
               {{"elcentro.inp", "r.lst"}, " 4 "},
               {{"elcentro.inp", "r.lst"}, "", true}};
  std::string report, data, console;
  for (const auto& c : CASES) {
    Scratch s;
    for (const char* f : {"elcentro.inp", "elcentro.dat", "FREQ.DAT"}) {
      fs::copy(fs::path(KORVAB_SOURCE_DIR "/examples/elcentro") / f, s.work() / f);
    }
    fs::copy(s.work() / "elcentro.inp", s.work() / "--deck");
    Limits limits;
    limits.threads = c.env;
    limits.emptyThreads = c.emptyEnv;
    const Outcome o = s.Run(c.args, limits);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "") << c.args[1];
    if (report.empty()) {
      report = ReadBytes(s.work() / "r.lst");
      data = ReadBytes(s.work() / "ELCNS.050");
      console = o.out;
      ASSERT_FALSE(report.empty());
      continue;
    }
    EXPECT_EQ(ReadBytes(s.work() / "r.lst"), report) << c.args[1];
    EXPECT_EQ(ReadBytes(s.work() / "ELCNS.050"), data) << c.args[1];
    EXPECT_EQ(o.out, console) << c.args[1];
  }
}

// A deck of several motions large enough for the workers (El Centro's values in the deck, four times,
// each with a stem of its own; the third scaled): the next motion read and begun while one is
// computed and written gives every byte of the report, the data files, the CSV table and the console
// that one thread gives, on two threads and on all, with the model's choice and with every motion on
// the workers.
TEST(Threads, MotionsReadAheadChangeNoByte) {
  const std::string dir = KORVAB_SOURCE_DIR "/examples/elcentro/";
  std::string deck = "EL CENTRO FOUR TIMES, VALUES IN THE DECK                         W 6           4\n"
                     "5 0.0 0.02 0.05 0.10 0.20\n";
  // The data file's six header cards and 195 lines of values, without what follows them.
  const std::string file = ReadBytes(dir + "elcentro.dat");
  std::size_t end = 0;
  for (int line = 0; line < 6 + 195; ++line) end = file.find('\n', end) + 1;
  const std::string values = file.substr(0, end);
  for (int k = 1; k <= 4; ++k) {
    deck += "IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)                   (8F10.5)       " +
            std::string(k == 3 ? "2.0" : "   ") + "\n";
    deck += " 1560    0      0.02ELCN" + std::to_string(k) + "\n\n" + values;
  }
  const struct {
    std::vector<std::string> args;
    std::string steps;  // KORVAB_THREAD_STEPS
  } CASES[] = {
      {{"--threads", "1"}, ""},
      {{"--threads", "2"}, ""},
      {{}, ""},
      {{"--threads", "2"}, "0"},
      {{}, "0"},
  };
  std::vector<std::string> first;
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", deck);
    fs::copy(dir + "FREQ.DAT", s.work() / "FREQ.DAT");
    std::vector<std::string> args = c.args;
    for (const char* a : {"--csv", "t.csv", "deck.inp", "r.lst"}) args.push_back(a);
    Limits limits;
    limits.threadSteps = c.steps;
    const Outcome o = s.Run(args, limits);
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> outputs{o.out, o.err};
    for (const char* f : {"r.lst", "t.csv", "ELCN1.050", "ELCN2.000", "ELCN3.200", "ELCN4.100"}) {
      outputs.push_back(ReadBytes(s.work() / f));
    }
    if (first.empty()) {
      first = outputs;
      for (std::size_t i = 2; i < first.size(); ++i) ASSERT_FALSE(first[i].empty()) << i;
      continue;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(outputs[i], first[i]) << i << " " << c.steps;
  }
}

// --help begins with the line bad usage prints, then a command that runs the shipped example on a copy
// of it in the current directory; the command works as printed.
TEST(Options, HelpBeginsWithTheUsageLineAndAnExampleThatRuns) {
  Scratch s;
  const Outcome bad = s.Run({"--bad"});
  ASSERT_EQ(bad.status, 2);
  const std::string usage = bad.err.substr(bad.err.find('\n') + 1);
  const Outcome help = s.Run({"--help"});
  ASSERT_EQ(help.status, 0);
  ASSERT_TRUE(StartsWith(help.out, usage)) << help.out;
  const std::string second = help.out.substr(usage.size(), help.out.find('\n', usage.size()) - usage.size());
  const std::string PREFIX = "example: ";
  ASSERT_TRUE(StartsWith(second, PREFIX)) << second;
  const std::string command = second.substr(PREFIX.size());

  Scratch example;
  Limits limits;
  limits.program = "/bin/sh";
  const Outcome o = example.Run({"-c", command}, limits);
  ASSERT_EQ(o.status, 0) << command << "\n" << o.err;
  EXPECT_EQ(o.err, "");
  Scratch direct;
  direct.CopyElCentro();
  ASSERT_EQ(direct.Run({"elcentro.inp", "elcentro.lst"}).status, 0);
  EXPECT_EQ(ReadBytes(example.work() / "elcentro/elcentro.lst"), ReadBytes(direct.work() / "elcentro.lst")) << command;
  EXPECT_EQ(ReadBytes(example.work() / "elcentro/ELCNS.050"), ReadBytes(direct.work() / "ELCNS.050")) << command;
}

TEST(Connect, ArgumentsAreUsedWholeAndTrimmed) {
  // With ".inp" the deck name has 84 characters, and with ".lst" the report name has exactly 79.
  // The first row names the report as those 79 characters plus ".new", so a name cut to 79 would
  // land on the earlier report. In the last row 79 blanks stand before the name, so cutting before
  // trimming would leave only blanks.
  const std::string deck80 = std::string(80, 'd') + ".inp";
  const std::string report79 = std::string(75, 'r') + ".lst";
  const struct {
    std::string deckFile;
    std::vector<std::string> args;
    std::string reportFile;  // the report the run writes; none: the run ends with status 1
  } CASES[] = {
      {deck80, {deck80, report79 + ".new"}, report79 + ".new"},  // never cut to 79 characters
      {"deck.inp", {"  deck.inp\t ", " r.lst "}, ""},            // a tab is not a blank
      {"deck.inp", {"  deck.inp  ", " r.lst "}, "r.lst"},
      {"deck.inp", {std::string(79, ' ') + "deck.inp", "r.lst"}, "r.lst"},  // blanks before, however many
  };
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / c.deckFile, DECK);
    // This file must survive each run; in the first row it is what a shortened report name would
    // overwrite.
    WriteBytes(s.work() / report79, "an earlier report\n");
    Outcome o = s.Run(c.args);
    std::vector<std::string> files{c.deckFile, report79};
    if (c.reportFile.empty()) {
      EXPECT_EQ(o.status, 1) << c.args[0];
    } else {
      EXPECT_EQ(o.status, 0) << c.args[0] << ": " << o.err;
      files.push_back(c.reportFile);
    }
    // The listing is compared element by element, so the expected names are put in sorted order
    // first.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(s.Files(), files) << c.args[0];
    EXPECT_EQ(ReadBytes(s.work() / report79), "an earlier report\n") << c.args[0];
  }
}

TEST(Connect, NameBeyondThePathLimitIsRefusedBeforeAnythingIsOpened) {
  // PATH_MAX counts the closing null byte, so the longest name has one character less. The
  // expected messages spell out 4095, which holds where PATH_MAX is 4096.
  const std::string longest(PATH_MAX - 1, 'n');
  // Blanks around a name are not counted. In the second row 4095 + 2 characters give 4097, though
  // four blanks surround them. In the third row the name is typed: 5000 blanks, 4095 + 1
  // characters, then a blank and CR LF give 4096. The first row gives no report name and no input,
  // yet the error is about unit 5, so that name is refused before unit 6 is asked for.
  const struct {
    std::vector<std::string> args;
    std::string input;  // standard input, for a name asked for
    std::string err;
  } CASES[] = {
      {{longest + "x"}, "", "korvab: the name of unit 5 is 4096 characters long; the longest a file name can be here is 4095\n"},
      {{"deck.inp", "  " + longest + "yz  "}, "",
       "korvab: the name of unit 6 is 4097 characters long; the longest a file name can be here is 4095\n"},
      {{"deck.inp"}, std::string(5000, ' ') + longest + "z \r\n",
       "korvab: the name of unit 6 is 4096 characters long; the longest a file name can be here is 4095\n"},
  };
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", DECK);
    Outcome o = s.Run(c.args, c.input);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(s.Files(), std::vector<std::string>{"deck.inp"});
  }
}

TEST(Connect, ReportThatIsTheDeckIsRefused) {
  const struct {
    const char* report;
    // "sub/../deck.inp" needs the folder sub to exist, because the system looks up each part of a
    // path in turn.
    const char* how;  // the second name made before the run
  } CASES[] = {{"deck.inp", ""},        {"./deck.inp", ""},      {"sub/../deck.inp", "dir"},
               {"ABSOLUTE", ""},        {"link.lst", "symlink"}, {"hard.lst", "hardlink"}};
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", DECK);
    const std::string how = c.how;
    if (how == "dir") fs::create_directory(s.work() / "sub");
    if (how == "symlink") fs::create_symlink("deck.inp", s.work() / c.report);
    // The link's target is given as a full path because it is looked up from the test's own
    // current directory, whereas the text of a symbolic link is looked up from the folder that
    // holds the link.
    if (how == "hardlink") fs::create_hard_link(s.work() / "deck.inp", s.work() / c.report);
    // The full path of the deck is known only once the scratch folder exists, so the table holds a
    // marker that is replaced here.
    const std::string report = std::string(c.report) == "ABSOLUTE" ? (s.work() / "deck.inp").string() : c.report;
    // Taken after the second names are made, so that they belong to the expected listing.
    const std::vector<std::string> before = s.Files();
    Outcome o = s.Run({"deck.inp", report});
    EXPECT_EQ(o.status, 1) << report;
    EXPECT_EQ(o.out, "") << report;
    EXPECT_EQ(o.err,
              "korvab: " + report + ": the report would overwrite the input deck deck.inp; name another report file\n");
    // The hard link and the deck share their bytes, so truncating the report file before the check
    // would show up here.
    EXPECT_EQ(ReadBytes(s.work() / "deck.inp"), DECK) << report;
    EXPECT_EQ(s.Files(), before) << report;
  }
}

TEST(Connect, CopyOfTheDeckIsAnotherFile) {
  // Files are told apart by identity, not by content: a copy of the deck takes the report.
  Scratch s;
  WriteBytes(s.work() / "deck.inp", DECK);
  WriteBytes(s.work() / "copy.inp", DECK);
  Outcome o = s.Run({"deck.inp", "copy.inp"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadBytes(s.work() / "deck.inp"), DECK);
  // The copy began with "TITLE"; these first bytes of a report show that it was replaced.
  EXPECT_EQ(ReadBytes(s.work() / "copy.inp").substr(0, 8), "1   PROG");
}

TEST(Diagnostics, TimesRefusedInADataFileNameItsLine) {
  Scratch s;
  WriteBytes(s.work() / "deck.inp",
             "VARIABLE                                                     U     0           1\n"
             "0\n"
             "0\n"
             "PAIRS                                                                           \n"
             "    6            0.0\n"
             "pairs.dat\n");
  WriteBytes(s.work() / "pairs.dat",
             " 0.000000 0.100000 0.010000 0.200000 0.020000 0.300000 0.030000 0.100000\n"
             " 0.025000 0.300000 0.040000 0.100000\n");
  Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "korvab: pairs.dat:2: TIM(5) = 0.025 does not exceed TIM(4) = 0.03; times must increase\n");
}

TEST(Devices, ReportOnErrGoesToStandardError) {
  Scratch s;
  WriteBytes(s.work() / "deck.inp", DECK);
  Outcome o = s.Run({"deck.inp", "err"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  const std::string page = "\r\n\f\b \r   PROGRAM KORVAB";
  // Only the start of the report is compared, which is enough to show that it went to standard
  // error from its first byte.
  EXPECT_EQ(o.err.substr(0, page.size()), page);
  EXPECT_EQ(o.err.substr(o.err.size() - 2), "\r\n");
  // No file called "err" was made: the name stood for the device.
  EXPECT_EQ(s.Files(), std::vector<std::string>{"deck.inp"});
}

}  // namespace
