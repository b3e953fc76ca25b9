#pragma once

constexpr int MAXPER = 200;   // periods of a period set
constexpr int NFREQ = 143;    // frequencies of the standard set

// The periods at which every spectrum of the run is computed, with the label the listing prints.
struct PeriodSet {
  int NPER = 0;
  float PER[MAXPER + 1] = {};   // PER[1..NPER], seconds; element 0 unused
  char RESOLUTION[8][6];        // eight 6-character pieces, blank padded
};

// Sets RESOLUTION to the label of the standard set.
void LabelStandardSet(PeriodSet& periods);
