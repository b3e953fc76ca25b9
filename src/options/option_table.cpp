/*
 * Reads a command line against a table of options and writes the usage line and help from the same
 * table. ArgumentScan::Next hands out one argument per call, moving a shared position forward and
 * remembering whether a lone "--" has ended the options; it looks names up with FindOption. Errors
 * come back as kinds for the caller to report.
 */
#include "option_table.h"

#include <algorithm>

const OptionRow* FindOption(const OptionTable& table, std::string_view name) {
  for (const OptionRow& row : table) {
    // The test for an empty alias keeps an empty name from matching a row that has none. The first
    // match wins, and the pointer lasts only while the table is unchanged.
    if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
  }
  return nullptr;
}

ScannedArgument ArgumentScan::Next() {
  ScannedArgument a;
  while (at_ < argc_) {
    a.text = argv_[at_++];
    const bool optionLike = a.text.starts_with("--") || (syntax_.singleDash && a.text.size() > 1 && a.text[0] == '-');
    // After a lone "--", even "--threads" is a name.
    if (ended_ || !optionLike) {
      a.kind = ScannedArgument::Name;
      return a;
    }
    if (a.text == "--") {
      ended_ = true;
      continue;
    }
    a.name = a.text;
    std::size_t joined = std::string_view::npos;
    if (a.text.starts_with("--")) {
      joined = a.text.find('=');
      // The name stops before the "=" and joined then moves past it: "--csv=a=b" gives "--csv" and
      // "a=b".
      if (joined != std::string_view::npos) a.name = a.text.substr(0, joined++);
    } else if (syntax_.joinedAlias && a.text.size() > 2) {
      const OptionRow* alias = FindOption(table_, a.text.substr(0, 2));
      // Only an alias that takes a value is split; otherwise the whole text is looked up as a
      // name.
      if (alias && !alias->value.empty()) {
        a.name = a.text.substr(0, 2);
        joined = 2;
      }
    }
    a.row = FindOption(table_, a.name);
    if (!a.row || (joined != std::string_view::npos && a.row->value.empty())) {
      a.kind = ScannedArgument::Unknown;
      return a;
    }
    a.kind = ScannedArgument::Option;
    if (joined != std::string_view::npos) {
      a.value = a.text.substr(joined);
    } else if (!a.row->value.empty()) {
      if (at_ >= argc_) {
        a.kind = ScannedArgument::ValueMissing;
        return a;
      }
      a.value = argv_[at_++];
    }
    return a;
  }
  a.kind = ScannedArgument::End;
  return a;
}

std::string UsageLine(std::string_view prefix, const OptionTable& table, std::string_view tail, std::size_t width) {
  std::string text(prefix);
  const std::string indent(prefix.size() + 1, ' ');
  std::size_t lineStart = 0;
  auto add = [&](const std::string& item) {
    // The 1 is the space before the item. An item wider than the line is not split.
    if (text.size() - lineStart + 1 + item.size() > width) {
      text += "\n";
      lineStart = text.size();
      text += indent;
    } else {
      text += " ";
    }
    text += item;
  };
  for (const OptionRow& row : table) {
    if (!row.inUsage) continue;
    std::string item = "[";
    item.append(row.name);
    if (!row.value.empty()) item.append(" ").append(row.value);
    add(item.append("]"));
  }
  if (!tail.empty()) add(std::string(tail));
  return text;
}

std::string OptionHelp(const OptionTable& table, std::size_t column) {
  const bool aliases = std::any_of(table.begin(), table.end(), [](const OptionRow& row) { return !row.alias.empty(); });
  const std::string indent(column, ' ');
  std::string text;
  for (const OptionRow& row : table) {
    std::string label(2, ' ');
    if (aliases) label.append(row.alias.empty() ? "    " : row.alias + ", ");
    label.append(row.name);
    if (!row.value.empty()) label.append(" ").append(row.value);
    // At least two spaces must separate label and help: with column 24, a label of up to 22
    // characters shares the line.
    if (label.size() + 2 <= column) {
      label.resize(column, ' ');
    } else {
      label.append("\n").append(indent);
    }
    text.append(label);
    for (char c : row.help) {
      text.push_back(c);
      if (c == '\n') text.append(indent);
    }
    text.push_back('\n');
  }
  return text;
}
