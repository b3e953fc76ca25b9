// korvab-deck's command line parsed into its settings, without running the command.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"

namespace {

// The pointers in argv borrow their characters from args, so args has to outlive the call.
DeckCommandLine Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"korvab-deck"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // The count takes in the program name but not the closing null: for one argument it is 2 while
  // argv holds 3 entries.
  return ParseDeckCommandLine(static_cast<int>(args.size() + 1), argv.data());
}

using Stop = DeckCommandLine::Stop;

TEST(DeckCommandLine, SettingsOfGoodCommandLines) {
  {
    // A lone record file shows the defaults. The step's default of 0.0 cannot be mistaken for a
    // given one, since --dt refuses 0.
    const DeckCommandLine line = Parse({"a.AT2"});
    ASSERT_EQ(line.stop, Stop::None) << line.message;
    EXPECT_EQ(line.request.damping, std::vector<std::string>{"0.05"});
    EXPECT_TRUE(line.request.periods.empty());
    EXPECT_FALSE(line.request.dataFiles || line.request.truncate || line.skipUnreadable);
    EXPECT_EQ(line.request.title, "");
    EXPECT_EQ(line.request.runDir, ".");
    EXPECT_EQ(line.read.dt, 0.0);
    EXPECT_EQ(line.read.units, Units::Unknown);
    EXPECT_EQ(line.output, "");
  }
  // Dashes do not stop an argument from being a value: --title takes "--x" and -o takes "-". The
  // second "-" and the empty argument follow no option that wants a value, so they are paths.
  // After "--" all is a path, so the closing "--help" does not stop the parse.
  const DeckCommandLine line =
      Parse({"--damping", " 0.02 , 0.05", "a.AT2", "--periods=0.1,,1", "--data-files", "--title", "--x", "--run-dir=/r",
             "--dt", "0.01", "--units=cm/s2", "--truncate", "--skip-unreadable", "-o", "-", "-", "", "--", "-b", "--help"});
  ASSERT_EQ(line.stop, Stop::None) << line.message;
  EXPECT_EQ(line.request.damping, (std::vector<std::string>{"0.02", "0.05"}));
  // Unlike the blanks around an item, an empty item is kept: "0.1,,1" gives three entries, not
  // two.
  EXPECT_EQ(line.request.periods, (std::vector<std::string>{"0.1", "", "1"}));
  EXPECT_TRUE(line.request.dataFiles && line.request.truncate && line.skipUnreadable);
  EXPECT_EQ(line.request.title, "--x");
  EXPECT_EQ(line.request.runDir, "/r");
  EXPECT_EQ(line.read.dt, 0.01);
  EXPECT_EQ(line.read.units, Units::CmPerS2);
  EXPECT_EQ(line.output, "-");
  EXPECT_EQ(line.paths, (std::vector<std::string>{"a.AT2", "-", "", "-b", "--help"}));
  // The last of a repeated option counts.
  const DeckCommandLine again = Parse({"--units", "g", "--units=m/s2", "--dt=1", "--dt", "2", "-o", "a", "-o", "b", "r"});
  // A value after = and one in the next argument override each other in either order: units ends
  // on the first form, dt on the second.
  EXPECT_EQ(again.read.units, Units::MPerS2);
  EXPECT_EQ(again.read.dt, 2.0);
  EXPECT_EQ(again.output, "b");
}

// Arguments are judged one by one from the left, values included, so "--dt 0 --bad" reports the
// step and "--help --bad" gives help. That no record file was named is found after the last
// argument, so --help alone is no error.
TEST(DeckCommandLine, StopsAtTheFirstBadArgumentOrAtHelp) {
  const struct {
    std::vector<std::string> args;
    Stop stop;
    // A long option is reported without its joined value, --x=1 as --x, but a short one whole, as
    // -o=a.
    std::string message;
  } CASES[] = {
      {{"--help", "--bad"}, Stop::Help, ""},
      {{"--help"}, Stop::Help, ""},
      {{}, Stop::BadUsage, "no record file"},
      {{"--", "--truncate"}, Stop::None, ""},
      {{"--truncate", "--"}, Stop::BadUsage, "no record file"},
      {{"--bad", "--help"}, Stop::BadUsage, "unknown option --bad"},
      {{"-x", "a"}, Stop::BadUsage, "unknown option -x"},
      {{"--x=1", "a"}, Stop::BadUsage, "unknown option --x"},
      {{"-oa", "a"}, Stop::BadUsage, "unknown option -oa"},
      {{"-o=a", "a"}, Stop::BadUsage, "unknown option -o=a"},
      {{"--truncate=1", "a"}, Stop::BadUsage, "unknown option --truncate"},
      {{"a", "--title"}, Stop::BadUsage, "--title needs a value"},
      {{"a", "-o"}, Stop::BadUsage, "-o needs a value"},
      {{"--dt", "0", "--bad"}, Stop::BadUsage, "--dt wants a step in seconds greater than zero, not 0"},
      {{"--dt=", "a"}, Stop::BadUsage, "--dt wants a step in seconds greater than zero, not "},
      {{"--dt", "1s", "a"}, Stop::BadUsage, "--dt wants a step in seconds greater than zero, not 1s"},
      {{"--dt", "nan", "a"}, Stop::BadUsage, "--dt wants a step in seconds greater than zero, not nan"},
      {{"--units", "G", "a"}, Stop::BadUsage, "--units wants g, cm/s2 or m/s2, not G"},
  };
  for (const auto& c : CASES) {
    const DeckCommandLine line = Parse(c.args);
    // The case without arguments has no first one to name it by.
    const std::string trace = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.stop, c.stop) << trace;
    EXPECT_EQ(line.message, c.message) << trace;
  }
}

// The usage line and the help's options come from the one table: every option in the help, every one
// but --help in the usage line.
TEST(DeckCommandLine, UsageLineAndHelpFromTheTable) {
  EXPECT_EQ(DeckUsageLine(),
            "usage: korvab-deck [--damping LIST] [--periods LIST] [--data-files] [--title TEXT] [--run-dir DIR]\n"
            "                   [--dt SECONDS] [--units g|cm/s2|m/s2] [--truncate] [--skip-unreadable] [-o FILE]\n"
            "                   RECORD...");
  // The newline in front lets the first row, too, be found by the line start searched for below.
  const std::string help = "\n" + OptionHelp(DeckOptions(), 19);
  for (const OptionRow& row : DeckOptions()) {
    const std::string label = row.value.empty() ? row.name : row.name + " " + row.value;
    // Both sides are truth values: the bracketed label must be present for each row but --help,
    // and absent for that one.
    EXPECT_EQ(DeckUsageLine().find("[" + label + "]") != std::string::npos, row.name != "--help") << label;
    EXPECT_NE(help.find("\n  " + label), std::string::npos) << label;
  }
  // Two blanks and the 17 characters of --skip-unreadable fill the 19 columns of the label, so its
  // text moves to a line of its own.
  EXPECT_NE(help.find("\n  --skip-unreadable\n                   leave out"), std::string::npos) << help;
}

}  // namespace
