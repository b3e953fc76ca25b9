/*
 * Fills the period set of the run, either from the list in the deck or from the standard frequency
 * file. The standard file is looked for in the current directory and then at places worked out
 * from the executable's own path; its frequencies are converted to periods after the file has been
 * read. ReadUserPeriods also sets the label, while LoadStandardPeriods leaves it to a separate
 * call of LabelStandardSet.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "deck.h"
#include "fatal.h"
#include "frequency_file.h"
#include "guarded.h"

#ifndef KORVAB_FREQ_FROM_BINDIR
// Relative to the directory of the executable; a build may define another path.
#define KORVAB_FREQ_FROM_BINDIR "../share/korvab/FREQ.DAT"
#endif

void LabelStandardSet(PeriodSet& periods) {
  static const char LABEL[] = "ZEL STANDARD, 143 POINTS";
  // The label has 24 characters and the field 48 with no closing NUL, so blanks must fill the
  // rest.
  std::memset(periods.RESOLUTION, ' ', sizeof periods.RESOLUTION);
  std::memcpy(periods.RESOLUTION, LABEL, sizeof LABEL - 1);
}

DeckOutcome ReadUserPeriods(PeriodSet& periods) {
  static const char LABEL[] = "USER SPECIFIED RESOLUTION";
  long lines[MAXPER + 1] = {};
  DeckOutcome outcome =
      ReadCountedList("NPER", periods.NPER, MAXPER, "periods", "PER", periods.PER, lines, "period list");
  if (outcome.status != DeckStatus::Ok) return outcome;
  for (int j = 1; j <= periods.NPER; ++j) {
    // The negated test refuses zero, negative periods and NaN alike.
    if (!(periods.PER[j] > 0.0f)) return RefuseItem("PER", j, periods.PER[j], lines, "is not greater than zero");
  }
  std::memset(periods.RESOLUTION, ' ', sizeof periods.RESOLUTION);
  std::memcpy(periods.RESOLUTION, LABEL, sizeof LABEL - 1);
  return outcome;
}

StandardSetPlaces StandardFreqPlaces() {
  StandardSetPlaces places;
  char self[PATH_MAX];
  // readlink adds no closing NUL; one byte is kept free for the one set below.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return places;
  self[n] = '\0';
  char* slash = std::strrchr(self, '/');
  if (!slash) return places;
  // Cutting after the last slash leaves the directory: /usr/bin/korvab becomes /usr/bin/, to which
  // the relative places are added.
  slash[1] = '\0';
  places.installed = std::string(self) + KORVAB_FREQ_FROM_BINDIR;
  places.build = std::string(self) + "share/korvab/FREQ.DAT";
  return places;
}

std::string StandardFreqFile() {
  const StandardSetPlaces places = StandardFreqPlaces();
  for (const std::string* place : {&places.installed, &places.build}) {
    char path[PATH_MAX];
    if (!place->empty() && access(place->c_str(), R_OK) == 0 && realpath(place->c_str(), path)) return path;
  }
  return {};
}

void LoadStandardPeriods(PeriodSet& periods) {
  float FREQ[NFREQ + 1] = {};
  periods.NPER = NFREQ;
  // FREQ.DAT in the current directory first; when there is no such name, the program's own.
  std::string name = "FREQ.DAT";
  struct stat here {};
  // Only a missing name leads to the program's own set. A FREQ.DAT that exists but cannot be
  // opened ends the run below, so it is not silently replaced by other data.
  if (stat("FREQ.DAT", &here) != 0 && errno == ENOENT) {
    name = StandardFreqFile();
    if (name.empty()) {
      const StandardSetPlaces places = StandardFreqPlaces();
      FatalStop("FREQ.DAT: cannot open the standard frequency file: it is neither in the current directory nor"
                " installed with the program (looked for %s and %s)", places.installed.c_str(),
                places.build.c_str());
    }
    ErrorMessage("no FREQ.DAT in the current directory: the standard set is read from %s", name.c_str());
  }
  Unit& unit = LookUpUnit(FREQ_UNIT);
  char cause[200];
  const FileUse use{"the standard frequency file"};
  if (!OpenUnit(unit, name.c_str(), true, OpenStatus::Old, cause, sizeof cause, &use)) {
    FatalStop("%s: cannot open the standard frequency file: %s", name.c_str(), cause);
  }
  long lines[NFREQ + 1];
  std::string message;
  if (!ReadFrequencies(unit, periods.NPER, FREQ, lines, message)) FatalStop("%s", message.c_str());
  CloseUnit(unit, nullptr, 0);
  PeriodsOfFrequencies(FREQ, periods.NPER, periods.PER);
}
