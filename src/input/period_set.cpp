#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "deck.h"
#include "fatal.h"
#include "guarded.h"

#ifndef KORVAB_FREQ_INSTALLED
#define KORVAB_FREQ_INSTALLED "/usr/local/share/korvab/FREQ.DAT"
#endif

void LabelStandardSet(PeriodSet& periods) {
  static const char LABEL[] = "ZEL STANDARD, 143 POINTS";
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
    if (!(periods.PER[j] > 0.0f)) return RefuseItem("PER", j, periods.PER[j], lines, "is not greater than zero");
  }
  std::memset(periods.RESOLUTION, ' ', sizeof periods.RESOLUTION);
  std::memcpy(periods.RESOLUTION, LABEL, sizeof LABEL - 1);
  return outcome;
}

const char* StandardFreqLocation() {
  // Next to an installed program first (<prefix>/bin/korvab and <prefix>/share/korvab/FREQ.DAT),
  // then where the build was configured to install it. Found once.
  static const std::string location = [] {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      if (char* slash = std::strrchr(self, '/')) {
        *slash = '\0';
        const std::string beside = std::string(self) + "/../share/korvab/FREQ.DAT";
        if (access(beside.c_str(), R_OK) == 0) return beside;
      }
    }
    return std::string(KORVAB_FREQ_INSTALLED);
  }();
  return location.c_str();
}

void LoadStandardPeriods(PeriodSet& periods) {
  float FREQ[NFREQ + 1] = {};
  periods.NPER = NFREQ;
  Unit& unit = LookUpUnit(FREQ_UNIT);
  char cause[200];
  const FileUse use{"the standard frequency file"};
  if (!OpenUnit(unit, FREQ_UNIT, "FREQ.DAT", true, OpenStatus::Old, cause, sizeof cause, &use)) {
    FatalStop("FREQ.DAT: cannot open the standard frequency file: %s (the standard set is installed as %s;"
              " copy it into the current directory)", cause, StandardFreqLocation());
  }
  long lines[NFREQ + 1];
  Statement st = BeginListRead(unit, Guard::Fatal);
  for (int k = 1; k <= periods.NPER; ++k) {
    Read(st, FREQ[k]);
    lines[k] = unit.recordNumber;
  }
  EndStatement(st);
  for (int k = 1; k <= periods.NPER; ++k) {
    if (!(FREQ[k] > 0.0f)) {
      char value[40];
      ShowReal(FREQ[k], value, sizeof value);
      FatalStop("FREQ.DAT:%ld: frequency %d is %s; every frequency must be greater than zero", lines[k], k, value);
    }
  }
  CloseUnit(unit, nullptr, 0);
  for (int j = 1; j <= periods.NPER; ++j) periods.PER[j] = 1.0f / FREQ[periods.NPER + 1 - j];
}
