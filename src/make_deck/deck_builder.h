#pragma once

#include <string>
#include <vector>

#include "record_file.h"

// Makes an input deck of korvab from records read by the formats library: one motion per record,
// its values either read from the record's own file (a data-file card and a data format that skips
// its header) or copied into the deck.

struct DeckRequest {
  std::vector<std::string> damping{"0.05"};  // the ratios as given, each checked to be a number
  std::vector<std::string> periods;          // a user period set; empty: the standard set
  bool dataFiles = false;                    // option W: the spectral data files
  std::string title;                         // the run title; empty: one of its own
  std::string runDir = ".";                  // where the deck will be run
  bool truncate = false;                     // take the first MAXPTS points of a longer record
};

// What the deck does with one record, for the line the command prints about it.
struct MotionPlan {
  std::string name;      // EQN
  std::string stem;      // OUTFIL
  std::string datfil;    // the data-file card; empty when the values are copied
  std::string datfmt;    // the data format
  std::string factor;    // FACTOR as written
  std::string why;       // for copied values, why the file is not named
  int npts = 0;          // NPTS, after a truncation
  bool truncated = false;
};

struct DeckResult {
  bool ok = false;
  std::string error;     // why there is no deck
  std::string text;      // the deck, lines ending in LF
  int nhead = 0;
  std::vector<MotionPlan> motions;
};

// Why the request cannot make a deck (a damping ratio or period out of range, too many of them), or "".
std::string CheckRequest(const DeckRequest& request);

// The deck of the records, or why there is none: a record beyond the capacity without `truncate`,
// a record whose units are unknown, a step no 10-column field gives.
DeckResult BuildDeck(const std::vector<Record>& records, const DeckRequest& request);

// The shortest text of at most `width` characters that the deck's real fields read back as `value`
// ("0.005", ".001019368"); empty when none fits.
std::string FitReal(float value, int width);
// A ratio written with as many digits as `width` columns hold (".001019368" for 1/981 in 10).
std::string FillReal(double value, int width);
