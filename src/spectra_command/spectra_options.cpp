/*
 * Turns the command's arguments into a request and settings, or into a reason to stop. One table
 * of options serves the usage line and the argument scan, and the id in each row selects the case
 * that checks and stores the value. The small parsers at the top refuse text with anything left
 * over, so a mistyped number becomes a usage error and not a shortened value. Rules that join
 * several options are checked after the scan, which makes them independent of the order on the
 * command line.
 */
#include "spectra_options.h"

#include <cmath>
#include <cstdlib>

namespace {

// Each id ties a row of the table to its case in ParseSpectraCommandLine. With the extras built
// in, an id without a case here goes to ParseExtraOption, so the extras' ids must differ from
// these.
enum Option {
  PERIODS, FREQUENCIES, DAMPING, PRECISION, FREE_VIBRATION, ROTD, PERCENTILES, PAIR, UNITS, DT, SKIP_UNREADABLE,
  OUTPUT, FORMAT, PLOT, PLOT_KIND, THREADS, QUIET, HELP, VERSION
};

// The items of a comma-separated list, each without the blanks around it.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // An item of blanks alone becomes empty: the first erase takes it all, and in the second npos
    // + 1 wraps to 0. Empty items are kept, so "1, ,2" gives three items and an empty text gives
    // one; the callers refuse them.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    items.push_back(item);
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// A whole text that is a finite number.
bool NumberOf(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "5s" fails on the leftover s. The finite
  // test refuses "inf", "nan" and an overflow such as "1e999".
  return *end == '\0' && std::isfinite(value);
}

// A thread count from 1 to 1024, blanks around it allowed; 0 for anything else.
int ThreadCount(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  const std::string number = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  // strtol would accept a sign, hence the test of the first character. A number too large for long
  // comes back as LONG_MAX and fails the upper limit.
  if (*end != '\0' || number[0] == '+' || number[0] == '-' || n < 1 || n > 1024) return 0;
  return static_cast<int>(n);
}

#if KORVAB_SPECTRA_EXTRAS
// The command's rows with those of the extras before --help and --version.
OptionTable WithExtras(OptionTable table) {
  // Counting two back from the end relies on the help and version rows staying last in the table
  // below.
  table.insert(table.end() - 2, ExtraOptions().begin(), ExtraOptions().end());
  return table;
}
#else
OptionTable WithExtras(OptionTable table) { return table; }
#endif

}  // namespace

const OptionTable& SpectraOptions() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const OptionTable TABLE = WithExtras({
      {PERIODS, "--periods", "", "LIST", "periods in seconds, comma separated (default: the standard set of 143)"},
      {FREQUENCIES, "--frequencies", "", "LIST", "frequencies in Hz instead of periods, comma separated"},
      {DAMPING, "--damping", "", "LIST", "damping ratios from 0 to below 1, comma separated (default 0.05)"},
      {PRECISION, "--precision", "", "double|program",
       "double (default): exact for the record as linear between its points,\n"
       "with the peaks between them; program: the deck program's float32 values"},
      {FREE_VIBRATION, "--free-vibration", "", "S",
       "seconds of zeros after each record, where long-period peaks may come\n(double precision only)"},
      {ROTD, "--rotd", "", "", "RotD50 and RotD100 of the pairs of horizontal components as well"},
      {PERCENTILES, "--percentiles", "", "LIST", "the RotD percentiles, 0 to 100 (default 50,100)"},
      {PAIR, "--pair", "", "A,B", "pair the records of files A and B for RotD (may be given more than once)"},
      {UNITS, "--units", "", "g|cm/s2|m/s2", "the units of a column file (the other layouts say theirs)"},
      {DT, "--dt", "", "SECONDS", "the step of a column file of values without times"},
      {SKIP_UNREADABLE, "--skip-unreadable", "", "",
       "leave out a named file that is not a record (a directory's are always\nleft out), named on standard error"},
      {OUTPUT, "-o", "", "FILE", "write the table to FILE (never one of the records) instead of standard output"},
      {FORMAT, "--format", "", "csv|json", "the table as CSV (default) or as JSON lines, an object a row"},
      {PLOT, "--plot", "", "FILE", "draw the spectra of every record in one picture: FILE.svg, .png or .pdf"},
      {PLOT_KIND, "--plot-kind", "", "KIND", "psa (default), tripartite, sd or sa"},
      {THREADS, "--threads", "", "N",
       "compute on N threads (default: KORVAB_THREADS, else every processor the\nprocess may use)"},
      {QUIET, "--quiet", "", "", "no line per record and no progress bar on standard error"},
      {HELP, "--help", "", "", "this text", false},
      {VERSION, "--version", "", "", "the version", false},
  });
  return TABLE;
}

// Made from the same table that the scan uses, so an option added there also reaches the usage
// line.
const std::string& SpectraUsageLine() {
  static const std::string LINE = UsageLine("usage: korvab-spectra", SpectraOptions(), "RECORD|DIR...", 100);
  return LINE;
}

// Arguments are taken in order and the first one that stops the parse decides the result: --help
// before a bad option gives the help, after it the error. threadsVariable may be null.
SpectraCommandLine ParseSpectraCommandLine(int argc, const char* const* argv, const char* threadsVariable) {
  SpectraCommandLine line;
  SpectraRequest& request = line.request;
  // Records the error in line and returns a copy of it, so that a case can report and leave in one
  // statement.
  auto bad = [&line](const std::string& message) {
    line.stop = SpectraCommandLine::Stop::BadUsage;
    line.message = message;
    return line;
  };
  bool periodsGiven = false, frequenciesGiven = false;
  ArgumentScan scan(argc, argv, SpectraOptions(), {.singleDash = true});
  for (ScannedArgument a = scan.Next(); a.kind != ScannedArgument::End; a = scan.Next()) {
    if (a.kind == ScannedArgument::Name) {
      line.inputs.emplace_back(a.text);
      continue;
    }
    if (a.kind == ScannedArgument::Unknown) return bad("unknown option " + std::string(a.name));
    if (a.kind == ScannedArgument::ValueMissing) return bad(std::string(a.text) + " needs a value");
    const std::string& value = a.value;
    switch (a.row->id) {
      case HELP: line.stop = SpectraCommandLine::Stop::Help; return line;
      case VERSION: line.stop = SpectraCommandLine::Stop::Version; return line;
      case PERIODS:
      case FREQUENCIES: {
        const bool frequencies = a.row->id == FREQUENCIES;
        (frequencies ? frequenciesGiven : periodsGiven) = true;
        // Clearing first makes a repeated option replace the earlier list: --periods 1 --periods
        // 2,3 leaves 2 and 3.
        request.periods.clear();
        request.periodTexts.clear();
        request.fromFrequencies = frequencies;
        for (const std::string& item : SplitList(value)) {
          double v = 0.0;
          if (!NumberOf(item, v) || !(v > 0.0)) {
            return bad(std::string(a.row->name) + ": '" + item + "' is not a " +
                       (frequencies ? "frequency" : "period") + " greater than zero");
          }
          // Frequencies are stored as periods while the text stays as typed: 4 Hz gives 0.25 s
          // beside "4". The two lists must keep the same length and order.
          request.periods.push_back(frequencies ? 1.0 / v : v);
          request.periodTexts.push_back(item);
        }
        break;
      }
      case DAMPING:
        request.damping.clear();
        request.dampingTexts.clear();
        for (const std::string& item : SplitList(value)) {
          double v = 0.0;
          // Zero damping is accepted and 1 is refused. NumberOf comes first because v means
          // nothing until it succeeds.
          if (!NumberOf(item, v) || !(v >= 0.0 && v < 1.0)) {
            return bad("--damping: '" + item + "' is not a damping ratio from 0 to below 1");
          }
          request.damping.push_back(v);
          request.dampingTexts.push_back(item);
        }
        break;
      case PRECISION:
        if (value == "double") {
          request.precision = Precision::Double;
        } else if (value == "program") {
          request.precision = Precision::Program;
        } else {
          return bad("--precision wants double or program, not " + value);
        }
        break;
      case FREE_VIBRATION:
        if (!NumberOf(value, request.freeVibration) || !(request.freeVibration >= 0.0)) {
          return bad("--free-vibration wants a duration of 0 s or more, not " + value);
        }
        break;
      case ROTD: request.rotd = true; break;
      case PERCENTILES:
        request.percentiles.clear();
        for (const std::string& item : SplitList(value)) {
          double v = 0.0;
          if (!NumberOf(item, v) || !(v >= 0.0 && v <= 100.0)) {
            return bad("--percentiles: '" + item + "' is not a percentile from 0 to 100");
          }
          request.percentiles.push_back(v);
        }
        break;
      case PAIR: {
        const std::vector<std::string> two = SplitList(value);
        // A comma always separates, so a file name containing one yields three items and is
        // refused. The two names are compared as typed.
        if (two.size() != 2 || two[0].empty() || two[1].empty() || two[0] == two[1]) {
          return bad("--pair wants two record files A,B, not " + value);
        }
        // Pairs add up over repeated options, unlike the lists above, which start again.
        request.pairs.emplace_back(two[0], two[1]);
        break;
      }
      case UNITS:
        if (!UnitsNamed(value, line.read.units)) return bad("--units wants g, cm/s2 or m/s2, not " + value);
        break;
      case DT:
        if (!NumberOf(value, line.read.dt) || !(line.read.dt > 0.0)) {
          return bad("--dt wants a step in seconds greater than zero, not " + value);
        }
        break;
      case SKIP_UNREADABLE: line.skipUnreadable = true; break;
      case OUTPUT: line.output = value; break;
      case FORMAT:
        if (value == "csv") {
          line.format = TableFormat::Csv;
        } else if (value == "json") {
          line.format = TableFormat::Json;
        } else {
          return bad("--format wants csv or json, not " + value);
        }
        break;
      case PLOT: {
        // Only the text from the last dot counts, so "run.v2.png" gives ".png". The comparison is
        // case-sensitive, and a name without a dot has an empty extension, which is refused.
        const std::size_t dot = value.find_last_of('.');
        const std::string extension = dot == std::string::npos ? "" : value.substr(dot);
        if (extension != ".svg" && extension != ".png" && extension != ".pdf") {
          return bad("--plot wants a file name ending in .svg, .png or .pdf, not " + value);
        }
        line.plot = value;
        break;
      }
      case PLOT_KIND:
        if (value == "psa") {
          line.plotKind = PlotKind::Psa;
        } else if (value == "tripartite") {
          line.plotKind = PlotKind::Tripartite;
        } else if (value == "sd") {
          line.plotKind = PlotKind::Sd;
        } else if (value == "sa") {
          line.plotKind = PlotKind::Sa;
        } else {
          return bad("--plot-kind wants psa, tripartite, sd or sa, not " + value);
        }
        break;
      case THREADS:
        // Zero can mean failure here because it is outside the accepted range; in line.threads it
        // also means that no count was given.
        line.threads = ThreadCount(value);
        if (!line.threads) return bad("--threads wants a whole number from 1 to 1024, not '" + value + "'");
        break;
      case QUIET: line.quiet = true; break;
#if KORVAB_SPECTRA_EXTRAS
      default:
        if (std::string why; !ParseExtraOption(a.row->id, value, line.extras, why)) return bad(why);
        break;
#endif
    }
  }
  // The flags are needed because both options fill the same list, where the later one has already
  // replaced the earlier.
  if (periodsGiven && frequenciesGiven) return bad("--periods and --frequencies: give one of them");
  // The value is tested and not the option's presence, so --free-vibration 0 is accepted with the
  // program precision.
  if (request.precision == Precision::Program && request.freeVibration != 0.0) {
    return bad("--free-vibration is for --precision double: the program's arithmetic ends with the record");
  }
  // An empty variable counts as unset; the command line wins.
  if (line.threads == 0 && threadsVariable && *threadsVariable) {
    line.threads = ThreadCount(threadsVariable);
    if (!line.threads) {
      return bad("KORVAB_THREADS wants a whole number from 1 to 1024, not '" + std::string(threadsVariable) + "'");
    }
  }
  // Pairs have a use only for RotD, so --pair turns it on even without --rotd.
  if (!request.pairs.empty()) request.rotd = true;
#if KORVAB_SPECTRA_EXTRAS
  // Checked after the scan, since it needs the final output name as well as the extras.
  if (const std::string why = ExtrasUsageError(line.extras, line.output); !why.empty()) return bad(why);
#endif
  // Comes last, so a mistake in the options is reported before missing inputs; --help and
  // --version have returned by now and need no input.
  if (line.inputs.empty()) return bad("no record file or directory");
  return line;
}
