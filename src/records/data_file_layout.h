#pragma once

// The layout of a spectral data file, shared by the program that writes it and the readers of it
// (korvab-plot): the run title (10A6), the motion's name (10A6), a record with NPER, DAMP and the
// legend, then one record per period: J, PER, RD, RV, PRV, AA, PAA and RATIO.

// The legend in columns 11-68 of record 3: the names of the file's contents, in order.
constexpr char DATA_FILE_LEGEND[] = "DATA- MTIT,EQN,NO PTS,DAMP,NO,PER,RD,RV,PRV,AA,PAA,MAG RAT";

constexpr char DATA_FILE_TITLE_FMT[] = "(10A6)";
constexpr char DATA_FILE_COUNT_FMT[] = "(I5,F5.3,A58)";
constexpr char DATA_FILE_ROW_FMT[] = "(I3,7F10.5)";
