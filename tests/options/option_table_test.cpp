// The option tables: how arguments are read under each syntax, and the usage line and help written
// from a table.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "option_table.h"

namespace {

// An empty value name marks an option that takes no value, as in the second row. The false in the
// third keeps it out of the usage line but not out of the help.
const OptionTable TABLE = {
    {1, "--file", "-f", "NAME", "the file\nit names", true, "a name"},
    {2, "--flag", "", "", "a flag"},
    {3, "--a-rather-long-option", "", "VALUE", "too long for the label column", false},
};

// Each argument as read: "name:TEXT", "option:NAME=VALUE", "unknown:TEXT", "missing:TEXT".
std::vector<std::string> Scan(const std::vector<std::string>& args, OptionSyntax syntax) {
  std::vector<const char*> argv{"command"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  // No null closes argv here, so the scan has to find its end by the count.
  ArgumentScan scan(static_cast<int>(argv.size()), argv.data(), TABLE, syntax);
  std::vector<std::string> read;
  for (ScannedArgument a = scan.Next(); a.kind != ScannedArgument::End; a = scan.Next()) {
    switch (a.kind) {
      case ScannedArgument::Name: read.push_back("name:" + std::string(a.text)); break;
      case ScannedArgument::Option: read.push_back("option:" + a.row->name + "=" + a.value); break;
      case ScannedArgument::Unknown: read.push_back("unknown:" + std::string(a.name)); break;
      case ScannedArgument::ValueMissing: read.push_back("missing:" + std::string(a.text)); break;
      case ScannedArgument::End: break;
    }
  }
  return read;
}

// A value is taken whatever it looks like, even "--flag" or "--", and a joined one starts after
// the first =, so --file=b=c gives b=c. A flag with a joined value is unknown.
TEST(ArgumentScan, EachSyntax) {
  // By default a single dash starts a plain name. The second syntax reads -f with its value in the
  // next argument, and the third also takes the rest of the same argument, = included: -f=x gives
  // "=x".
  const OptionSyntax LONG{}, DASH{.singleDash = true}, JOINED{.singleDash = true, .joinedAlias = true};
  using V = std::vector<std::string>;
  const struct {
    V args;
    OptionSyntax syntax;
    V read;
  } CASES[] = {
      {{"-f", "x", "-", ""}, LONG, {"name:-f", "name:x", "name:-", "name:"}},
      {{"-f", "x", "-", ""}, DASH, {"option:--file=x", "name:-", "name:"}},
      {{"--file", "--flag", "--flag"}, LONG, {"option:--file=--flag", "option:--flag="}},
      {{"--file=", "a", "--file=b=c"}, LONG, {"option:--file=", "name:a", "option:--file=b=c"}},
      {{"--flag=1", "--x=1", "---x"}, LONG, {"unknown:--flag", "unknown:--x", "unknown:---x"}},
      {{"-fx", "-f=x"}, DASH, {"unknown:-fx", "unknown:-f=x"}},
      {{"-fx", "-f=x", "-f"}, JOINED, {"option:--file=x", "option:--file==x", "missing:-f"}},
      {{"a", "--", "--file", "-f", "--"}, DASH, {"name:a", "name:--file", "name:-f", "name:--"}},
      {{"--file", "--"}, LONG, {"option:--file=--"}},
      {{"a", "--file"}, LONG, {"name:a", "missing:--file"}},
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(Scan(c.args, c.syntax), c.read) << c.args[0];
  }
}

TEST(OptionTable, UsageLineAndHelp) {
  EXPECT_EQ(UsageLine("usage: command", TABLE, "NAME...", 200), "usage: command [--file NAME] [--flag] NAME...");
  // Up to [--flag] the line has 37 characters; " NAME..." would make 45, over the 40 allowed, so
  // it wraps to below the first option.
  EXPECT_EQ(UsageLine("usage: command", TABLE, "NAME...", 40),
            "usage: command [--file NAME] [--flag]\n"
            "               NAME...");
  // Rows without an alias are indented by the width of "-f, " to line up the long names.
  EXPECT_EQ(OptionHelp(TABLE, 20),
            "  -f, --file NAME   the file\n"
            "                    it names\n"
            "      --flag        a flag\n"
            "      --a-rather-long-option VALUE\n"
            "                    too long for the label column\n");
  // With no alias left in the table, that indent goes too.
  const OptionTable plain(TABLE.begin() + 1, TABLE.end());
  EXPECT_EQ(OptionHelp(plain, 10),
            "  --flag  a flag\n"
            "  --a-rather-long-option VALUE\n"
            "          too long for the label column\n");
  EXPECT_EQ(FindOption(TABLE, "-f"), &TABLE[0]);
  // An empty name finds nothing, although two rows have an empty alias.
  EXPECT_EQ(FindOption(TABLE, ""), nullptr);
}

}  // namespace
