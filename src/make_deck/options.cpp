/*
 * Turns the command line into a DeckCommandLine. One static table describes the options and serves
 * the usage line, the help and the argument scan; the ids in its rows lead the parser's switch to
 * the field each option fills. The parser itself checks the step, the units and that a record is
 * named. Lists are only split here and stay text, their ranges being left to CheckRequest.
 */
#include "options.h"

#include <cstdlib>
#include <string_view>

#include "motion.h"

namespace {

enum Option { DAMPING, PERIODS, DATA_FILES, TITLE, RUN_DIR, DT, UNITS, TRUNCATE, SKIP_UNREADABLE, OUTPUT, HELP };

// The items of a comma-separated list, each without the spaces around it.
std::vector<std::string> SplitList(const std::string& text) {
  // "0.02, 0.05" gives "0.02" and "0.05". Empty items are kept, so "0.02," gives a second, empty
  // one and an empty text gives one; the <= lets the loop reach an item that starts at the very
  // end. Only spaces are trimmed, not tabs.
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string::npos ? text.size() : comma;
    std::string item = text.substr(start, end - start);
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    items.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

const OptionTable& DeckOptions() {
  // Built at the first call and then shared by reference. An option needs its id in the enum, a
  // row here and a case in the parser's switch; without the case it would be accepted and do
  // nothing.
  static const OptionTable TABLE = {
      {DAMPING, "--damping", "", "LIST", "damping ratios, comma separated, at most 10 (default 0.05)"},
      {PERIODS, "--periods", "", "LIST",
       "periods in seconds, comma separated, at most 200 (default: the standard set,\n"
       "which korvab reads from FREQ.DAT in the directory it runs in)"},
      {DATA_FILES, "--data-files", "", "", "ask for the spectral data files STEM.nnn (option W)"},
      {TITLE, "--title", "", "TEXT", "the run title (60 characters)"},
      {RUN_DIR, "--run-dir", "", "DIR",
       "the directory the deck will be run in (default: the current one); the\n"
       "data-file cards name the records from there"},
      {DT, "--dt", "", "SECONDS", "the step of a column file of values without times"},
      {UNITS, "--units", "", "g|cm/s2|m/s2", "the units of a column file (the other layouts say theirs)"},
      {TRUNCATE, "--truncate", "", "",
       "take the first " + std::to_string(MAXPTS) + " points of a longer record (with a warning) instead of\n"
       "refusing it"},
      {SKIP_UNREADABLE, "--skip-unreadable", "", "",
       "leave out the files that are not records, each named on standard error,\n"
       "instead of refusing the deck"},
      {OUTPUT, "-o", "", "FILE", "write the deck to FILE (never one of the records) instead of standard output"},
      {HELP, "--help", "", "", "this text", false},
  };
  return TABLE;
}

const std::string& DeckUsageLine() {
  static const std::string LINE = UsageLine("usage: korvab-deck", DeckOptions(), "RECORD...", 100);
  return LINE;
}

DeckCommandLine ParseDeckCommandLine(int argc, const char* const* argv) {
  DeckCommandLine line;
  // Marks the result and returns a copy of it, so `return bad(...)` ends the parse at the first
  // error. Fields filled by earlier arguments stay set, but the caller must look at `stop` before
  // using them.
  auto bad = [&line](const std::string& message) {
    line.stop = DeckCommandLine::Stop::BadUsage;
    line.message = message;
    return line;
  };
  ArgumentScan scan(argc, argv, DeckOptions(), {.singleDash = true});
  for (ScannedArgument a = scan.Next(); a.kind != ScannedArgument::End; a = scan.Next()) {
    if (a.kind == ScannedArgument::Name) {
      line.paths.emplace_back(a.text);
      continue;
    }
    if (a.kind == ScannedArgument::Unknown) return bad("unknown option " + std::string(a.name));
    if (a.kind == ScannedArgument::ValueMissing) return bad(std::string(a.text) + " needs a value");
    const std::string& value = a.value;
    // The row is read only here, after names, unknown options and missing values have been dealt
    // with.
    switch (a.row->id) {
      case HELP:
        line.stop = DeckCommandLine::Stop::Help;
        return line;
      case DATA_FILES: line.request.dataFiles = true; break;
      case TRUNCATE: line.request.truncate = true; break;
      case SKIP_UNREADABLE: line.skipUnreadable = true; break;
      // Replaces the whole list, the default included: --damping 0.02 leaves 0.02 alone, without
      // 0.05.
      case DAMPING: line.request.damping = SplitList(value); break;
      case PERIODS: line.request.periods = SplitList(value); break;
      case TITLE: line.request.title = value; break;
      case RUN_DIR: line.request.runDir = value; break;
      case OUTPUT: line.output = value; break;
      case DT: {
        char* end = nullptr;
        line.read.dt = std::strtod(value.c_str(), &end);
        // The number must take up the whole value, so "0.01s" is refused. Written as !(dt > 0),
        // the test also refuses "nan", which dt <= 0 would let through.
        if (value.empty() || *end != '\0' || !(line.read.dt > 0.0)) {
          return bad("--dt wants a step in seconds greater than zero, not " + value);
        }
        break;
      }
      case UNITS:
        if (!UnitsNamed(value, line.read.units)) return bad("--units wants g, cm/s2 or m/s2, not " + value);
        break;
    }
  }
  // Checked after the loop, so --help works without a record file and an earlier bad option is
  // reported first.
  if (line.paths.empty()) return bad("no record file");
  return line;
}
