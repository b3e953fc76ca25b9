/*
 * Turns a command line into picture files. RunPlotCommand has ParsePlotArguments fill a
 * PlotOptions, reads every input, converts the values to the chosen units, groups the curves into
 * motions, and then builds and writes one scene for each motion and spectrum. The curves stay in
 * the files and tables vectors of RunPlotCommand; a MotionPlot only points at them, so those
 * vectors must keep their size once the plots exist. Nothing touches the output directory until
 * all inputs have been read without an error status.
 */
#include "plot_command.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cairo_writer.h"
#include "charts.h"
#include "motion_plot.h"
#include "option_table.h"
#include "spectral_file.h"
#include "spectra_table.h"
#include "svg_writer.h"
#include "units.h"

#ifndef KORVAB_VERSION
#define KORVAB_VERSION "unknown"
#endif

namespace {

constexpr int OK = 0;
constexpr int FILE_ERROR = 1;
constexpr int USAGE_ERROR = 2;
constexpr double PNG_SCALE = 2.0;

// An id joins a row of PlotOptionTable to its case in ParsePlotArguments. The switch there has no
// default, so a row without a case would be accepted and ignored.
enum Option { OUTPUT_DIR, SPECTRUM, OVERLAY, UNITS, LENGTH_UNITS, TITLE, PNG, PDF, HELP, VERSION };

// The options, in the order of the help; `needs` ends the message of a value that is missing.
const OptionTable& PlotOptionTable() {
  static const OptionTable TABLE = {
      {OUTPUT_DIR, "--output-dir", "-o", "DIR",
       "write the pictures into DIR (created when missing; default: the\ncurrent directory)", true, "a directory"},
      {SPECTRUM, "--spectrum", "", "KIND",
       "draw KIND: psv, psa, sd or sa; may be given more than once\n(default: psv and psa)", true,
       "psv, psa, sd or sa"},
      {OVERLAY, "--overlay", "", "",
       "draw the curves of every motion in one picture of each kind\n"
       "(overlay_tripartite.svg, overlay_psa.svg ...), the legend naming\n"
       "each curve's motion and damping ratio"},
      {UNITS, "--units", "", "UNIT", "accelerations in g (default), m/s2 or cm/s2", true, "g, m/s2 or cm/s2"},
      {LENGTH_UNITS, "--length-units", "", "UNIT", "displacements in cm (default), m or in; velocities in UNIT/s", true,
       "cm, m or in"},
      {TITLE, "--title", "", "TEXT", "the pictures' title instead of the spectrum's name", true, "a text"},
      {PNG, "--png", "", "", "also write each picture as PNG (twice the SVG size in pixels)"},
      {PDF, "--pdf", "", "", "also write each picture as PDF"},
      {HELP, "--help", "-h", "", "show this help and exit"},
      {VERSION, "--version", "", "", "show the version and exit"},
  };
  return TABLE;
}

// The help; the PNG and PDF options only in a build that can write them.
std::string Help() {
  // Without cairo the two rows are left out of the help but stay in PlotOptionTable, so that --png
  // is still recognised and gets its own message from ParsePlotArguments instead of "unknown
  // option".
  OptionTable offered;
  for (const OptionRow& row : PlotOptionTable()) {
    if (CairoOutputAvailable() || (row.id != PNG && row.id != PDF)) offered.push_back(row);
  }
  return "Usage: korvab-plot [options] FILE...\n"
         "\n"
         "Draws the response spectra of the spectral data files that korvab writes (option WRT \"W\"), and\n"
         "of the CSV tables of korvab --csv and korvab-spectra (a FILE whose name ends in .csv: a motion\n"
         "each, named whole from its name column).\n"
         "Files with the same run title and motion name are one motion: each motion gets its pictures,\n"
         "with one curve per damping ratio, named after the motion's first file without its extension:\n"
         "\n"
         "  STEM_tripartite.svg   pseudo-velocity against period, with displacement and\n"
         "                        pseudo-acceleration grids (--spectrum psv)\n"
         "  STEM_psa.svg          pseudo-acceleration against period (--spectrum psa)\n"
         "  STEM_sd.svg           relative displacement against period (--spectrum sd)\n"
         "  STEM_sa.svg           absolute acceleration against period (--spectrum sa)\n"
         "\n"
         "Options:\n" +
         OptionHelp(offered, 24) +
         "\n"
         "Exit status: 0 done; 1 a file could not be read or written; 2 bad usage or a file that is not a\n"
         "spectral data file. No picture is written unless every file reads well.\n";
}

int Usage(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "korvab-plot: %s\nTry 'korvab-plot --help' for more information.\n", problem.c_str());
  return USAGE_ERROR;
}

// Writes one picture in every format asked for; false after reporting a failure.
bool WritePicture(const Scene& scene, const std::filesystem::path& base, const PlotOptions& options, std::FILE* out,
                  std::FILE* err) {
  enum class Kind { Svg, Png, Pdf };
  const struct {
    bool wanted;
    const char* extension;
    Kind kind;
  } TARGETS[] = {{true, ".svg", Kind::Svg}, {options.png, ".png", Kind::Png}, {options.pdf, ".pdf", Kind::Pdf}};
  for (const auto& target : TARGETS) {
    if (!target.wanted) continue;
    // The extension is appended rather than set with replace_extension, which would cut a stem
    // that holds a dot: "run.v2_psa" has to become "run.v2_psa.svg", not "run.svg".
    std::string path = base.string() + target.extension;
    std::string error;
    bool written = false;
    switch (target.kind) {
      case Kind::Svg: written = WriteSvg(scene, path, error); break;
      case Kind::Png: written = WritePng(scene, path, PNG_SCALE, error); break;
      case Kind::Pdf: written = WritePdf(scene, path, error); break;
    }
    // The first failure ends the picture; formats already written stay on disk, and their names
    // have already gone to `out`.
    if (!written) {
      std::fprintf(err, "korvab-plot: %s: cannot write: %s\n", path.c_str(), error.c_str());
      return false;
    }
    std::fprintf(out, "%s\n", path.c_str());
  }
  return true;
}

}  // namespace

int ParsePlotArguments(int argc, const char* const* argv, PlotOptions& options, std::FILE* out, std::FILE* err) {
  ArgumentScan scan(argc, argv, PlotOptionTable(), {.singleDash = true, .joinedAlias = true});
  // Arguments take effect in order, and the first --help, --version or error ends the parsing:
  // "--bogus --help" reports the unknown option, while "--help --bogus" prints the help.
  for (ScannedArgument a = scan.Next(); a.kind != ScannedArgument::End; a = scan.Next()) {
    if (a.kind == ScannedArgument::Name) {
      options.files.emplace_back(a.text);
      continue;
    }
    if (a.kind == ScannedArgument::Unknown) return Usage(err, "unknown option '" + std::string(a.text) + "'");
    if (a.kind == ScannedArgument::ValueMissing) {
      return Usage(err, "option '" + std::string(a.text) + "' needs " + a.row->needs);
    }
    const std::string& value = a.value;
    const OptionRow* row = a.row;
    switch (row->id) {
      case HELP:
        std::fputs(Help().c_str(), out);
        return OK;
      case VERSION:
        std::fprintf(out, "korvab-plot %s\n", KORVAB_VERSION);
        return OK;
      case PNG:
      case PDF:
        if (!CairoOutputAvailable()) {
          return Usage(err, std::string(a.text) +
                                ": this build writes SVG only (cairo was not found when it was configured)");
        }
        (row->id == PNG ? options.png : options.pdf) = true;
        break;
      case OVERLAY: options.overlay = true; break;
      case OUTPUT_DIR: options.outputDir = value; break;
      case TITLE: options.chart.title = value; break;
      case SPECTRUM: {
        Spectrum spectrum;
        if (!SpectrumNamed(value, &spectrum)) {
          return Usage(err, "--spectrum wants psv, psa, sd or sa, not '" + value + "'");
        }
        // A repeated kind is dropped and the first mention keeps its place: sd, psv, sd gives sd,
        // psv. A second entry would only write the same file names again.
        if (std::find(options.spectra.begin(), options.spectra.end(), spectrum) == options.spectra.end()) {
          options.spectra.push_back(spectrum);
        }
        break;
      }
      case UNITS:
        if (!SetAccelerationUnit(value, options.chart.units)) {
          return Usage(err, "--units wants g, m/s2 or cm/s2, not '" + value + "'");
        }
        break;
      case LENGTH_UNITS:
        if (!SetLengthUnit(value, options.chart.units)) {
          return Usage(err, "--length-units wants cm, m or in, not '" + value + "'");
        }
        break;
    }
  }
  if (options.files.empty()) return Usage(err, "no spectral data file named");
  // The default is filled in after the loop, since setting it beforehand would add psv and psa to
  // whatever kinds the user names.
  if (options.spectra.empty()) options.spectra = {Spectrum::Tripartite, Spectrum::PseudoAcceleration};
  return -1;
}

int RunPlotCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  PlotOptions options;
  int parsed = ParsePlotArguments(argc, argv, options, out, err);
  if (parsed >= 0) return parsed;

  std::vector<std::string> dataFiles, tableFiles;
  // The name alone decides which reader a file gets. The order within each list is kept, but data
  // files and tables part here, and the data files' motions come first in the plots whatever the
  // order on the command line.
  for (const std::string& name : options.files) (IsSpectraTableName(name) ? tableFiles : dataFiles).push_back(name);
  // Both vectors get their full size before the reading, and each reader fills its own element, so
  // no later push_back can move the curves that the plots point at.
  std::vector<SpectralFile> files(dataFiles.size());
  std::vector<SpectraTable> tables(tableFiles.size());
  int status = OK;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const SpectraTableOutcome outcome = ReadSpectraTable(tableFiles[i], tables[i]);
    if (outcome.status == ReadStatus::Ok) continue;
    std::fprintf(err, "korvab-plot: %s\n", outcome.message.c_str());
    // A file error outranks bad data whatever the order: bad data and then a file that cannot be
    // opened gives 2, then 1, and bad data after that leaves the 1. The loop goes on after a
    // failure so that one run reports on all inputs.
    if (outcome.status == ReadStatus::FileError) {
      status = FILE_ERROR;
    } else if (status == OK) {
      status = USAGE_ERROR;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    ReadOutcome outcome = ReadSpectralFile(dataFiles[i], files[i]);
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
  // The chart builders take the values as already in the chosen units, so the conversion has to
  // come before any scene is built.
  for (SpectralFile& file : files) file = InUnits(file, options.chart.units);
  for (SpectraTable& table : tables) {
    for (SpectralFile& curve : table.curves) curve = InUnits(curve, options.chart.units);
  }

  std::filesystem::path dir(options.outputDir);
  // An empty name means the current directory: nothing is created, and dir / name is then just the
  // name.
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(err, "korvab-plot: %s: cannot create the output directory: %s\n", options.outputDir.c_str(),
                   ec.message().c_str());
      return FILE_ERROR;
    }
  }
  std::vector<MotionPlot> plots = GroupMotions(files);
  for (const SpectraTable& table : tables) {
    for (MotionPlot& plot : TableMotions(table)) {
      // A stem of its own, as GroupMotions gives the data files' motions.
      const std::string base = plot.stem;
      // plots holds the data files' motions and the table motions added so far, so clashes are
      // found across sources too: with ELCNS taken, a table's ELCNS becomes ELCNS_2. Two motions
      // with equal stems would write over each other's pictures.
      for (int n = 2; std::any_of(plots.begin(), plots.end(), [&](const MotionPlot& p) { return p.stem == plot.stem; });
           ++n) {
        plot.stem = base + "_" + std::to_string(n);
      }
      plots.push_back(std::move(plot));
    }
  }
  // Overlay finishes reading the old plots before the assignment replaces them, and its result
  // keeps pointers into files and tables, not into the discarded plots.
  if (options.overlay) plots = {Overlay(plots)};
  for (const MotionPlot& plot : plots) {
    for (Spectrum spectrum : options.spectra) {
      const Scene scene = spectrum == Spectrum::Tripartite ? BuildTripartite(plot, options.chart)
                                                           : BuildValueSpectrum(plot, spectrum, options.chart);
      if (!WritePicture(scene, dir / (plot.stem + PictureSuffix(spectrum)), options, out, err)) return FILE_ERROR;
    }
  }
  return OK;
}
