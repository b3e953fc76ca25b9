// The small decks and helpers the fault tests share.
#pragma once

#include <string>

#include "run_program.h"

namespace faults {

using namespace program_runs;

// Whether a run as nobody can reach the program and a scratch folder, so that the rows that need
// permissions to hold can run; when not, they are passed over.
inline bool PermissionsHold() {
  static const bool hold = [] {
    Scratch s;
    return s.Run({"--version"}, Limits{RLIM_INFINITY, true}).status == 0;
  }();
  return hold;
}

inline const fs::perms READ_ONLY_FOLDER = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

inline const std::string VALUES =
    " 0.000000 0.050000 0.120000 0.300000 0.180000-0.050000-0.250000-0.310000\n"
    "-0.120000 0.070000 0.160000 0.110000 0.020000-0.060000-0.090000-0.040000\n"
    " 0.010000 0.030000 0.020000 0.000000-0.010000-0.005000 0.000000 0.000000\n";

// Two damping ratios, three periods of the user, the spectral data files QUAKE.020 and QUAKE.050.
inline const std::string SMALL_DECK =
    "FAULTS                                                       U   W 0           1\n"
    "2 0.02 0.05\n"
    "3 0.1 0.5 1.0\n"
    "PULSE                                                                           \n"
    "   24    0      0.01QUAKE               \n"
    "\n" +
    VALUES;

// Three damping ratios at 200 periods: a report of about 130,000 bytes, no data files.
inline std::string LargeDeck() {
  std::string deck =
      "FAULTS                                                       U     0           1\n"
      "3 0.0 0.02 0.05\n"
      "200\n";
  for (int j = 1; j <= 200; ++j) deck += std::to_string(0.05 + 0.01 * j) + (j % 8 == 0 ? "\n" : " ");
  deck +=
      "PULSE                                                                           \n"
      "   24    0      0.01\n"
      "\n" +
      VALUES;
  return deck;
}

// Values from the data file named on the data-file card; no spectra. NHEAD header cards come first.
// The card after the motion is what the input-error report echoes.
inline std::string DataFileDeck(const std::string& name, int nhead = 0) {
  return "FAULTS                                                       U     " + std::to_string(nhead) +
         "           1\n"
         "0\n"
         "0\n"
         "FROM A FILE                                                                     \n"
         "    3           0.01\n" +
         name + "\nTHE CARD AFTER\n";
}

// The report of an unobstructed run of the deck, to compare a failed run's report with.
inline std::string FullReport(const std::string& deck) {
  Scratch s;
  WriteBytes(s.work() / "deck.inp", deck);
  Outcome o = s.Run({"deck.inp", "report.lst"});
  EXPECT_EQ(o.status, 0) << o.err;
  return ReadBytes(s.work() / "report.lst");
}

inline bool EndsWithCrLf(const std::string& text) {
  return text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

// The El Centro deck with NEQ 2 (holding the first motion only), and the cards of a second motion.
struct TwoMotions {
  std::string first, second;
};

inline TwoMotions ElCentroTwice() {
  std::string deck = ReadBytes(ELCENTRO / "elcentro.inp");
  EXPECT_EQ(deck.substr(75, 6), "    1\n") << "NEQ is no longer in columns 76-80 of the option card";
  deck.replace(75, 5, "    2");
  const auto motion = deck.find("IMPERIAL VALLEY");
  return TwoMotions{deck, deck.substr(motion)};
}

}  // namespace faults
