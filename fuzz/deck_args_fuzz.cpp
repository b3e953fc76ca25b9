// The command-line parser of korvab-deck on arbitrary command lines.
//
// The input is the arguments after the command's name, each ended by a NUL (a last one without).
// The parser goes on with at least one record file, each an argument, at least one damping ratio and
// a step that is zero (none) or above zero; stops at --help with no message; or stops with one
// message of bad usage, of one line unless an argument brings line ends of its own. The same command
// line parses the same way twice.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Check;
  std::vector<std::string> args{"korvab-deck"};
  for (std::string& piece : fuzz::NulSeparated(data, size)) args.push_back(std::move(piece));
  const std::vector<const char*> argv = fuzz::ArgvOf(args);

  const int argc = static_cast<int>(args.size());
  const DeckCommandLine line = ParseDeckCommandLine(argc, argv.data());
  const DeckCommandLine again = ParseDeckCommandLine(argc, argv.data());
  Check(line.stop == again.stop && line.message == again.message && line.paths == again.paths &&
            line.output == again.output && line.request.damping == again.request.damping &&
            line.request.periods == again.request.periods && line.request.title == again.request.title,
        "one command line parsed two ways");
  using Stop = DeckCommandLine::Stop;
  if (line.stop == Stop::None) {
    Check(line.message.empty(), "a message and the parse went on");
    Check(!line.paths.empty(), "the parse went on without a record file");
    Check(line.paths.size() < args.size(), "more record files than arguments");
    for (const std::string& path : line.paths) {
      Check(std::find(args.begin() + 1, args.end(), path) != args.end(), "a record file that is no argument");
    }
    Check(!line.request.damping.empty(), "no damping ratio");
    Check(line.read.dt == 0.0 || line.read.dt > 0.0, "a step that is neither none nor above zero");
  } else if (line.stop == Stop::BadUsage) {
    Check(!line.message.empty(), "bad usage without a message");
    const bool lineEnds =
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.find('\n') != std::string::npos; });
    Check(lineEnds || line.message.find('\n') == std::string::npos, "a message of more than one line");
  } else {
    Check(line.message.empty(), "a message with --help");
  }
  return 0;
}
