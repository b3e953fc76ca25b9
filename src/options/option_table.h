#pragma once

// The one list of a command's options, from which its parser reads its arguments and its usage line
// and the options part of its --help are written.
//
// The commands' grammar is their own: korvab takes an argument that begins with a single "-" as a
// name, and "--name=" gives an option an empty value rather than taking the next argument; a
// general parser (CLI11 was tried) keeps neither, so the arguments are read here.

#include <string>
#include <string_view>
#include <vector>

struct OptionRow {
  int id;                 // the command's own name for the option, for its parser's switch
  std::string name;       // "--threads"
  std::string alias;      // a second name ("-o", "-h"), or empty
  std::string value;      // what follows it ("N", "FILE"), or empty for an option without a value
  std::string help;       // its lines in --help, one '\n' between lines
  bool inUsage = true;    // shown in the usage line
  std::string needs{};    // the message when its value is missing ("--csv needs a file name")
};

using OptionTable = std::vector<OptionRow>;

// The row named `name` (its name or its alias), or nullptr.
const OptionRow* FindOption(const OptionTable& table, std::string_view name);

// Which arguments are options: before a lone "--" (which ends them), one that begins with "--"; with
// `singleDash`, one that begins with "-" too, but not "-" alone. A value follows its option as the
// next argument whatever that is, or is joined to a long option by "=" (the first one); with
// `joinedAlias`, to a one-letter alias too ("-oDIR").
struct OptionSyntax {
  bool singleDash = false;
  bool joinedAlias = false;
};

// One argument as read.
struct ScannedArgument {
  enum Kind { End, Name, Option, Unknown, ValueMissing };
  Kind kind = End;
  std::string_view text;           // the argument as given
  std::string_view name;           // an option's name as given, without a joined value
  const OptionRow* row = nullptr;  // Option, ValueMissing: the option's row
  std::string value;               // Option: its value, when it takes one
};

// Reads a command line's arguments one after another. An Unknown is an option-like argument that is
// no option's, or a value joined to an option that takes none.
class ArgumentScan {
 public:
  ArgumentScan(int argc, const char* const* argv, const OptionTable& table, OptionSyntax syntax)
      : argc_(argc), argv_(argv), table_(table), syntax_(syntax) {}
  ScannedArgument Next();

 private:
  int argc_;
  const char* const* argv_;
  const OptionTable& table_;
  OptionSyntax syntax_;
  int at_ = 1;
  bool ended_ = false;
};

// "PREFIX [--a A] [--b] ... TAIL": every row shown in the usage line, in order, broken before an item
// that would go beyond `width` columns, the next lines indented to the end of "PREFIX ".
std::string UsageLine(std::string_view prefix, const OptionTable& table, std::string_view tail, std::size_t width);

// The options part of --help: a line "  LABEL  HELP" a row, the help's own lines indented to column
// `column`; a label too long for it stands on a line of its own. When a row has an alias the labels
// are "-o, --name VALUE", the others indented as if they had one.
std::string OptionHelp(const OptionTable& table, std::size_t column);
