// korvab-deck: a deck of korvab from accelerogram files, one motion per record.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deck_builder.h"
#include "motion.h"
#include "options.h"
#include "record_file.h"
#include "static_storage.h"

namespace fs = std::filesystem;

namespace {

// Takes the usage line and the option list from DeckOptions, the table the parser scans with, so a
// row added there appears here too; the prose and the exit statuses are kept by hand. It goes to
// standard output because the user asked for it, unlike BadUsage's lines.
void Usage() {
  std::printf(
      "%s\n"
      "       korvab-deck --help\n"
      "\n"
      "Writes an input deck of korvab that computes the response spectra of the records, one motion\n"
      "each: PEER NGA-West2 .AT2, COSMOS Volume 1 and 2 acceleration, USGS SMC, or plain columns of\n"
      "numbers (a time and a value a line, or values alone with --dt). The deck names a record's own\n"
      "file where korvab can read it as it stands, and copies its values into the deck otherwise.\n"
      "For every record one line on standard error says what was read: layout, points, step, units\n"
      "and peak in g; a second says how the deck takes its values.\n"
      "\n"
      "  korvab-deck records/*.AT2 records/*.smc > run.inp\n"
      "  korvab run.inp run.lst\n"
      "\n"
      "Options:\n"
      "%s"
      "\n"
      "Exit status: 0 the deck is written; 1 a file could not be read or the deck not written;\n"
      "2 a record refused (the message says the file, line and reason) or bad usage; with\n"
      "--skip-unreadable, 2 when no file is a record.\n",
      DeckUsageLine().c_str(), OptionHelp(DeckOptions(), 19).c_str());
}

int BadUsage(const std::string& what) {
  std::fprintf(stderr, "korvab-deck: %s\n%s\n", what.c_str(), DeckUsageLine().c_str());
  return 2;
}

// The temporary file of -o, removed when a signal ends the command.
char TEMPORARY[PATH_MAX + 64] = "";

// Runs as a signal handler, hence a fixed char array and unlink instead of a std::string or a
// stream. An empty TEMPORARY means there is nothing to remove. Restoring the default action and
// raising the signal again makes the process end by that signal, so its caller sees an interrupted
// command and not an ordinary exit.
void RemoveTemporary(int signal) {
  if (TEMPORARY[0]) unlink(TEMPORARY);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool SameFile(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  const bool exists = stat(output.c_str(), &out) == 0;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(output, ec), ec);
  for (const std::string& input : inputs) {
    struct stat in {};
    // Device and inode together identify a file, so a hard link, a symbolic link or another
    // spelling of the path is recognised. When either file cannot be examined, as with an output
    // that does not exist yet, the resolved path names are compared instead.
    if (exists && stat(input.c_str(), &in) == 0) {
      if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return true;
    } else if (fs::weakly_canonical(fs::absolute(input, ec), ec) == resolved) {
      return true;
    }
  }
  return false;
}

// write may take only part of what it is given: if 4096 of 10000 bytes go out, the next call
// starts at byte 4096 and offers the other 5904. A call interrupted by a signal is repeated, and
// the callers read errno when this returns false.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the deck to `name`: a regular file (or a new name) through a temporary file beside it,
// renamed onto it once complete, keeping its permission bits; a symbolic link's target is replaced.
// Anything else (a device, a FIFO, a file with other hard links, which all its names must see) is
// written directly.
int WriteDeck(const std::string& name, const std::string& deck) {
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    const int fd = open(name.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || !WriteAll(fd, deck) || close(fd) != 0) {
      std::fprintf(stderr, "korvab-deck: %s: cannot write: %s\n", name.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  std::error_code ec;
  // Links are resolved first so that the temporary file lands in the directory of the real target:
  // rename cannot cross file systems, and renaming onto the unresolved name would replace the link
  // itself.
  const fs::path target = fs::weakly_canonical(fs::absolute(name, ec), ec);
  std::string leaf = ".";  // built in steps: GCC 12 warns falsely (-Wrestrict) on "." + string
  leaf += target.filename().string();
  leaf += ".korvab-deck-XXXXXX";
  const std::string temporary = (target.parent_path() / leaf).string();
  // The array must also hold the terminating null, hence >=. A name cut short by snprintf would
  // lose the XXXXXX ending that mkstemp requires.
  if (temporary.size() >= sizeof TEMPORARY) {
    std::fprintf(stderr, "korvab-deck: %s: the name is too long\n", name.c_str());
    return 1;
  }
  // The handlers go in before mkstemp creates the file, so that a signal arriving just after its
  // creation still removes it.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, RemoveTemporary);
  std::snprintf(TEMPORARY, sizeof TEMPORARY, "%s", temporary.c_str());
  // mkstemp puts the name it chose into TEMPORARY itself, which is why the handler, the rename and
  // the unlink below use that array and not `temporary`.
  const int fd = mkstemp(TEMPORARY);
  if (fd < 0) {
    TEMPORARY[0] = '\0';
    std::fprintf(stderr, "korvab-deck: %s: cannot create a file beside it: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  // mkstemp makes a file only its owner can use, so the mode has to be set. A new deck gets what
  // an ordinary creation would give: with a umask of 022, 0666 becomes 0644. The umask can only be
  // read by setting it, so the second call puts it back.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, deck);
  // Saved now because close may change errno. Failures of close and rename replace it only while
  // `ok` still holds, so the message gives the first cause.
  int cause = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    cause = errno;
  }
  if (ok && rename(TEMPORARY, target.c_str()) != 0) {
    ok = false;
    cause = errno;
  }
  if (!ok) {
    unlink(TEMPORARY);
    TEMPORARY[0] = '\0';
    std::fprintf(stderr, "korvab-deck: %s: cannot write: %s\n", name.c_str(), std::strerror(cause));
    return 1;
  }
  // The temporary name is gone after the rename; emptying the array tells the handler that nothing
  // is left to remove.
  TEMPORARY[0] = '\0';
  return 0;
}

std::string Shown(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A record's peak in g beyond these is more likely values in other units than a motion.
constexpr double PGA_HIGH = 5.0, PGA_LOW = 1e-5;

// A reader's message without the file's name: "line 7: the file ends ...", "cannot open: ...".
std::string Reason(const std::string& path, const std::string& error) {
  if (error.compare(0, path.size() + 1, path + ":") != 0) return error;
  std::string rest = error.substr(path.size() + 1);
  const std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string::npos && rest[digits] == ':') return "line " + rest;
  return rest.substr(rest.find_first_not_of(' '));
}

// Why the periods look like frequencies, or "": every period longer than 1 s and the list decreasing,
// or a period longer than 20 s and than a record's whole duration.
std::string FrequenciesWarning(const std::vector<std::string>& periods, const std::vector<Record>& records) {
  std::vector<double> p;
  for (const std::string& text : periods) p.push_back(std::strtod(text.c_str(), nullptr));
  if (p.size() >= 2) {
    // The periods 10, 5, 2 give the warning; 10, 5, 0.5 do not, since one is not above 1 s. A
    // single period shows no order, so it is left to the test below.
    bool decreasing = p[0] > 1.0;
    for (std::size_t k = 1; k < p.size() && decreasing; ++k) decreasing = p[k] > 1.0 && p[k] < p[k - 1];
    if (decreasing) return "--periods: every period is longer than 1 s and the list decreases: are they frequencies in Hz?";
  }
  for (const Record& r : records) {
    // Points bound one interval fewer than their number: 4001 points at 0.005 s last 20 s. A
    // period of 25 s would be reported for that record, but not if every record lasted 40 s.
    const double duration = r.times.empty() ? (r.npts - 1) * r.dt : r.times.back() - r.times.front();
    for (double period : p) {
      if (period > 20.0 && period > duration) {
        return "--periods: the period " + Shown(period) + " s is longer than 20 s and than the " + Shown(duration) +
               " s of " + r.path + ": are they frequencies in Hz?";
      }
    }
  }
  return "";
}

}  // namespace

// Runs the command in an order that puts the refusals first: the options and the output name are
// checked before a record is read, every record is read before the deck is built, and the output
// is opened last. Returns the exit status.
int MakeDeck(int argc, char** argv) {
  const DeckCommandLine line = ParseDeckCommandLine(argc, argv);
  if (line.stop == DeckCommandLine::Stop::Help) {
    Usage();
    return 0;
  }
  if (line.stop == DeckCommandLine::Stop::BadUsage) return BadUsage(line.message);
  const DeckRequest& request = line.request;
  const ReadOptions& options = line.read;
  const std::string& output = line.output;
  const std::vector<std::string>& paths = line.paths;
  const bool skipUnreadable = line.skipUnreadable;
  if (const std::string why = CheckRequest(request); !why.empty()) {
    std::fprintf(stderr, "korvab-deck: %s\n", why.c_str());
    return 2;
  }
  if (!output.empty() && SameFile(output, paths)) {
    std::fprintf(stderr, "korvab-deck: -o %s names one of the records; the deck would replace it\n", output.c_str());
    return 2;
  }

  std::vector<Record> records;
  int status = 0;
  for (const std::string& path : paths) {
    RecordResult result = ReadRecordFile(path, options);
    if (!result) {
      if (skipUnreadable) {
        std::fprintf(stderr, "%s: skipped: %s\n", path.c_str(), Reason(path, result.error).c_str());
      } else {
        std::fprintf(stderr, "korvab-deck: %s\n", result.error.c_str());
        // The loop goes on after a bad file so that one run reports them all. The larger status
        // wins: an unreadable file (1) and a refused record (2) together give 2.
        status = std::max(status, result.unreadable ? 1 : 2);
      }
      continue;
    }
    Record& r = *result.record;
    double peak = 0.0, at = 0.0;
    for (int k = 0; k < r.npts; ++k) {
      const double v = std::fabs(static_cast<double>(r.acc[static_cast<std::size_t>(k)]));
      // The strict comparison keeps the first of equal peaks. A record of zeros keeps a peak of 0
      // at 0 s.
      if (v > peak) {
        peak = v;
        at = r.times.empty() ? r.start + k * r.dt : r.times[static_cast<std::size_t>(k)];
      }
    }
    std::string line = path + ": " + KindName(r.kind) + (r.what.empty() ? "" : " " + r.what) + ", " +
                       std::to_string(r.npts) + " points, ";
    line += r.times.empty() ? "step " + Shown(r.dt) + " s" : "variable step over " + Shown(r.times.back() - r.times.front()) + " s";
    line += std::string(", units ") + UnitsName(r.units);
    if (r.units != Units::Unknown) line += ", peak " + Shown(peak * UnitsToG(r.units)) + " g at " + Shown(at) + " s";
    if (!r.station.empty()) line += ", station " + r.station;
    if (!r.component.empty()) line += ", component " + r.component;
    std::fprintf(stderr, "%s\n", line.c_str());
    const double pga = peak * UnitsToG(r.units);
    // Values of 200 cm/s² taken as g give a peak of 200, far above 5, and are reported. So is a
    // record of zeros, which lies below the lower limit. This only warns; the record is still
    // used.
    if (r.units != Units::Unknown && (pga > PGA_HIGH || pga < PGA_LOW)) {
      std::fprintf(stderr, "korvab-deck: warning: %s: a peak of %s g: are the values in cm/s\u00b2 or m/s\u00b2?\n",
                   path.c_str(), Shown(pga).c_str());
    }
    records.push_back(std::move(r));
  }
  if (status != 0) return status;
  // Reached only with --skip-unreadable, since otherwise a file that failed has already set the
  // status; the parser guarantees at least one path.
  if (records.empty()) {
    if (paths.size() == 1) {
      std::fprintf(stderr, "korvab-deck: the file is not a record\n");
    } else {
      std::fprintf(stderr, "korvab-deck: none of the %zu files is a record\n", paths.size());
    }
    return 2;
  }
  if (const std::string why = FrequenciesWarning(request.periods, records); !why.empty()) {
    std::fprintf(stderr, "korvab-deck: warning: %s\n", why.c_str());
  }

  const DeckResult deck = BuildDeck(records, request);
  if (!deck.ok) {
    std::fprintf(stderr, "korvab-deck: %s\n", deck.error.c_str());
    return 2;
  }
  // Pairs motion i with record i, so BuildDeck must return the motions in the order of `records`,
  // one for each.
  for (std::size_t i = 0; i < deck.motions.size(); ++i) {
    const MotionPlan& m = deck.motions[i];
    if (m.truncated) {
      std::fprintf(stderr, "korvab-deck: warning: %s: only the first %d of its %d points are taken (--truncate)\n",
                   records[i].path.c_str(), m.npts, records[i].npts);
    }
    if (!m.datfil.empty()) {
      std::fprintf(stderr, "  motion %zu (%s): read from '%s' with %s, factor %s\n", i + 1, m.stem.c_str(),
                   m.datfil.c_str(), m.datfmt.c_str(), m.factor.c_str());
    } else {
      std::fprintf(stderr, "  motion %zu (%s): values copied into the deck (%s), factor %s\n", i + 1, m.stem.c_str(),
                   m.why.c_str(), m.factor.c_str());
    }
  }
  // Standard output carries the deck alone; the reports above go to standard error so that a
  // redirected deck stays readable by korvab.
  if (output.empty()) {
    if (!WriteAll(1, deck.text)) {
      std::fprintf(stderr, "korvab-deck: standard output: cannot write: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
  return WriteDeck(output, deck.text);
}

// Turns exceptions into a message and status 1, as the functions above do not catch them.
int main(int argc, char** argv) {
  try {
    return MakeDeck(argc, argv);
  } catch (const std::bad_alloc&) {
    // Nothing is written before every record is read and the deck made: no output is left half done.
    std::fprintf(stderr, "korvab-deck: %s\n", OUT_OF_MEMORY);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvab-deck: %s\n", e.what());
    return 1;
  }
}
