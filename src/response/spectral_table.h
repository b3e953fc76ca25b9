#pragma once

#include "period_set.h"

// The spectral values of one damping ratio over the period set, indexed like PER.
struct SpectralTable {
  float FRQ[MAXPER + 1];    // frequency, Hz
  float RD[MAXPER + 1];     // relative displacement, cm
  float RV[MAXPER + 1];     // relative velocity, cm/sec
  float PRV[MAXPER + 1];    // pseudo relative velocity, cm/sec
  float AA[MAXPER + 1];     // absolute acceleration, g
  float PAA[MAXPER + 1];    // pseudo absolute acceleration, g
  float RATIO[MAXPER + 1];  // AA / PGAG
  float SPMAX[7];           // SPMAX[1..6]: largest value of each column, RD to RATIO
};
