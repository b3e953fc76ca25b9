// korvab-spectra: the response spectra of record files straight from the records, of any length,
// in one table (and one picture), without a deck.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cairo_writer.h"
#include "charts.h"
#include "compute.h"
#include "deck.h"
#include "extras.h"
#include "frequency_file.h"
#include "spectra_options.h"
#include "output_file.h"
#include "pairing.h"
#include "period_set.h"
#include "progress.h"
#include "record_file.h"
#include "svg_writer.h"
#include "table.h"
#include "thread_pool.h"

#ifndef KORVAB_VERSION
// Used when the build does not define a version, so that --version still prints something.
#define KORVAB_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

// The values are the exit statuses the help text promises. Their order matters as well:
// acceptRange keeps the greater of two, so a refused record outranks an unreadable file.
constexpr int OK = 0, FILE_ERROR = 1, INPUT_ERROR = 2;

// The option list is generated from the same table the options come from, so a new option needs no
// edit here. Help goes to standard output, whereas complaints go to standard error.
void Usage() {
  std::printf(
      "%s\n"
      "       korvab-spectra --help\n"
      "\n"
      "Computes the response spectra of record files, of any number of points, and writes them as one\n"
      "table: a row per record, damping ratio and period. The records are PEER NGA-West2 .AT2, COSMOS\n"
      "Volume 1 and 2, USGS SMC, or plain columns of numbers (a time and a value a line, or values\n"
      "alone with --dt); a directory gives every regular file in it, in name order, and the files in\n"
      "it that are not records are named and left out. For every record one line on standard error\n"
      "says what was read: layout, points, step, units and peak in g.\n"
      "\n"
      "  korvab-spectra records/ -o spectra.csv --plot psa.svg\n"
      "  korvab-spectra --damping 0.02,0.05 --rotd H1.AT2 H2.AT2 -o rotd.csv\n"
      "\n"
      "Options:\n"
      "%s"
      "\n"
      "Exit status: 0 the table is written; 1 a file could not be read or an output not written; 2 a\n"
      "record refused (the message says the file, line and reason), no record at all, or bad usage.\n",
      SpectraUsageLine().c_str(), OptionHelp(SpectraOptions(), 24).c_str());
}

// Returns the status so that a caller can report and leave in one statement.
int BadUsage(const std::string& what) {
  std::fprintf(stderr, "korvab-spectra: %s\n%s\n", what.c_str(), SpectraUsageLine().c_str());
  return INPUT_ERROR;
}

// Six significant digits without trailing zeros: 0.005 stays "0.005" and 1234567 becomes
// "1.23457e+06".
std::string Shown(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A record's peak in g beyond these is more likely values in other units than a motion.
constexpr double PGA_HIGH = 5.0, PGA_LOW = 1e-5;

// A reader's message without the file's name: "line 7: the file ends ...", "cannot open: ...".
std::string Reason(const std::string& path, const std::string& error) {
  // With the path "a.at2", "a.at2:7: the file ends" leaves "7: the file ends", whose digits run up
  // to a colon, so "line " is put before it. "a.at2: cannot open" has no digit after the colon and
  // merely loses its leading space. A message that does not start with the path is returned whole.
  if (error.compare(0, path.size() + 1, path + ":") != 0) return error;
  std::string rest = error.substr(path.size() + 1);
  const std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string::npos && rest[digits] == ':') return "line " + rest;
  return rest.substr(rest.find_first_not_of(' '));
}

// A file to read: named on the command line, or found in a directory named there.
struct Input {
  std::string path;
  // Decides what an unreadable file means: one named by the user fails the run unless skipping was
  // asked for, one found in a directory is reported and left out.
  bool named = true;
};

// The line korvab-deck prints of a record, and its peak in g.
std::string RecordLine(const Record& r, double& pga) {
  // The peak is kept in the record's own units until the end. The strict comparison below keeps
  // the first of equal peaks, and a record of zeros reports 0 at time 0.
  double peak = 0.0, at = 0.0;
  for (int k = 0; k < r.npts; ++k) {
    const double v = std::fabs(static_cast<double>(r.acc[static_cast<std::size_t>(k)]));
    if (v > peak) {
      peak = v;
      // A record with times of its own gives the time directly; otherwise point 400 of a record
      // starting at 0 with a step of 0.005 s is at 2 s.
      at = r.times.empty() ? r.start + k * r.dt : r.times[static_cast<std::size_t>(k)];
    }
  }
  std::string line = r.path + ": " + KindName(r.kind) + (r.what.empty() ? "" : " " + r.what) + ", " +
                     std::to_string(r.npts) + " points, ";
  line += r.times.empty() ? "step " + Shown(r.dt) + " s" : "variable step over " + Shown(r.times.back() - r.times.front()) + " s";
  line += std::string(", units ") + UnitsName(r.units);
  if (r.units != Units::Unknown) line += ", peak " + Shown(peak * UnitsToG(r.units)) + " g at " + Shown(at) + " s";
  if (!r.station.empty()) line += ", station " + r.station;
  if (!r.component.empty()) line += ", component " + r.component;
  // Set whatever the units are, so the caller has to rule out unknown units before it relies on
  // this value.
  pga = peak * UnitsToG(r.units);
  return line;
}

// n points span n - 1 steps: 1001 points at 0.01 s last 10 s, not 10.01.
double Duration(const Record& r) { return r.times.empty() ? (r.npts - 1) * r.dt : r.times.back() - r.times.front(); }

// Why the periods look like frequencies, or "": every period longer than 1 s and the list decreasing,
// or a period longer than 20 s and than a record's whole duration.
std::string FrequenciesWarning(const SpectraRequest& request, const std::vector<const Record*>& records) {
  // Periods that came from frequencies have already been converted at the user's word, so there is
  // nothing to suspect.
  if (request.fromFrequencies) return "";
  const std::vector<double>& p = request.periods;
  if (p.size() >= 2) {
    // The list 10, 5, 2 is suspected; 10, 5, 1 is not, because 1 is not above 1, and neither is a
    // single period, which the test on the size leaves to the loop below.
    bool decreasing = p[0] > 1.0;
    for (std::size_t k = 1; k < p.size() && decreasing; ++k) decreasing = p[k] > 1.0 && p[k] < p[k - 1];
    if (decreasing) return "--periods: every period is longer than 1 s and the list decreases: are they frequencies in Hz?";
  }
  for (const Record* r : records) {
    for (double period : p) {
      // The first record and period that match end the search, so one example is named however
      // many there are.
      if (period > 20.0 && period > Duration(*r)) {
        return "--periods: the period " + Shown(period) + " s is longer than 20 s and than the " + Shown(Duration(*r)) +
               " s of " + r->path + ": are they frequencies in Hz?";
      }
    }
  }
  return "";
}

// Shown drops needless decimals, so 50 gives "RotD50" and 100 gives "RotD100".
std::string PercentileName(double q) { return "RotD" + Shown(q); }

// Two components of one station show the station once; units of g and cm/s2 show as "g+cm/s2".
std::string Joined(const std::string& a, const std::string& b, const char* between) {
  return a == b ? a : a + between + b;
}

// The standard period set, as korvab reads it from its own FREQ.DAT.
bool StandardPeriods(std::vector<float>& PER) {
  // Each failure is reported here, before false is returned, and leaves PER untouched; the caller
  // has only to stop.
  const std::string path = StandardFreqFile();
  if (path.empty()) {
    std::fprintf(stderr, "korvab-spectra: no FREQ.DAT beside the program: give --periods or --frequencies\n");
    return false;
  }
  FrequencyFile file = ReadFrequencyFile(path, NFREQ);
  if (file.status != FrequencyFile::Status::Ok) {
    std::fprintf(stderr, "korvab-spectra: %s\n", file.message.c_str());
    return false;
  }
  PER = std::move(file.PER);
  return true;
}

// A curve of the picture: a record's (or pair's) spectrum at one damping ratio, and its legend label.
struct Curves {
  // The three containers run in parallel: entry i of each belongs to the same curve, and Add
  // extends them together. WritePlot hands out pointers into files, so the curves must outlive the
  // plot.
  std::deque<SpectralFile> files;
  std::vector<std::string> labels;
  std::vector<bool> rotd;

  // Adds one curve per damping ratio from a block of rows that starts at firstRow. A plain record
  // starts at 0; a RotD result holds one block per percentile, and the caller passes the start of
  // the block it wants.
  void Add(const std::string& label, const OscillatorSet& set, const SpectraValues& v, std::size_t firstRow,
           bool isRotD) {
    // The columns are looked up by name once, at the first call, and the indexes reused after
    // that.
    static const int RD = ColumnIndex("RD"), RV = ColumnIndex("RV"), PRV = ColumnIndex("PRV"),
                     AA = ColumnIndex("AA"), PAA = ColumnIndex("PAA"), RATIO = ColumnIndex("RATIO");
    const std::size_t NPER = set.periods.size();
    for (std::size_t K = 0; K < set.damping.size(); ++K) {
      SpectralFile f;
      // These are text fields of fixed width, filled with blanks so that they hold no
      // indeterminate bytes.
      std::memset(f.MTIT, ' ', sizeof f.MTIT);
      std::memset(f.EQN, ' ', sizeof f.EQN);
      f.DAMP = static_cast<float>(set.damping[K]);
      f.NPER = static_cast<std::int32_t>(NPER);
      for (std::size_t J = 0; J < NPER; ++J) {
        // Rows go damping by damping, with the periods running fastest: with 3 periods, the third
        // period of the second ratio is firstRow + 1 * 3 + 2, or firstRow + 5.
        const SpectraValues::Row& row = v.rows[firstRow + K * NPER + J];
        // A column that does not exist (a negative index) or a value that is not a number is
        // stored as 0.
        auto at = [&row](int c) { return c < 0 || std::isnan(row.value[c]) ? 0.0f : static_cast<float>(row.value[c]); };
        SpectralRow r;
        r.PER = static_cast<float>(set.periods[J]);
        r.RD = at(RD), r.RV = at(RV), r.PRV = at(PRV), r.AA = at(AA), r.PAA = at(PAA), r.RATIO = at(RATIO);
        f.rows.push_back(r);
      }
      char damping[48];
      std::snprintf(damping, sizeof damping, ", %.1f%% damping", static_cast<double>(f.DAMP) * 100.0);
      files.push_back(std::move(f));
      // The damping ratio, such as ", 5.0% damping" for 0.05, is added to the label when there are
      // several to tell apart.
      labels.push_back(label + (set.damping.size() > 1 ? damping : ""));
      rotd.push_back(isRotD);
    }
  }
};

// Draws the collected curves as one overlaid picture. It runs after the tables are committed, so a
// failure here changes the exit status but leaves the tables in place.
int WritePlot(const std::string& name, PlotKind kind, const Curves& curves) {
  MotionPlot plot;
  plot.stem = "spectra";
  plot.overlay = true;
  for (std::size_t i = 0; i < curves.files.size(); ++i) {
    if (kind == PlotKind::Sa && curves.rotd[i]) continue;  // RotD gives no absolute acceleration
    plot.curves.push_back(&curves.files[i]);
    plot.labels.push_back(curves.labels[i]);
  }
  // Tested before the output is opened, so a picture without curves does not touch the file.
  if (plot.curves.empty()) {
    std::fprintf(stderr, "korvab-spectra: %s: no curve to draw\n", name.c_str());
    return INPUT_ERROR;
  }
  Scene scene;
  switch (kind) {
    case PlotKind::Psa: scene = BuildValueSpectrum(plot, Spectrum::PseudoAcceleration); break;
    case PlotKind::Sd: scene = BuildValueSpectrum(plot, Spectrum::Displacement); break;
    case PlotKind::Sa: scene = BuildValueSpectrum(plot, Spectrum::Acceleration); break;
    case PlotKind::Tripartite: scene = BuildTripartite(plot); break;
  }
  CommandOutput out;
  std::string error;
  if (!out.Open(name, error)) {
    std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
    return FILE_ERROR;
  }
  // The picture writers take a path, not a stream, so they are pointed at the temporary file. When
  // there is none, they write to the requested name directly.
  const std::string& path = out.TemporaryName().empty() ? name : out.TemporaryName();
  // The format follows the requested name, not the temporary one. The name must have at least four
  // characters, or the subtraction would wrap; an ending other than .svg or .png is written as
  // PDF.
  const std::string extension = name.substr(name.size() - 4);
  bool written = false;
  if (extension == ".svg") {
    written = WriteSvg(scene, path, error);
  } else if (extension == ".png") {
    written = WritePng(scene, path, 2.0, error);
  } else {
    written = WritePdf(scene, path, error);
  }
  if (!written) {
    std::fprintf(stderr, "korvab-spectra: %s: cannot write: %s\n", name.c_str(), error.c_str());
    return FILE_ERROR;
  }
  // The writers have filled the file themselves, without going through out.Write, so all that
  // remains is to put it in place.
  if (!out.CommitWritten(error)) {
    std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
    return FILE_ERROR;
  }
  return OK;
}

// Runs the whole command in a fixed order: options, input list, checks that no output replaces a
// named record, periods, threads, then one of two paths. The streaming path reads, computes and
// forgets a chunk at a time; the other holds every record, because processing, RotD and the extra
// tables need them together. Both paths write rows through computeSome and meet again at the
// commits. The lambdas share the local state by reference, above all status, results, progress and
// error.
int Spectra(int argc, char** argv) {
  const SpectraCommandLine line = ParseSpectraCommandLine(argc, argv, std::getenv("KORVAB_THREADS"));
  switch (line.stop) {
    case SpectraCommandLine::Stop::Help: Usage(); return OK;
    case SpectraCommandLine::Stop::Version: std::printf("korvab-spectra %s\n", KORVAB_VERSION); return OK;
    case SpectraCommandLine::Stop::BadUsage: return BadUsage(line.message);
    case SpectraCommandLine::Stop::None: break;
  }
  const SpectraRequest& request = line.request;
  // Checked before a record is read, so that a picture that cannot be made does not cost a full
  // computation first.
  if (!line.plot.empty() && !line.plot.ends_with(".svg") && !CairoOutputAvailable()) {
    return BadUsage("--plot " + line.plot + ": this build writes SVG only (cairo was not found when it was configured)");
  }

  // The files: those named, and every regular file of the directories named, in name order.
  std::vector<Input> inputs;
  // Holds the files given by name, without those found in directories. An output that matches one
  // of these is refused; one that matches a directory's file makes that file be skipped instead.
  std::vector<std::string> named;
  int status = OK;
  for (const std::string& path : line.inputs) {
    std::error_code ec;
    // With an error code the test gives false for a path that does not exist, so a missing file
    // goes on to the reader and is reported there like other unreadable files.
    if (!fs::is_directory(path, ec)) {
      inputs.push_back({path, true});
      named.push_back(path);
      continue;
    }
    std::vector<std::string> entries;
    // The error code form reports a failed step without throwing. The loop then ends, and the test
    // after it tells a failure from a normal end.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code, so that one entry that cannot be examined is left out without the
      // whole directory counting as unreadable.
      std::error_code regular;
      if (it->is_regular_file(regular)) entries.push_back(it->path().filename().string());
    }
    if (ec) {
      std::fprintf(stderr, "korvab-spectra: %s: cannot read the directory: %s\n", path.c_str(), ec.message().c_str());
      status = FILE_ERROR;
      // Goes on to the next input so that several bad directories are all reported before the run
      // stops.
      continue;
    }
    // Directories are listed in no particular order; sorting makes the table's rows the same from
    // run to run. Names compare character by character, so "R10" comes before "R2".
    std::sort(entries.begin(), entries.end());
    const std::string prefix = path.ends_with("/") ? path : path + "/";
    for (const std::string& e : entries) inputs.push_back({prefix + e, false});
  }
  if (status != OK) return status;
  // Must come before any output is opened. An empty name stands for standard output or for no
  // picture, and has nothing to compare.
  for (const std::string* output : {&line.output, &line.plot}) {
    if (!output->empty() && SameFile(*output, named)) {
      std::fprintf(stderr, "korvab-spectra: %s names one of the records; the output would replace it\n", output->c_str());
      return INPUT_ERROR;
    }
  }
  // A directory's file that is this command's own output is not read as a record.
  std::vector<std::string> outputs;
  for (const std::string* output : {&line.output, &line.plot}) {
    if (!output->empty()) outputs.push_back(*output);
  }
  {
    // The names of the saved records depend on the records' paths, so the extra outputs can be
    // listed only now that the directories are expanded.
    std::vector<std::string> inputPaths;
    for (const Input& in : inputs) inputPaths.push_back(in.path);
    for (const std::string& output : ExtraOutputNames(line.extras, line.output, line.format, inputPaths)) {
      if (SameFile(output, named)) {
        std::fprintf(stderr, "korvab-spectra: %s names one of the records; the output would replace it\n",
                     output.c_str());
        return INPUT_ERROR;
      }
      outputs.push_back(output);
    }
  }

  std::vector<float> standard;
  // The standard set is read when no periods were given; otherwise the vector stays empty and the
  // request's own periods are used.
  if (request.periods.empty() && !StandardPeriods(standard)) return FILE_ERROR;
  const OscillatorSet set = OscillatorsOf(request, standard);

  // The cap of 1024 applies to the number found automatically, not to one the user gave.
  const int threads = line.threads > 0 ? line.threads : std::min(AvailableProcessors(), 1024);
  ThreadPool pool(threads);
  pool.Start();
  // A null pointer means a single thread: the loops below then run on the calling thread. The pool
  // is declared before extras, which is given this pointer, and so is destroyed after it.
  Workers* workers = threads > 1 ? &pool : nullptr;
  // Processing and the tables beside the main one take every record at once, as RotD does.
  Extras extras(line.extras, line.format, line.output, workers);
  const ExtrasRequest& wanted = line.extras;
  // Saving processed records needs no term of its own, because ExtrasUsageError requires
  // processing with it.
  const bool together = request.rotd || wanted.process || wanted.measures || wanted.fas || !wanted.ductility.empty();

  // The files are read in parallel, a chunk at a time, and what was read said in order. Without RotD
  // each chunk is computed and written before the next is read, so that what is kept stays the same
  // whatever the number of records; RotD pairs records from anywhere in the list: all are read first.
  const std::size_t chunk = static_cast<std::size_t>(std::max(4 * threads, 32));
  std::vector<RecordResult> results(inputs.size());
  // Chars rather than bools: vector<bool> packs several flags into one byte, and workers setting
  // neighbouring flags at the same time would race.
  std::vector<char> ours(inputs.size(), 0);
  // Reads inputs first to last - 1. Each call of read touches the slots of its own index alone, so
  // no lock is needed. Nothing is printed here; acceptRange reports the results afterwards in
  // input order.
  auto readRange = [&](std::size_t first, std::size_t last) {
    auto read = [&](int k) {
      const std::size_t i = first + static_cast<std::size_t>(k);
      const Input& in = inputs[i];
      // Files given by name need no such test, since an output that matches one has already
      // stopped the run.
      if (!in.named && !outputs.empty() && SameFile(in.path, outputs)) {
        ours[i] = 1;
        return;
      }
      results[i] = ReadRecordFile(in.path, line.read);
    };
    const int n = static_cast<int>(last - first);
    if (workers) {
      workers->ForEach(n, RefOf(read));
    } else {
      for (int k = 0; k < n; ++k) read(k);
    }
  };
  ProgressCounter progress;
  progress.total = static_cast<double>(inputs.size());
  std::size_t accepted = 0;
  // Reports a range that readRange has filled and appends pointers to the usable records. Those
  // pointers lead into results, whose entries must stay untouched while they are in use. An error
  // raises status but does not end the loop, so the other bad files of the range are named too;
  // the caller must test status afterwards.
  auto acceptRange = [&](std::size_t first, std::size_t last, std::vector<const Record*>& into) {
    for (std::size_t i = first; i < last; ++i) {
      const Input& in = inputs[i];
      RecordResult& result = results[i];
      if (ours[i]) {
        std::fprintf(stderr, "%s: skipped: an output of this command\n", in.path.c_str());
        // A file left out will not reach ComputeSpectra, so its share of the progress is counted
        // here.
        progress.Add(1.0);
        continue;
      }
      if (!result) {
        if (!in.named || line.skipUnreadable) {
          std::fprintf(stderr, "%s: skipped: %s\n", in.path.c_str(), Reason(in.path, result.error).c_str());
        } else {
          std::fprintf(stderr, "korvab-spectra: %s\n", result.error.c_str());
          // std::max keeps a later unreadable file (1) from lowering the status set by a refused
          // record (2).
          status = std::max(status, result.unreadable ? FILE_ERROR : INPUT_ERROR);
        }
        progress.Add(1.0);
        continue;
      }
      const Record& r = *result.record;
      double pga = 0.0;
      // Built even when --quiet hides it, because the same call finds the peak needed for the
      // check below.
      const std::string said = RecordLine(r, pga);
      if (!line.quiet) std::fprintf(stderr, "%s\n", said.c_str());
      // Without units the values cannot be converted, so this is an error even for a file found in
      // a directory and even when unreadable files are skipped.
      if (r.units == Units::Unknown) {
        std::fprintf(stderr, "korvab-spectra: %s: the file does not say its units: give --units g, cm/s2 or m/s2\n",
                     r.path.c_str());
        status = std::max(status, INPUT_ERROR);
        continue;
      }
      // A warning alone: the record is still used. A motion of 0.3 g whose cm/s2 values are taken
      // as g would peak near 294 and be caught; a record of zeros falls under the lower limit.
      if (pga > PGA_HIGH || pga < PGA_LOW) {
        std::fprintf(stderr, "korvab-spectra: warning: %s: a peak of %s g: are the values in cm/s\u00b2 or m/s\u00b2?\n",
                     r.path.c_str(), Shown(pga).c_str());
      }
      into.push_back(&r);
      ++accepted;
    }
  };
  // The warnings about the periods, each once: periods that look like frequencies; in double precision
  // periods shorter than a record's step (a period that is its step but for the float32 of the
  // standard set is not shorter), one line for every such record.
  bool frequenciesSaid = false;
  std::size_t coarse = 0;
  std::string firstCoarse;
  // Dereferencing the result requires at least one period in the set.
  const double shortest = *std::min_element(set.periods.begin(), set.periods.end());
  auto warn = [&](const std::vector<const Record*>& some) {
    // The flag lives outside the lambda because warn runs once per chunk on the streaming path.
    if (!frequenciesSaid) {
      if (const std::string why = FrequenciesWarning(request, some); !why.empty()) {
        std::fprintf(stderr, "korvab-spectra: warning: %s\n", why.c_str());
        frequenciesSaid = true;
      }
    }
    if (request.precision != Precision::Double) return;
    for (const Record* r : some) {
      // For a record with times of its own, the last interval stands for its step.
      const double step = r->times.empty() ? r->dt : r->times.back() - r->times[r->times.size() - 2];
      // The float32 nearest 0.01 is about 2e-8 below it in proportion, well within the margin of
      // 1e-6, so it does not count as shorter. The counter moves only for records that qualify,
      // and the first of them gives its path.
      if (shortest < step * (1.0 - 1e-6) && coarse++ == 0) firstCoarse = r->path;
    }
  };
  // Called after the last warn, when the count is complete, so that many records share one line.
  auto sayCoarse = [&] {
    if (coarse == 0) return;
    const std::string which =
        coarse == 1 ? firstCoarse : std::to_string(coarse) + " records (the first " + firstCoarse + ")";
    std::fprintf(stderr,
                 "korvab-spectra: warning: periods down to %s s are shorter than the step of %s: the continuous "
                 "peak follows the interpolation, not the ground\n",
                 Shown(shortest).c_str(), which.c_str());
  };
  auto noRecord = [&] {
    std::fprintf(stderr, "korvab-spectra: %s\n", inputs.size() == 1 ? "the file is not a record" : "no file is a record");
    return INPUT_ERROR;
  };

  CommandOutput table;
  std::string error;
  // The header goes out as soon as the table is open, ahead of any rows. Both kinds of failure
  // leave their reason in error.
  auto openTable = [&] {
    if (table.Open(line.output, error) && table.Write(TableHeader(line.format), error)) return true;
    std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
    return false;
  };
  Curves curves;
  // The spectra of some records, their rows written to the table in order.
  auto computeSome = [&](const std::vector<const Record*>& some) -> int {
    // The results come in the order of the records. Accelerations() is null unless processing has
    // left double-precision values to use in place of the records' own.
    const std::vector<SpectraValues> values =
        ComputeSpectra(some, set, request.freeVibration, workers, threads, &progress, extras.Accelerations());
    // The whole batch is checked first, so a refusal stops the run before any row of this batch is
    // written.
    for (std::size_t i = 0; i < some.size(); ++i) {
      if (!values[i].refused.empty()) {
        std::fprintf(stderr, "korvab-spectra: %s: %s\n", some[i]->path.c_str(), values[i].refused.c_str());
        return INPUT_ERROR;
      }
    }
    // Each record's rows written out on the workers, then put in the table in order.
    std::vector<std::string> rows(some.size());
    // Each call fills the string of its own index, which lets the workers format without a lock.
    auto format = [&](int i) {
      const Record& r = *some[static_cast<std::size_t>(i)];
      rows[static_cast<std::size_t>(i)] =
          TableRows(line.format, {{r.path, r.name, r.station, r.component, UnitsName(r.units), extras.ProcessingOf(r)}},
                    set, values[static_cast<std::size_t>(i)]);
    };
    if (workers) {
      workers->ForEach(static_cast<int>(some.size()), RefOf(format));
    } else {
      for (int i = 0; i < static_cast<int>(some.size()); ++i) format(i);
    }
    // Writing stays on the calling thread because the order of the rows must follow the records,
    // whichever worker finished first.
    for (std::size_t i = 0; i < some.size(); ++i) {
      if (!table.Write(rows[i], error)) {
        std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
        return FILE_ERROR;
      }
      // clear alone would keep the memory; shrink_to_fit asks for it back, so the text of a large
      // batch can go as it is written.
      rows[i].clear();
      rows[i].shrink_to_fit();
      // The values are copied into the curves, so a picture does not depend on the records or
      // results that are dropped later.
      if (!line.plot.empty()) curves.Add(some[i]->name.empty() ? some[i]->path : some[i]->name, set, values[i], 0, false);
    }
    return OK;
  };

  if (!together) {
    if (!openTable()) return FILE_ERROR;
    ProgressBar bar(progress, !line.quiet);
    // The last chunk may be short: 70 files in chunks of 32 go as 0 to 31, 32 to 63 and 64 to 69.
    for (std::size_t first = 0; first < inputs.size(); first += chunk) {
      const std::size_t last = std::min(inputs.size(), first + chunk);
      readRange(first, last);
      std::vector<const Record*> some;
      acceptRange(first, last, some);
      // Tested after the whole chunk has been reported and before it is computed, so later chunks
      // are not read once a file has failed.
      if (status != OK) return status;
      warn(some);
      // A chunk made up of skipped files gives an empty list, and there is nothing to compute.
      if (!some.empty()) {
        if (const int computed = computeSome(some); computed != OK) return computed;
      }
      // Frees the chunk's records before the next is read, which is what bounds the memory. The
      // pointers in some dangle from here on, so nothing may keep them past this loop.
      for (std::size_t i = first; i < last; ++i) results[i] = RecordResult{};
    }
    // Judged over all chunks, since one without a record is no error as long as another has some.
    if (accepted == 0) return noRecord();
    sayCoarse();
  } else {
    readRange(0, inputs.size());
    std::vector<const Record*> records;
    acceptRange(0, inputs.size(), records);
    if (status != OK) return status;
    if (records.empty()) return noRecord();
    warn(records);
    sayCoarse();
    // Replaces the pointers in records by pointers to the processed copies that extras owns, so
    // the pairs, spectra and tables below use those. The warnings above therefore speak of the
    // records as read.
    if (const int processed = extras.Process(records); processed != OK) return processed;
    // The pairs of horizontal components for RotD: those named by --pair, then those the headers pair.
    struct Pair {
      // The pointers refer to records held by results or extras, both of which outlive the pairs;
      // points is the length the two have in common.
      const Record *a, *b;
      int points;
    };
    std::vector<Pair> pairs;
    if (request.rotd) {
      std::vector<bool> taken(records.size(), false);
      // Gives the position in records or -1. The text is compared first; SameFile then catches
      // another spelling of the same path, such as "./H1.AT2" for "H1.AT2".
      auto find = [&](const std::string& path) -> int {
        for (std::size_t i = 0; i < records.size(); ++i) {
          if (records[i]->path == path || SameFile(path, {records[i]->path})) return static_cast<int>(i);
        }
        return -1;
      };
      std::vector<std::pair<int, int>> chosen;
      for (const auto& [a, b] : request.pairs) {
        const int i = find(a), j = find(b);
        if (i < 0 || j < 0) return BadUsage("--pair " + a + "," + b + ": " + (i < 0 ? a : b) + " is not one of the records");
        if (taken[static_cast<std::size_t>(i)] || taken[static_cast<std::size_t>(j)]) {
          return BadUsage("--pair " + a + "," + b + ": a record in two pairs");
        }
        taken[static_cast<std::size_t>(i)] = taken[static_cast<std::size_t>(j)] = true;
        chosen.emplace_back(i, j);
      }
      // PairComponents sees only the records not yet paired and answers with positions in that
      // shorter list; index leads back. If records 1 and 2 of 0 to 3 are taken, rest holds 0 and
      // 3, and its pair (0, 1) means records 0 and 3.
      std::vector<const Record*> rest;
      std::vector<int> index;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (!taken[i]) {
          rest.push_back(records[i]);
          index.push_back(static_cast<int>(i));
        }
      }
      const ComponentPairs found = PairComponents(rest);
      for (const auto& [a, b] : found.pairs) chosen.emplace_back(index[a], index[b]);
      for (const std::string& note : found.notes) std::fprintf(stderr, "korvab-spectra: RotD: %s\n", note.c_str());
      for (const auto& [i, j] : chosen) {
        const Record& a = *records[static_cast<std::size_t>(i)];
        const Record& b = *records[static_cast<std::size_t>(j)];
        const int points = std::min(a.npts, b.npts);
        // Two records can be combined point by point if both have a constant step and the steps
        // are exactly equal, or both have times of their own that agree over the common points. A
        // mixture of the two kinds is refused.
        bool same = a.times.empty() == b.times.empty();
        if (same && a.times.empty()) same = a.dt == b.dt;
        if (same && !a.times.empty()) {
          same = std::equal(a.times.begin(), a.times.begin() + points, b.times.begin());
        }
        if (!same) {
          std::fprintf(stderr, "korvab-spectra: RotD: %s and %s have different steps (%s and %s): refused\n",
                       a.path.c_str(), b.path.c_str(), a.times.empty() ? (Shown(a.dt) + " s").c_str() : "times of its own",
                       b.times.empty() ? (Shown(b.dt) + " s").c_str() : "times of its own");
          return INPUT_ERROR;
        }
        std::fprintf(stderr, "korvab-spectra: RotD: %s + %s\n", a.path.c_str(), b.path.c_str());
        if (a.npts != b.npts) {
          std::fprintf(stderr,
                       "korvab-spectra: RotD: %s has %d points and %s %d: taken over their common %d points from the "
                       "start\n",
                       a.path.c_str(), a.npts, b.path.c_str(), b.npts, points);
        }
        pairs.push_back({&a, &b, points});
      }
    }
    if (!openTable()) return FILE_ERROR;
    // Each pair counts as one more unit of work, added before the bar is made and matched by the
    // Add after its computation.
    progress.total += static_cast<double>(pairs.size());
    ProgressBar bar(progress, !line.quiet);
    // The records are all in memory here, but computing them in batches still limits how many
    // results and formatted rows exist at once.
    for (std::size_t first = 0; first < records.size(); first += chunk) {
      const std::vector<const Record*> some(
          records.begin() + static_cast<std::ptrdiff_t>(first),
          records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), first + chunk)));
      if (const int computed = computeSome(some); computed != OK) return computed;
    }
    // The pairs come after the rows of all the single records, in the order chosen: those from
    // --pair first, then those found from the headers.
    for (const Pair& p : pairs) {
      const SpectraValues values =
          ComputeRotDRows(*p.a, *p.b, p.points, set, request.percentiles, request.freeVibration, workers,
                          extras.Accelerations());
      progress.Add(1.0);
      if (!values.refused.empty()) {
        std::fprintf(stderr, "korvab-spectra: RotD of %s and %s: %s\n", p.a->path.c_str(), p.b->path.c_str(),
                     values.refused.c_str());
        return INPUT_ERROR;
      }
      // One set of names per percentile, in the order of request.percentiles. The percentile's
      // name, such as "RotD50", takes the place of the component.
      std::vector<RowNames> names;
      const std::string name = Joined(p.a->name, p.b->name, " + ");
      for (double q : request.percentiles) {
        names.push_back({p.a->path + "+" + p.b->path, name, Joined(p.a->station, p.b->station, "+"), PercentileName(q),
                         Joined(UnitsName(p.a->units), UnitsName(p.b->units), "+"), extras.ProcessingOf(*p.a)});
      }
      if (!table.Write(TableRows(line.format, names, set, values), error)) {
        std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
        return FILE_ERROR;
      }
      if (!line.plot.empty()) {
        // The rows of one percentile: 100 periods and 2 damping ratios make 200, so the third
        // percentile starts at row 400.
        const std::size_t per = set.periods.size() * set.damping.size();
        for (std::size_t q = 0; q < request.percentiles.size(); ++q) {
          curves.Add((name.empty() ? p.a->path + "+" + p.b->path : name) + ", " + PercentileName(request.percentiles[q]),
                     set, values, q * per, true);
        }
      }
    }
    // Written before the main table is committed, so a failure here ends the run with neither it
    // nor the extra tables put in place.
    if (const int written = extras.WriteTables(records, set.periods, set.damping); written != OK) return written;
  }
  // The main table is committed first, then the extra ones, then the picture is made; a failure at
  // one step stops those after it but does not undo those before.
  if (!table.Commit(error)) {
    std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
    return FILE_ERROR;
  }
  if (const int committed = extras.Commit(); committed != OK) return committed;
  if (!line.plot.empty()) return WritePlot(line.plot, line.plotKind, curves);
  return OK;
}

}  // namespace

// Turns an exception that reaches this point into a message and an exit status. bad_alloc is
// caught first because it derives from std::exception and would otherwise get the general
// handler's text.
int main(int argc, char** argv) {
  try {
    return Spectra(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "korvab-spectra: out of memory\n");
    return FILE_ERROR;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvab-spectra: %s\n", e.what());
    return FILE_ERROR;
  }
}
