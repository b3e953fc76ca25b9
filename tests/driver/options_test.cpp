// korvab's command line parsed into its settings, without running the program.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"

namespace {

// Runs ParseCommandLine inside the test process on tables of argument lists and compares the
// returned CommandLine with the expected fields, then checks the usage line and help against the
// rows of KorvabOptions(). Parse builds the argument vector a main function would get: a program
// name first, pointers into the caller's strings, then a closing null. The environment setting
// comes in as a plain argument, so no test here changes the process environment.
CommandLine Parse(const std::vector<std::string>& args, const char* variable = nullptr) {
  std::vector<const char*> argv{"korvab"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // The count takes in the program name but not the closing null: {"d", "r"} gives 3, with four
  // pointers in the vector.
  return ParseCommandLine(static_cast<int>(args.size() + 1), argv.data(), variable);
}

using Stop = CommandLine::Stop;

TEST(CommandLine, SettingsOfGoodCommandLines) {
  const struct {
    std::vector<std::string> args;
    // Null stands for an unset variable. An empty one also leaves 0 threads, but blanks alone are
    // bad usage, as the next test's table shows.
    const char* variable;  // KORVAB_THREADS
    // 0 means that no count was given; it cannot be mistaken for a request, since "--threads 0" is
    // refused.
    int threads;
    // Kept exactly as given, blanks included (" t.csv "), unlike a thread count, whose outer
    // blanks are dropped.
    std::string csv;
    // At most two names are kept, and an empty argument still takes a place. Only the first "--"
    // is a separator: "d -- -- --help" gives "d" and "--".
    std::vector<std::string> names;
  } CASES[] = {
      {{}, nullptr, 0, "", {}},
      {{"d", "r"}, nullptr, 0, "", {"d", "r"}},
      {{"-x", "-"}, nullptr, 0, "", {"-x", "-"}},
      {{"d", "r", "third", "fourth"}, nullptr, 0, "", {"d", "r"}},
      {{"d", "--threads", "3", "r"}, nullptr, 3, "", {"d", "r"}},
      {{"--threads=2", "--threads", "5", "d"}, nullptr, 5, "", {"d"}},
      {{"--threads", " 4"}, nullptr, 4, "", {}},
      {{"--threads=4 "}, nullptr, 4, "", {}},
      {{"--threads", "\t4 \t"}, nullptr, 4, "", {}},
      {{}, " 4 ", 4, "", {}},
      {{}, "", 0, "", {}},
      {{"--threads", "7"}, "junk", 7, "", {}},  // the command line wins and the variable is not read
      {{"--csv", "--x", "d"}, nullptr, 0, "--x", {"d"}},
      {{"--csv", "--threads", "d"}, nullptr, 0, "--threads", {"d"}},
      {{"--csv", "a.csv", "--csv=b.csv"}, nullptr, 0, "b.csv", {}},
      {{"--csv=a=b"}, nullptr, 0, "a=b", {}},
      {{"--csv", " t.csv "}, nullptr, 0, " t.csv ", {}},
      {{"--", "--csv", "--threads"}, nullptr, 0, "", {"--csv", "--threads"}},
      {{"d", "--", "--", "--help"}, nullptr, 0, "", {"d", "--"}},
      {{"", "r"}, nullptr, 0, "", {"", "r"}},
  };
  for (const auto& c : CASES) {
    const CommandLine line = Parse(c.args, c.variable);
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    // ASSERT leaves the whole test at a refused row, while the field checks below let the
    // remaining rows run.
    ASSERT_EQ(line.stop, Stop::None) << line.message;
    EXPECT_EQ(line.threads, c.threads);
    EXPECT_EQ(line.csv, c.csv);
    EXPECT_EQ(line.names, c.names);
  }
}

TEST(CommandLine, StopsAtTheFirstBadArgumentOrAtHelpAndVersion) {
  const struct {
    std::vector<std::string> args;
    const char* variable;
    Stop stop;
    // The bare text, without the "korvab: " prefix or newline seen on standard error. Arguments
    // are judged before the variable: "--bad" with "many" names '--bad'.
    std::string message;
  } CASES[] = {
      {{"--help", "--bad"}, nullptr, Stop::Help, ""},
      {{"d", "--version", "--threads", "0"}, nullptr, Stop::Version, ""},
      {{"--help"}, "junk", Stop::Help, ""},
      {{"--bad", "--help"}, nullptr, Stop::BadUsage, "unknown option '--bad'"},
      {{"--threads", "0", "--bad"}, nullptr, Stop::BadUsage, "--threads wants a whole number from 1 to 1024, not '0'"},
      {{"--threads", "5000", "--threads", "1"}, nullptr, Stop::BadUsage,
       "--threads wants a whole number from 1 to 1024, not '5000'"},
      {{"--threads="}, nullptr, Stop::BadUsage, "--threads wants a whole number from 1 to 1024, not ''"},
      {{"--threads", "4 4"}, nullptr, Stop::BadUsage, "--threads wants a whole number from 1 to 1024, not '4 4'"},
      {{"--threads", "+4"}, nullptr, Stop::None, ""},
      {{"d", "--threads"}, nullptr, Stop::BadUsage, "--threads needs a number of threads"},
      {{"--csv"}, nullptr, Stop::BadUsage, "--csv needs a file name"},
      {{"--csv="}, nullptr, Stop::BadUsage, "--csv needs a file name"},
      {{"--csv", "   "}, nullptr, Stop::BadUsage, "--csv needs a file name"},
      {{"---x"}, nullptr, Stop::BadUsage, "unknown option '---x'"},
      {{"--=x"}, nullptr, Stop::BadUsage, "unknown option '--=x'"},
      {{"--help=yes"}, nullptr, Stop::BadUsage, "unknown option '--help=yes'"},
      {{"--threadsx", "4"}, nullptr, Stop::BadUsage, "unknown option '--threadsx'"},
      {{"d"}, "many", Stop::BadUsage, "KORVAB_THREADS wants a whole number from 1 to 1024, not 'many'"},
      {{"d"}, "  ", Stop::BadUsage, "KORVAB_THREADS wants a whole number from 1 to 1024, not '  '"},
      {{"--bad"}, "many", Stop::BadUsage, "unknown option '--bad'"},
  };
  for (const auto& c : CASES) {
    const CommandLine line = Parse(c.args, c.variable);
    // The label reads args[0], so each row here needs at least one argument.
    EXPECT_EQ(line.stop, c.stop) << c.args[0];
    EXPECT_EQ(line.message, c.message) << c.args[0];
  }
}

// The usage line and the help's options come from the one table: every option in both.
TEST(CommandLine, UsageLineAndHelpFromTheTable) {
  EXPECT_EQ(KorvabUsageLine(), "usage: korvab [--threads N] [--csv FILE] [--help] [--version] [--] [DECK [REPORT]]");
  const std::string help = OptionHelp(KorvabOptions(), 16);
  for (const OptionRow& row : KorvabOptions()) {
    const std::string label = row.value.empty() ? row.name : row.name + " " + row.value;
    EXPECT_NE(KorvabUsageLine().find("[" + label + "]"), std::string::npos) << label;
    // The newline put before the help lets its first row match as a line start too; the blank
    // after the label stops a match on a longer option's beginning.
    EXPECT_NE(("\n" + help).find("\n  " + label + " "), std::string::npos) << label;
  }
  // Two blanks, the 11 characters of "--threads N" and three blanks fill the width of 16 passed
  // above; 20 characters of description make up the 36.
  EXPECT_EQ(help.substr(0, 36), "  --threads N   compute with N threa");
}

}  // namespace
