// The argument parser of korvab-plot on arbitrary command lines.
//
// The input is the arguments after the command's name, each ended by a NUL (a last one without).
// The parser goes on (-1) with at least one file and one spectrum of each kind asked for, printing
// nothing; stops with 0 after printing the help or the version on standard output only; or stops
// with 2 after one usage message on standard error only.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "plot_command.h"

namespace {

// A stream into memory, its bytes taken when it is closed.
struct Capture {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  std::string Take() {
    std::fclose(file);
    file = nullptr;
    std::string text(buffer, size);
    std::free(buffer);
    buffer = nullptr;
    return text;
  }
  ~Capture() {
    if (file) std::fclose(file);
    std::free(buffer);
  }
};

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Check;
  std::vector<std::string> args{"korvab-plot"};
  for (std::string& piece : fuzz::NulSeparated(data, size)) args.push_back(std::move(piece));
  const std::vector<const char*> argv = fuzz::ArgvOf(args);

  Capture out, err;
  Check(out.file && err.file, "cannot open a stream into memory");
  PlotOptions options;
  const int status = ParsePlotArguments(static_cast<int>(args.size()), argv.data(), options, out.file, err.file);
  const std::string printed = out.Take(), message = err.Take();
  Check(status == -1 || status == 0 || status == 2, "a status other than -1, 0 or 2");
  if (status == -1) {
    Check(printed.empty() && message.empty(), "the parser printed something and went on");
    Check(!options.files.empty(), "the parser went on without a file");
    Check(options.files.size() < args.size(), "more files than arguments");
    for (const std::string& f : options.files) {
      Check(std::find(args.begin() + 1, args.end(), f) != args.end(), "a file that is no argument");
    }
    Check(!options.spectra.empty(), "the parser went on without a spectrum");
    for (std::size_t i = 0; i < options.spectra.size(); ++i) {
      Check(std::count(options.spectra.begin(), options.spectra.end(), options.spectra[i]) == 1,
            "a spectrum asked for twice");
    }
  } else if (status == 0) {
    Check(!printed.empty() && EndsWith(printed, "\n"), "the help or version is not printed whole");
    Check(message.empty(), "a message on standard error with the help or version");
  } else {
    Check(printed.empty(), "output on standard output with a usage message");
    Check(message.rfind("korvab-plot: ", 0) == 0 &&
              EndsWith(message, "\nTry 'korvab-plot --help' for more information.\n"),
          "a usage message that is not the message and the hint");
    // An argument quoted in the message may bring line ends of its own; without them it is one line.
    const bool lineEnds = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.find('\n') != std::string::npos; });
    Check(lineEnds || std::count(message.begin(), message.end(), '\n') == 2, "a usage message of more than one line");
  }
  return 0;
}
