// The command-line parser of korvab-spectra on arbitrary command lines.
//
// The input is the arguments after the command's name, each ended by a NUL (a last one without).
// The parser goes on with at least one input, each an argument, damping ratios from 0 to below 1,
// periods above zero, percentiles from 0 to 100 and no free vibration in the program's arithmetic;
// stops at --help or --version with no message; or stops with one message of bad usage, of one line
// unless an argument brings line ends of its own. The same command line parses the same way twice.

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "spectra_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Check;
  std::vector<std::string> args{"korvab-spectra"};
  for (std::string& piece : fuzz::NulSeparated(data, size)) args.push_back(std::move(piece));
  const std::vector<const char*> argv = fuzz::ArgvOf(args);

  const int argc = static_cast<int>(args.size());
  const SpectraCommandLine line = ParseSpectraCommandLine(argc, argv.data());
  const SpectraCommandLine again = ParseSpectraCommandLine(argc, argv.data());
  const SpectraRequest& r = line.request;
  Check(line.stop == again.stop && line.message == again.message && line.inputs == again.inputs &&
            line.output == again.output && line.plot == again.plot && r.damping == again.request.damping &&
            r.periods == again.request.periods && r.pairs == again.request.pairs,
        "one command line parsed two ways");
  using Stop = SpectraCommandLine::Stop;
  if (line.stop == Stop::None) {
    Check(line.message.empty(), "a message and the parse went on");
    Check(!line.inputs.empty(), "the parse went on without an input");
    for (const std::string& input : line.inputs) {
      Check(std::find(args.begin() + 1, args.end(), input) != args.end(), "an input that is no argument");
    }
    Check(!r.damping.empty() && r.damping.size() == r.dampingTexts.size(), "no damping ratio, or one without its text");
    for (double d : r.damping) Check(d >= 0.0 && d < 1.0, "a damping ratio outside 0 to below 1");
    Check(r.periods.size() == r.periodTexts.size(), "a period without its text");
    for (double p : r.periods) Check(p > 0.0, "a period that is not above zero");
    for (double q : r.percentiles) Check(q >= 0.0 && q <= 100.0, "a percentile outside 0 to 100");
    Check(r.freeVibration >= 0.0, "a negative free vibration");
    Check(r.precision == Precision::Double || r.freeVibration == 0.0, "free vibration in the program's arithmetic");
    Check(r.pairs.empty() || r.rotd, "a pair without RotD");
  } else if (line.stop == Stop::BadUsage) {
    Check(!line.message.empty(), "bad usage without a message");
    const bool lineEnds =
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.find('\n') != std::string::npos; });
    Check(lineEnds || line.message.find('\n') == std::string::npos, "a message of more than one line");
  } else {
    Check(line.message.empty(), "a message with --help or --version");
  }
  return 0;
}
