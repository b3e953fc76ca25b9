#pragma once

#include "unit.h"

constexpr int MAXPTS = 20000;  // points of a motion

// The current motion as read: its cards and its values. One instance, overwritten for each motion;
// preparing it for the computation leaves it as it is.
struct Motion {
  char EQN[10][6];              // earthquake name
  char DATFMT[16];              // format of the value records
  float FACTOR = 1.0f;          // normalisation factor
  int NPTS = 0;                 // points in the accelerogram
  int NUSED = 0;                // points used in the response computation
  float DT = 0.0f;              // time step; 0 or less: time-value pairs
  char OUTFIL[20];              // stem of the spectral data file names
  char DATFIL[40];              // the value file, blank for values in the deck
  int IUNIT = DECK_UNIT;        // unit the header cards and values come from: DECK_UNIT or VALUES_UNIT
  int IEQDT = 1;                // 1: uniform step; 0: time-value pairs
  long nameCardLine = 0;        // the deck line of the name card, where messages find DATFMT
  float ACC[MAXPTS + 1];        // ACC[1..NPTS], in g; cleared to 0.0 before each motion is read
  // TIM[1..NPTS], seconds, of a variable-step motion. Never cleared between motions: beyond a
  // motion's points it keeps what earlier motions left (nothing reads it there).
  float TIM[MAXPTS + 1];
};

// The first time of a variable-step motion that does not exceed the one before, as ReadValues
// finds it, for FinishMotionInput to refuse when it lies within the points used.
struct TimesFault {
  int k = 0;      // TIM(k); 0 for none
  long line = 0;  // the line it was read from
};
