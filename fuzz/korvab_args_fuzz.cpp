// The command-line parser of korvab on arbitrary command lines.
//
// The input is KORVAB_THREADS's value (empty: unset), then the arguments after the command's name,
// each ended by a NUL (a last one without).
// The parser goes on with at most two names, each an argument, a thread count from 0 (none) to 1024
// and a CSV file that is not blank; stops at --help or --version with no message; or stops with one
// message of bad usage. The same command line parses the same way twice.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "options.h"
#include "unit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Check;
  const std::vector<std::string> pieces = fuzz::NulSeparated(data, size);
  const std::string variable = pieces.empty() ? "" : pieces.front();
  std::vector<std::string> args{"korvab"};
  if (!pieces.empty()) args.insert(args.end(), pieces.begin() + 1, pieces.end());
  const std::vector<const char*> argv = fuzz::ArgvOf(args);

  const int argc = static_cast<int>(args.size());
  const CommandLine line = ParseCommandLine(argc, argv.data(), variable.c_str());
  const CommandLine again = ParseCommandLine(argc, argv.data(), variable.c_str());
  Check(line.stop == again.stop && line.message == again.message && line.threads == again.threads &&
            line.csv == again.csv && line.names == again.names,
        "one command line parsed two ways");
  using Stop = CommandLine::Stop;
  if (line.stop == Stop::None) {
    Check(line.message.empty(), "a message and the parse went on");
    Check(line.names.size() <= 2, "more than two names");
    for (const std::string& name : line.names) {
      Check(std::find(args.begin() + 1, args.end(), name) != args.end(), "a name that is no argument");
    }
    Check(line.threads >= 0 && line.threads <= 1024, "a thread count beyond 1024");
    Check(line.csv.empty() || !TrimmedName(line.csv.c_str(), line.csv.size()).empty(), "a blank CSV file");
  } else if (line.stop == Stop::BadUsage) {
    Check(!line.message.empty(), "bad usage without a message");
    Check(line.message.rfind("--", 0) == 0 || line.message.rfind("unknown option '--", 0) == 0 ||
              line.message.rfind("KORVAB_THREADS ", 0) == 0,
          "a message that names no option");
  } else {
    Check(line.message.empty(), "a message with --help or --version");
  }
  return 0;
}
