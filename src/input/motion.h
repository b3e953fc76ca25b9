#pragma once

constexpr int MAXPTS = 20000;  // points of a motion

// The current motion: its cards, its values and, once prepared, its ground-motion peaks.
// One instance, overwritten for each motion.
struct Motion {
  char EQN[10][6];              // earthquake name
  char DATFMT[16];              // format of the value records
  float FACTOR = 1.0f;          // normalisation factor
  int NPTS = 0;                 // points read; after preparation, the points used
  int NUSED = 0;                // points used in the response computation
  float DT = 0.0f;              // time step; for a variable-step motion, after preparation, the last interval
  char OUTFIL[20];              // stem of the spectral data file names
  char DATFIL[40];              // the value file; after the values are read, the spectral data file name
  int IUNIT = 5;                // unit the header cards and values come from: 5 or 8
  int IEQDT = 1;                // 1: uniform step; 0: time-value pairs
  long nameCardLine = 0;        // the deck line of the name card, where messages find DATFMT
  float ACC[MAXPTS + 1];        // ACC[1..NPTS], in g as read, in cm/sec**2 after preparation
  float TIM[MAXPTS + 1];        // TIM[1..NPTS], seconds; never cleared between motions

  // Ground-motion summary.
  float PGD = 0.0f, TPGD = 0.0f;    // peak displacement (cm) and its time
  float PGV = 0.0f, TPGV = 0.0f;    // peak velocity (cm/sec)
  float PGA = 0.0f, TPGA = 0.0f;    // peak acceleration (cm/sec**2)
  float PGAG = 0.0f;                // peak acceleration in g
  float PERLIM = 0.0f;              // shortest reliable period, 2 DT
  float DTPRINT = 0.0f;             // time step the summary shows
};

extern Motion MOTION;
