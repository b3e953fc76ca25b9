/*
 * Turns the argument vector into a CommandLine by switching on the ids that a scanner reports from
 * one static option table. The same table supplies the usage line and the messages for missing
 * values. Errors travel back in the result's stop and message fields, and the caller acts on them.
 * Thread counts from the arguments and from the environment pass through one text check, whose 0
 * means refused.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "unit.h"

namespace {

enum Option { THREADS, CSV, HELP, VERSION };

}  // namespace

const OptionTable& KorvabOptions() {
  static const OptionTable TABLE = {
      {THREADS, "--threads", "", "N",
       "compute with N threads, 1 to 1024 (default: the processors the process may use,\n"
       "or KORVAB_THREADS=N from the environment); 1 computes on the program's own thread",
       true, "--threads needs a number of threads"},
      {CSV, "--csv", "", "FILE",
       "also write every spectral value of the run to FILE, one CSV row (RFC 4180) per\n"
       "motion, damping ratio and period, each real the shortest decimal that reads back\n"
       "to the program's value; put in place at the end like the report, with the\n"
       "motions that completed",
       true, "--csv needs a file name"},
      {HELP, "--help", "", "", "this text"},
      {VERSION, "--version", "", "", "the version"},
  };
  return TABLE;
}

const std::string& KorvabUsageLine() {
  static const std::string LINE = UsageLine("usage: korvab", KorvabOptions(), "[--] [DECK [REPORT]]", 200);
  return LINE;
}

int ThreadCount(const char* text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (blank(*text)) ++text;
  // strtol would skip a newline or other white space by itself, so it is refused here to keep
  // spaces and tabs the only padding.
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return 0;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale value would refuse a good
  // number.
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end == text) return 0;
  while (blank(*end)) ++end;
  // The range is checked while n is still a long, so the cast cannot change it. "16 " gives 16;
  // "16x" leaves end at the x and gives 0.
  if (errno != 0 || *end != '\0' || n < 1 || n > 1024) return 0;
  return static_cast<int>(n);
}

CommandLine ParseCommandLine(int argc, const char* const* argv, const char* threadsVariable) {
  CommandLine line;
  auto bad = [&line](const std::string& message) {
    line.stop = CommandLine::Stop::BadUsage;
    line.message = message;
    return line;
  };
  ArgumentScan scan(argc, argv, KorvabOptions(), {});
  for (ScannedArgument a = scan.Next(); a.kind != ScannedArgument::End; a = scan.Next()) {
    if (a.kind == ScannedArgument::Name) {
      if (line.names.size() < 2) line.names.emplace_back(a.text);
      continue;
    }
    if (a.kind == ScannedArgument::Unknown) return bad("unknown option '" + std::string(a.text) + "'");
    if (a.kind == ScannedArgument::ValueMissing) return bad(a.row->needs);
    const std::string& value = a.value;
    switch (a.row->id) {
      case HELP:
        line.stop = CommandLine::Stop::Help;
        return line;
      case VERSION:
        line.stop = CommandLine::Stop::Version;
        return line;
      case THREADS:
        line.threads = ThreadCount(value.c_str());
        if (!line.threads) return bad("--threads wants a whole number from 1 to 1024, not '" + value + "'");
        break;
      case CSV:
        // A name of blanks alone counts as missing; otherwise the text is kept untrimmed, and
        // Connect trims it again.
        if (TrimmedName(value.c_str(), value.size()).empty()) return bad(a.row->needs);
        line.csv = value;
        break;
    }
  }
  // An empty variable counts as unset.
  if (line.threads == 0 && threadsVariable && *threadsVariable) {
    // Reached only after the whole scan, so a malformed variable cannot get in the way of --help
    // or --version.
    line.threads = ThreadCount(threadsVariable);
    if (!line.threads) {
      return bad("KORVAB_THREADS wants a whole number from 1 to 1024, not '" + std::string(threadsVariable) + "'");
    }
  }
  return line;
}
