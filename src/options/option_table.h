#pragma once

// The one list of a command's options, from which its parser looks options up and its usage line
// and the options part of its --help are written.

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

// "PREFIX [--a A] [--b] ... TAIL": every row shown in the usage line, in order, broken before an item
// that would go beyond `width` columns, the next lines indented to the end of "PREFIX ".
std::string UsageLine(std::string_view prefix, const OptionTable& table, std::string_view tail, std::size_t width);

// The options part of --help: a line "  LABEL  HELP" a row, the help's own lines indented to column
// `column`; a label too long for it stands on a line of its own. When a row has an alias the labels
// are "-o, --name VALUE", the others indented as if they had one.
std::string OptionHelp(const OptionTable& table, std::size_t column);
