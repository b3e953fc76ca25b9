#pragma once

#include <cstdint>
#include <string>

#include "io_status.h"
#include "motion.h"
#include "period_set.h"
#include "refusal.h"
#include "run_options.h"

// Readers of the input deck (unit 5) and of a motion's value file (unit 8). A guarded read hands its
// failure back as DeckStatus::InputError; a value the program cannot process comes back as
// DeckStatus::Refused; a failure of a read that is not guarded ends the run.

constexpr char OPTION_CARD_FMT[] = "(10A6,T62,A1,T66,A1,I2,T76,I5)";
constexpr char NAME_CARD_FMT[] = "(10A6,A15,F10.0)";
constexpr char DATA_CARD_FMT[] = "(2I5,F10.0,A20)";
constexpr char DATAFILE_CARD_FMT[] = "(A40)";
constexpr char CARD_IMAGE_FMT[] = "(13A6,A2)";
constexpr char DEFAULT_DATFMT[] = "(8F9.6)";

constexpr int CARDLENGTH = 80;

// Where a card's fields stand: the first column (counted from 1) and the width. The card formats
// above read exactly these columns; a program that writes decks places its fields by them.
struct CardField {
  int column;
  int width;
  constexpr int last() const { return column + width - 1; }
};
// Option card.
constexpr CardField MTIT_FIELD{1, 60};
constexpr CardField RES_FIELD{62, 1};
constexpr CardField WRT_FIELD{66, 1};
constexpr CardField NHEAD_FIELD{67, 2};
constexpr CardField NEQ_FIELD{76, 5};
// Name card: FACTOR runs past column 80, which only this card reads.
constexpr CardField EQN_FIELD{1, 60};
constexpr CardField DATFMT_FIELD{61, 15};
constexpr CardField FACTOR_FIELD{76, 10};
// Data card.
constexpr CardField NPTS_FIELD{1, 5};
constexpr CardField NUSED_FIELD{6, 5};
constexpr CardField DT_FIELD{11, 10};
constexpr CardField OUTFIL_FIELD{21, 20};
// Data-file card.
constexpr CardField DATFIL_FIELD{1, 40};

// The data format that reads a motion's values list-directed: numbers separated by blanks, tabs,
// commas or line ends, as many on a line as there are.
constexpr char LIST_DIRECTED_DATFMT[] = "*";

// Option card, then the damping list (list-directed: NDAMP and that many ratios).
DeckOutcome ReadOptionCard(RunOptions& run);
DeckOutcome ReadDampingList(RunOptions& run);

// The user period list (list-directed: NPER and that many periods), and its label.
DeckOutcome ReadUserPeriods(PeriodSet& periods);
// The standard set from "FREQ.DAT" in the current directory or, when it has none, from the one that
// comes with the program (a note on standard error names it); any failure ends the run.
void LoadStandardPeriods(PeriodSet& periods);

// The cards of one motion, in deck order. ReadNameCard also replaces a FACTOR of 0.0 by 1.0;
// DefaultDataFormat gives a blank DATFMT its default. ReadDatafileCard connects unit 8 when
// the card names a file. ReadValues reads ACC (and TIM for a variable-step motion) from IUNIT.
DeckOutcome ReadNameCard(Motion& motion);
void DefaultDataFormat(Motion& motion);
DeckOutcome ReadDataCard(Motion& motion);
void ReadDatafileCard(Motion& motion, int ieq);
// ReadDatafileCard in its two steps: the card, true when it names a file; then unit 8 connected to it.
bool ReadDatafileName(Motion& motion);
void OpenDatafile(const Motion& motion, int ieq);
// Header card k (from 1) of the motion, from IUNIT.
DeckOutcome ReadHeaderCard(const Motion& motion, int k, char (&card)[CARDLENGTH]);
// The values; for a variable-step motion `fault` receives the first time that does not increase.
// Under the data format `*` they are read list-directed; a slash or a null value before the last of
// them fails like a file that ends too soon (fatal for a uniform step, an input error otherwise).
DeckOutcome ReadValues(Motion& motion, TimesFault& fault);
// Disconnects unit 8 after the values, completes NUSED and refuses a time of a variable-step motion
// that does not increase within the points used.
DeckOutcome FinishMotionInput(Motion& motion, const TimesFault& fault);

// The card that the input-error report echoes: the deck from where its last read stopped. Returns
// End when the deck has no card left, Error with the fault described in `why` when it cannot be read.
IoStatus ReadEchoCard(char (&card)[CARDLENGTH], char* why, int size);

// The damping ratio in thousandths, as the spectral data file's name suffix gives it; 0.01 lifts
// ratios stored a little below a whole thousandth.
std::int32_t DampingThousandths(float damp);

// The places of the standard set that comes with the program, from the executable's own location:
// installed (<prefix>/bin/korvab and <prefix>/share/korvab/FREQ.DAT), and in the build tree
// (build/korvab and build/share/korvab/FREQ.DAT).
struct StandardSetPlaces {
  std::string installed, build;
};
StandardSetPlaces StandardFreqPlaces();
// The first of those places that holds a readable file, as a real path; empty when neither does.
std::string StandardFreqFile();
