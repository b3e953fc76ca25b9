#pragma once

constexpr int MAXDMP = 10;  // damping ratios of a run

// The options of the run and its damping ratios, read once from the first cards of the deck.
struct RunOptions {
  char MTIT[10][6];           // run title
  char RES[1];                // "U": the user period list; anything else the standard set
  char WRT[1];                // "W": write the spectral data files
  int NHEAD = 0;              // header cards of every motion
  int NEQ = 0;                // motions in the deck
  int NDAMP = 0;              // damping ratios
  float DAMPS[MAXDMP + 1] = {};  // DAMPS[1..NDAMP]; element 0 unused
};
