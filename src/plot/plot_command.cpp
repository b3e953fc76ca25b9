#include "plot_command.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cairo_writer.h"
#include "charts.h"
#include "motion_plot.h"
#include "spectral_file.h"
#include "svg_writer.h"

#ifndef KORVAB_VERSION
#define KORVAB_VERSION "unknown"
#endif

namespace {

constexpr int OK = 0;
constexpr int FILE_ERROR = 1;
constexpr int USAGE_ERROR = 2;
constexpr double PNG_SCALE = 2.0;

constexpr char HELP[] =
    "Usage: korvab-plot [options] FILE...\n"
    "\n"
    "Draws the response spectra of the spectral data files that korvab writes (option WRT \"W\").\n"
    "Files with the same run title and motion name are one motion: each motion gets a tripartite\n"
    "plot and a pseudo-acceleration plot with one curve per damping ratio, named after the motion's\n"
    "first file without its extension:\n"
    "\n"
    "  STEM_tripartite.svg   pseudo-velocity against period, with displacement and\n"
    "                        pseudo-acceleration grids\n"
    "  STEM_psa.svg          pseudo-acceleration (g) against period\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR  write the pictures into DIR (created when missing; default: the\n"
    "                        current directory)\n"
    "      --png             also write each picture as PNG (twice the SVG size in pixels)\n"
    "      --pdf             also write each picture as PDF\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written; 2 bad usage or a file that is not a\n"
    "spectral data file. No picture is written unless every file reads well.\n";

struct Options {
  std::string outputDir;
  bool png = false;
  bool pdf = false;
  std::vector<std::string> files;
};

int Usage(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "korvab-plot: %s\nTry 'korvab-plot --help' for more information.\n", problem.c_str());
  return USAGE_ERROR;
}

// Parses the arguments; returns -1 to go on, otherwise the exit status.
int ParseArguments(int argc, const char* const* argv, Options& options, std::FILE* out, std::FILE* err) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(HELP, out);
      return OK;
    } else if (arg == "--version") {
      std::fprintf(out, "korvab-plot %s\n", KORVAB_VERSION);
      return OK;
    } else if (arg == "--png") {
      options.png = true;
    } else if (arg == "--pdf") {
      options.pdf = true;
    } else if (arg == "-o" || arg == "--output-dir") {
      if (i + 1 >= argc) return Usage(err, "option '" + std::string(arg) + "' needs a directory");
      options.outputDir = argv[++i];
    } else if (arg.starts_with("--output-dir=")) {
      options.outputDir = arg.substr(13);
    } else if (arg.starts_with("-o")) {
      options.outputDir = arg.substr(2);
    } else {
      return Usage(err, "unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.files.empty()) return Usage(err, "no spectral data file named");
  if ((options.png || options.pdf) && !CairoOutputAvailable()) {
    return Usage(err, std::string(options.png ? "--png" : "--pdf") +
                          ": this build writes SVG only (cairo was not found when it was configured)");
  }
  return -1;
}

// Writes one picture in every format asked for; false after reporting a failure.
bool WritePicture(const Scene& scene, const std::filesystem::path& base, const Options& options, std::FILE* out,
                  std::FILE* err) {
  enum class Kind { Svg, Png, Pdf };
  const struct {
    bool wanted;
    const char* extension;
    Kind kind;
  } TARGETS[] = {{true, ".svg", Kind::Svg}, {options.png, ".png", Kind::Png}, {options.pdf, ".pdf", Kind::Pdf}};
  for (const auto& target : TARGETS) {
    if (!target.wanted) continue;
    std::string path = base.string() + target.extension;
    std::string error;
    bool written = false;
    switch (target.kind) {
      case Kind::Svg: written = WriteSvg(scene, path, error); break;
      case Kind::Png: written = WritePng(scene, path, PNG_SCALE, error); break;
      case Kind::Pdf: written = WritePdf(scene, path, error); break;
    }
    if (!written) {
      std::fprintf(err, "korvab-plot: %s: cannot write: %s\n", path.c_str(), error.c_str());
      return false;
    }
    std::fprintf(out, "%s\n", path.c_str());
  }
  return true;
}

}  // namespace

int RunPlotCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  Options options;
  int parsed = ParseArguments(argc, argv, options, out, err);
  if (parsed >= 0) return parsed;

  std::vector<SpectralFile> files(options.files.size());
  int status = OK;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ReadOutcome outcome = ReadSpectralFile(options.files[i], files[i]);
    for (const std::string& warning : outcome.warnings) std::fprintf(err, "korvab-plot: %s\n", warning.c_str());
    if (outcome.status == ReadStatus::Ok) continue;
    std::fprintf(err, "korvab-plot: %s\n", outcome.message.c_str());
    if (outcome.status == ReadStatus::FileError) {
      status = FILE_ERROR;
    } else if (status == OK) {
      status = USAGE_ERROR;
    }
  }
  if (status != OK) return status;

  std::filesystem::path dir(options.outputDir);
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(err, "korvab-plot: %s: cannot create the output directory: %s\n", options.outputDir.c_str(),
                   ec.message().c_str());
      return FILE_ERROR;
    }
  }
  for (const MotionPlot& plot : GroupMotions(files)) {
    if (!WritePicture(BuildTripartite(plot), dir / (plot.stem + "_tripartite"), options, out, err) ||
        !WritePicture(BuildPseudoAcceleration(plot), dir / (plot.stem + "_psa"), options, out, err)) {
      return FILE_ERROR;
    }
  }
  return OK;
}
