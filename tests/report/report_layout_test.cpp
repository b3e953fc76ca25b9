// Checks the golden report, data file and console stream of the every_block deck against the layout
// of each block: every literal at its columns, every value field at its columns and of its width, the
// columns in between blank, the lengths of the lines; then the numbers of the table against each other
// and against the data file. The layouts below are written out column by column on their own; they
// share nothing with the formats the program writes with.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format.h"
#include "report.h"

namespace {

// The trailing slash matters, because the tests append "expected/..." straight to this path. The
// golden files are read as they are stored; nothing here runs the program.
const std::string CASE = std::string(KORVAB_SOURCE_DIR) + "/tests/decks/report/every_block/";

// Binary mode keeps each CR and LF as stored, which the record and stream checks depend on. A file
// that can't be opened is reported as a failure and comes back as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records of a file unit: each ends with CR LF, and neither byte occurs inside one.
std::vector<std::string> Records(const std::string& bytes, const std::string& what) {
  std::vector<std::string> records;
  std::size_t at = 0;
  // Each pass takes the bytes up to the next CR LF and moves past both: "ab\r\n\r\n" gives "ab"
  // and then an empty record. Empty input gives no records.
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      // An unterminated tail is reported and left out of the result, so the caller sees only the
      // complete records.
      ADD_FAILURE() << what << ": last record without CR LF";
      break;
    }
    std::string record = bytes.substr(at, end - at);
    // The search above stops at the first CR LF pair, so what can still turn up inside a record is
    // a lone CR or LF, as in "a\nb\r\n". The record isn't stored yet, hence the + 1 for its
    // number.
    EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos) << what << " record " << records.size() + 1;
    records.push_back(record);
    at = end + 2;
  }
  return records;
}

// One piece of a line: a literal, or a field of columns first..last. A field with a text must hold
// exactly that text; an F field must hold w - d - 1 or fewer digits before the point and d after it,
// right-justified, or w asterisks.
enum class Kind { Literal, A, I, F };
// Columns count from 1 and both ends belong to the piece, so its width is last - first + 1. Only F
// fields use d.
struct Piece {
  int first, last;
  Kind kind;
  std::string text;
  int d = 0;
};
// The builders differ in what their text means to CheckLine: a literal must fill its columns
// exactly, a Chars text is padded with blanks on the right, and an Int text is right-justified. An
// empty text on Chars or Int leaves the value open. Fix carries no text, so the tests read such
// values back with Field.
Piece Lit(int first, int last, std::string text) { return {first, last, Kind::Literal, std::move(text)}; }
Piece Chars(int first, int last, std::string text = "") { return {first, last, Kind::A, std::move(text)}; }
Piece Int(int first, int last, std::string text = "") { return {first, last, Kind::I, std::move(text)}; }
Piece Fix(int first, int last, int d) { return {first, last, Kind::F, "", d}; }

using LineLayout = std::vector<Piece>;  // no pieces: an empty record
using Block = std::vector<LineLayout>;

// Resizing also cuts a text that is longer than the width, so pass a width at least as large as
// the text.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Checks one record against its layout; `where` names it in failures.
void CheckLine(const std::string& record, const LineLayout& layout, const std::string& where) {
  if (layout.empty()) {
    EXPECT_EQ(record, "") << where << ": expected an empty record";
    return;
  }
  // Indexed by column number from 1, so it has one slot more than the record and slot 0 stays
  // unused.
  std::vector<bool> covered(record.size() + 1, false);
  int end = 0;
  for (const Piece& p : layout) {
    const int width = p.last - p.first + 1;
    SCOPED_TRACE(where + ", columns " + std::to_string(p.first) + "-" + std::to_string(p.last));
    if (p.kind == Kind::Literal) {
      // This guards the layout itself, not the report. The assertion leaves CheckLine at once, so
      // the remaining pieces of the line are not looked at.
      ASSERT_EQ(static_cast<int>(p.text.size()), width) << "the layout's literal does not fill its columns";
    }
    // Updated before the length test below, so a record that is too short also fails the
    // comparison of its length at the end.
    end = std::max(end, p.last);
    // Skipping the piece keeps substr from starting beyond the end of the record, where it would
    // throw, and lets the other pieces still be checked.
    if (static_cast<int>(record.size()) < p.last) {
      ADD_FAILURE() << "record of " << record.size() << " columns ends inside the piece: [" << record << "]";
      continue;
    }
    const std::string field = record.substr(static_cast<std::size_t>(p.first - 1), static_cast<std::size_t>(width));
    for (int c = p.first; c <= p.last; ++c) covered[static_cast<std::size_t>(c)] = true;
    switch (p.kind) {
      case Kind::Literal: EXPECT_EQ(field, p.text); break;
      case Kind::A:
        // Without a text any characters are accepted here; only the columns are claimed.
        if (!p.text.empty()) {
          EXPECT_EQ(field, Padded(p.text, static_cast<std::size_t>(width)));
        }
        break;
      case Kind::I:
        // The whole field has to match, which enforces right-justification: "   12" passes and "12
        // " does not. Asterisks are what a formatted write leaves when the number doesn't fit.
        EXPECT_TRUE(std::regex_match(field, std::regex(" *-?[0-9]+")) || field == std::string(width, '*')) << field;
        if (!p.text.empty()) {
          // The expected text must not be wider than the field, since the unsigned subtraction
          // would wrap around. With a text given, a field of asterisks fails here although it
          // passed above.
          EXPECT_EQ(field, std::string(static_cast<std::size_t>(width) - p.text.size(), ' ') + p.text);
        }
        break;
      case Kind::F: {
        // Digits before the point are optional, so with d = 3 both " .050" and "2.000" match.
        // Exactly d digits must end the field, which leaves no room for trailing blanks.
        const std::regex shape(" *-?[0-9]*\\.[0-9]{" + std::to_string(p.d) + "}");
        EXPECT_TRUE(std::regex_match(field, shape) || field == std::string(width, '*')) << "[" << field << "]";
        // The search is anchored at the start of the field, so "0.050" and "-0.050" are rejected
        // while " .050" and "10.000" pass.
        EXPECT_FALSE(std::regex_search(field, std::regex("^ *-?0[0-9]*\\."))) << "zero before the point: " << field;
        break;
      }
    }
  }
  // The record must stop at the last column of its rightmost piece. Trailing blanks count: a
  // padded field has to be present at full width, and extra blanks after it are an error.
  EXPECT_EQ(static_cast<int>(record.size()), end) << where << ": length of [" << record << "]";
  for (std::size_t c = 1; c <= record.size(); ++c) {
    if (!covered[c]) {
      EXPECT_EQ(record[c - 1], ' ') << where << ": column " << c << " should be blank";
    }
  }
}

// The layouts, block by block.
const std::string MTIT = "KORVAB REPORT BLOCKS";

// Column 1 holds the carriage-control character as ordinary data: "1" starts a page, "0" skips a
// line. The numbers arrive as text and are compared right-justified, so "3" for NEQ means four
// blanks and a 3.
Block OptionListing(const std::string& wrt, const std::string& nhead, const std::string& neq,
                    const std::string& resolution) {
  return {{Lit(1, 1, "1"), Lit(5, 50, "PROGRAM KORVAB VERSION KORVAM DESIGN VERIFIED "), Lit(51, 59, "2  FEB 82")},
          {},
          {Lit(5, 10, "RUN-- "), Chars(11, 70, MTIT)},
          {},
          {Lit(5, 42, "LISTING OF OPTIONS INPUT TO THE RUN-- ")},
          {Lit(1, 1, "0"), Lit(10, 17, "MTIT  = "), Chars(18, 77, MTIT)},
          {},
          {Lit(10, 18, "WRT    = "), Chars(19, 19, wrt)},
          {},
          {Lit(10, 18, "NHEAD  = "), Int(19, 20, nhead)},
          {},
          {Lit(10, 18, "NEQ    = "), Int(19, 23, neq)},
          {},
          {Lit(10, 22, "RESOLUTION : "), Chars(23, 70, resolution)},
          {Lit(1, 1, "0"), Lit(10, 56, "SEE USER'S GUIDE FOR EXPLANATIONS, IF NECESSARY")}};
}

// The same block opens three kinds of page: the summary, the list of times and the spectral table.
// Its closing empty record belongs to the block.
Block TitlePage(const std::string& eqn) {
  return {{Lit(1, 1, "1"), Lit(5, 15, "RUN TITLE- "), Chars(16, 75, MTIT)},
          {},
          {Lit(5, 21, "EARTHQUAKE NAME- "), Chars(22, 81, eqn)},
          {}};
}

Block HeaderHeading() { return {{Lit(1, 1, "0"), Lit(5, 41, "HEADER CARDS FROM ACCELEROGRAM DECK--")}}; }

// The card takes 80 columns from column 10, so the record is 89 columns long even for a short or
// blank card.
Block CardEcho(const std::string& card) { return {{Chars(10, 89, card)}}; }

Block Summary(const std::string& npts, const std::string& nused) {
  // Adds the time pieces shared by the four maximum lines. The gap between a line's unit, which
  // ends at a different column each time, and column 63 must be blank.
  auto at = [](std::vector<Piece> pieces) {
    for (Piece p : {Lit(63, 72, "AT TIME = "), Fix(73, 82, 5), Lit(83, 87, " SECS")}) pieces.push_back(p);
    return pieces;
  };
  return {{Lit(1, 1, "0")},
          {},
          {},
          {Lit(5, 24, "DATA FOR EARTHQUAKE-")},
          {},
          at({Lit(21, 40, "MAX. DISPLACEMENT = "), Fix(41, 50, 5), Lit(51, 54, " CM.")}),
          {},
          at({Lit(21, 40, "MAX. VELOCITY     = "), Fix(41, 50, 5), Lit(51, 57, " CM/SEC")}),
          {},
          at({Lit(21, 40, "MAX. ACCELERATION = "), Fix(41, 50, 5), Lit(51, 60, " CM/SEC**2")}),
          at({Lit(39, 39, "="), Fix(40, 49, 5), Lit(50, 53, " G'S")}),
          {},
          {Lit(21, 32, "TIME STEP = "), Fix(33, 42, 5), Lit(43, 47, " SECS")},
          {},
          {Lit(21, 59, "NUMBER OF POINTS IN THE ACCELEROGRAM = "), Int(60, 64, npts)},
          {},
          {Lit(21, 68, "NUMBER OF POINTS USED IN RESPONSE COMPUTATION = "), Int(69, 73, nused)}};
}

Block UnequalNote() { return {{}, {Lit(5, 27, "** UNEQUAL DT RECORD **")}}; }

Block NotNormalized() { return {{Lit(1, 1, "0"), Lit(21, 52, "ACCELEROGRAM WAS NOT NORMALIZED.")}}; }

Block Normalized() {
  return {{Lit(1, 1, "0"), Lit(21, 53, "ACCELEROGRAM WAS NORMALIZED BY A "), Lit(54, 63, "FACTOR OF "), Fix(64, 69, 3)},
          {Lit(21, 42, "THE ABOVE VALUES WERE "), Lit(43, 84, "COMPUTED FROM THE NORMALIZED ACCELEROGRAM.")}};
}

Block Warning() {
  // Both numbers have four decimals. In the golden run the period limit is twice the time step: a
  // step of .0200 gives .0400.
  return {{Lit(1, 1, "0"), Lit(21, 61, "WARNING **** SPECTRAL VALUES COMPUTED AT "), Lit(62, 79, "PERIODS LESS THAN "),
           Fix(80, 85, 4), Lit(86, 108, " SECS. ARE NOT RELIABLE")},
          {Lit(34, 56, "SINCE THE TIME STEP IS "), Fix(57, 62, 4), Lit(63, 68, " SECS.")}};
}

Block TimesHeading() {
  return {{Lit(1, 1, "0"), Lit(9, 24, "DAMPING RATIO = "), Fix(25, 28, 2)},
          {},
          {Lit(20, 63, "TIMES AT WHICH MAXIMUM SPECTRAL VALUES OCCUR")},
          {Lit(20, 63, std::string(43, '*') + ",")},
          {Lit(21, 53, "TD = TIME FOR MAX. RELATIVE DISP.")},
          {Lit(21, 53, "TV = TIME FOR MAX. RELATIVE VEL. ")},
          {Lit(21, 52, "TA = TIME FOR MAX. ABSOLUTE ACC.")},
          {}};
}

Block CmpmaxLine() {
  return {{Lit(1, 14, " CMPMAX PER = "), Fix(15, 20, 3), Lit(26, 44, "TIMES FOR MAXIMA --"), Lit(48, 51, "TD ="),
           Fix(52, 59, 4), Lit(63, 66, "TV ="), Fix(67, 74, 4), Lit(78, 81, "TA ="), Fix(82, 89, 4)}};
}

// The time fields start one column further right than in CmpmaxLine, so a line from one routine
// does not pass for the other. The period stands in columns 15-20 in both, which lets the test
// read it the same way from either.
Block UcmpmxLine() {
  return {{Lit(1, 14, " UCMPMX PER = "), Fix(15, 20, 3), Lit(26, 44, "TIMES FOR MAXIMA --"), Lit(48, 52, "TD = "),
           Fix(53, 60, 4), Lit(61, 68, "   TV = "), Fix(69, 76, 4), Lit(77, 84, "   TA = "), Fix(85, 92, 4)}};
}

Block SpectralHeading() {
  return {{Lit(1, 1, "0"), Lit(7, 13, "DAMP = "), Fix(14, 18, 3)},
          {},
          {Lit(50, 64, "SPECTRAL VALUES")},
          {Lit(50, 64, "***************")},
          {},
          {},
          {Lit(6, 8, "NO."), Lit(13, 18, "PERIOD"), Lit(24, 28, "FREQ."), Lit(34, 43, "REL. DISP."),
           Lit(50, 58, "REL. VEL."), Lit(62, 73, "PSU.REL.VEL."), Lit(80, 88, "ABS. ACC."), Lit(92, 103, "PSU.ABS.ACC."),
           Lit(108, 112, "RATIO")},
          {Lit(14, 18, "(SEC)"), Lit(24, 27, "(HZ)"), Lit(37, 40, "(CM)"), Lit(51, 58, "(CM/SEC)"), Lit(64, 71, "(CM/SEC)"),
           Lit(82, 86, "(G'S)"), Lit(96, 100, "(G'S)")},
          {}};
}

// Shared by the rows and the maxima line so their columns agree: five fields of 15 columns from 29
// to 103, then the ratio in 104-112. CheckTable computes the same positions as 29 + 15 * c, so
// change both together.
LineLayout SpectralColumnsFrom29() {
  return {Fix(29, 43, 5), Fix(44, 58, 5), Fix(59, 73, 5), Fix(74, 88, 5), Fix(89, 103, 5), Fix(104, 112, 3)};
}

Block SpectralRow(int j) {
  LineLayout line = {Int(1, 8, std::to_string(j)), Fix(9, 18, 3), Fix(19, 28, 2)};
  for (const Piece& p : SpectralColumnsFrom29()) line.push_back(p);
  return {line};
}

// The values stand in the fourth of five records, which is why the test adds 3 to the index that
// Expect returns. The columns of period and frequency, 20-28, stay blank.
Block Maxima() {
  LineLayout values = {Lit(1, 19, "     MAXIMUM VALUES")};
  for (const Piece& p : SpectralColumnsFrom29()) values.push_back(p);
  return {{}, {Lit(6, 112, std::string(107, '-'))}, {}, values, {}};
}

Block Confirmation(const std::string& name) {
  return {{Lit(1, 1, "0"), Lit(2, 74, "THE ABOVE VALUES HAVE BEEN WRITTEN ON SYSTEM FILES  UNDER THE FILE NAMED "),
           Chars(75, 114, name)}};
}

Block ErrorText() {
  return {{Lit(5, 51, "ERROR IN INPUT DATA *** EVERYTHING COMPUTED AND"),
           Lit(52, 99, "/OR PLOTTED UP TO THIS POINT SHOULD BE ALLRIGHT.")},
          {Lit(29, 83, "THE CARD APPARENTLY CAUSING THE ERROR READS AS FOLLOWS:")}};
}

Block Question() { return {{Lit(1, 1, "0"), Lit(5, 32, "WOULD YOU LIKE TO TRY AGAIN?")}}; }

// Walks the report block by block.
struct Walk {
  // Only a reference is held, so the vector must outlive the walk. The member next is the index of
  // the first record not yet checked, and moves forward only.
  const std::vector<std::string>& records;
  std::size_t next = 0;

  // Checks the next records against a block and returns their index.
  std::size_t Expect(const Block& block, const std::string& name) {
    std::size_t start = next;
    for (std::size_t k = 0; k < block.size(); ++k) {
      std::string where = name + " line " + std::to_string(k + 1) + " (record " + std::to_string(next + 1) + ")";
      if (next >= records.size()) {
        ADD_FAILURE() << where << ": the report has ended";
        return start;
      }
      // The record is used up whether it matches or not. A single wrong record fails alone, but a
      // missing or extra one shifts every block after it, so look at the first failure first.
      CheckLine(records[next++], block[k], where);
    }
    return start;
  }
};

// Columns count from 1 and include both ends. A record that ends before the last column gives an
// empty string instead of a partial field.
std::string Field(const std::string& record, int first, int last) {
  if (static_cast<int>(record.size()) < last) return "";
  return record.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

// Leading blanks and a missing zero before the point are fine for std::stod, so "  .050" reads as
// 0.05. An empty field or one of asterisks makes it throw.
double Number(const std::string& field) { return std::stod(field); }

// Half a unit of the last digit an F field with 5 decimals shows: at most 7 digits are significant.
double Resolution(double value) {
  // The place of the seventh significant digit: 123.45678 gives 10^(2-6) = 0.0001, so the result
  // is 0.00005. For 0.5 that digit is finer than the fifth decimal, and the result is 0.000005.
  // Zero is set apart because its logarithm is not finite.
  const double seventh = value == 0.0 ? 0.0 : std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 6.0);
  return 0.5 * std::max(1e-5, seventh);
}

// The numbers of one table: FRQ is 1/PER, PRV and PAA follow from RD, the maxima row holds the
// largest value of each column, and the data file repeats the table.
void CheckTable(const std::vector<std::string>& rows, const std::string& maxima,
                const std::vector<std::string>& dataFile, const std::string& table) {
  SCOPED_TRACE(table);
  // The arctangent of 1 is a quarter of pi, so eight of them make two pi.
  const double twoPi = 8.0 * std::atan(1.0);
  double largest[6] = {0, 0, 0, 0, 0, 0};
  // Three heading records come before the period records. Asserting the count here keeps every
  // index into dataFile below within bounds.
  ASSERT_EQ(dataFile.size(), rows.size() + 3);
  EXPECT_EQ(Field(dataFile[0], 1, 60), Padded(MTIT, 60));
  // Four blanks and the count imitate a number right-justified in five columns, which holds for
  // tables of fewer than ten rows.
  EXPECT_EQ(dataFile[2], std::string("    ") + std::to_string(rows.size()) +
                             " .050DATA- MTIT,EQN,NO PTS,DAMP,NO,PER,RD,RV,PRV,AA,PAA,MAG RAT");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::string& row = rows[k];
    const double per = Number(Field(row, 9, 18));
    const double rd = Number(Field(row, 29, 43));
    const double prv = Number(Field(row, 59, 73));
    const double paa = Number(Field(row, 89, 103));
    const double omega = twoPi / per;
    // The frequency is printed with two decimals, so it may be off by half a unit, 0.005. The
    // small extra term absorbs binary rounding at the limit.
    EXPECT_NEAR(Number(Field(row, 19, 28)), 1.0 / per, 0.005 + 1e-9) << row;
    // Both sides come from printed, rounded numbers. The tolerance is the rounding of PRV plus
    // that of RD magnified by omega: at a period of .020 omega is about 314, so half a unit of RD,
    // 0.000005, grows to about 0.0016.
    EXPECT_NEAR(prv, rd * omega, Resolution(prv) + omega * Resolution(rd)) << row;
    // Dividing by 981 turns CM/SEC**2 into G'S. The rounding of RD is scaled by the same factor as
    // RD itself, about 100 at a period of .020.
    EXPECT_NEAR(paa, rd * omega * omega / 981.0, Resolution(paa) + omega * omega / 981.0 * Resolution(rd)) << row;
    for (int c = 0; c < 6; ++c) {
      // Columns 0 to 4 are 15 wide; column 5, the ratio, starts at 104 and is only 9 wide, hence
      // the separate end column.
      const int first = 29 + 15 * c;
      largest[c] = std::max(largest[c], Number(Field(row, first, c < 5 ? first + 14 : 112)));
    }

    // The period record: I3 and seven F10.5 fields, the same numbers as the row.
    const std::string& record = dataFile[k + 3];
    // 3 + 7 * 10 = 73 columns, with no separators between the fields.
    ASSERT_EQ(record.size(), 73u) << record;
    EXPECT_EQ(Field(record, 1, 3), std::string(2, ' ') + std::to_string(k + 1));
    EXPECT_EQ(Number(Field(record, 4, 13)), per);
    for (int c = 0; c < 5; ++c) {
      const int first = 29 + 15 * c;
      // The data file leaves out the frequency, so its fields from column 14 pair with the row's
      // from column 29. Both print five decimals, so the parsed numbers must be equal, not just
      // close.
      EXPECT_EQ(Number(Field(record, 14 + 10 * c, 23 + 10 * c)), Number(Field(row, first, first + 14))) << record;
    }
    // The ratio has five decimals in the data file but three in the report, so they may differ by
    // half a unit of the third.
    EXPECT_NEAR(Number(Field(record, 64, 73)), Number(Field(row, 104, 112)), 0.0005 + 1e-9) << record;
  }
  for (int c = 0; c < 6; ++c) {
    const int first = 29 + 15 * c;
    // Exact equality holds because the maxima line prints its values with the same decimals as the
    // rows.
    EXPECT_EQ(Number(Field(maxima, first, c < 5 ? first + 14 : 112)), largest[c]) << "maximum of column " << c + 1;
  }
}

TEST(ReportLayout, EveryBlockOfTheGoldenReportStandsInItsColumns) {
  const std::vector<std::string> report = Records(Slurp(CASE + "expected/report.lst"), "report");
  const std::vector<std::string> every = Records(Slurp(CASE + "expected/EVERY.050"), "EVERY.050");
  const std::vector<std::string> vary = Records(Slurp(CASE + "expected/VARY.050"), "VARY.050");
  Walk walk{report};

  // From here on the order of the calls is the order of the report, since each Expect continues
  // where the one before stopped.
  walk.Expect(OptionListing("W", "2", "3", "USER SPECIFIED RESOLUTION"), "option listing");

  // A uniform-step motion with a factor of 2, two header cards and the reliability warning.
  walk.Expect(TitlePage("UNIFORM STEP MOTION, FACTOR 2"), "title page 1");
  walk.Expect(HeaderHeading(), "header heading 1");
  // Text in columns 79 and 80 shows that the echo carries the card to its very end.
  walk.Expect(CardEcho(Padded("HEADER CARD ONE OF THE UNIFORM MOTION, COLUMN 1 TO 80", 78) + "XY"), "echo 1.1");
  walk.Expect(CardEcho("SHORT"), "echo 1.2");
  walk.Expect(Summary("100", "100"), "summary 1");
  std::size_t note = walk.Expect(Normalized(), "normalization note 1");
  EXPECT_EQ(Field(report[note], 64, 69), " 2.000");
  std::size_t warning = walk.Expect(Warning(), "warning 1");
  EXPECT_EQ(Field(report[warning], 80, 85), " .0400");
  EXPECT_EQ(Field(report[warning + 1], 57, 62), " .0200");
  walk.Expect(TitlePage("UNIFORM STEP MOTION, FACTOR 2"), "times title page 1");
  std::size_t times = walk.Expect(TimesHeading(), "times heading 1");
  EXPECT_EQ(Field(report[times], 25, 28), " .05");
  // Periods below ten steps go to the variable-step routine.
  std::vector<std::size_t> lines1 = {walk.Expect(UcmpmxLine(), "times 1.1"), walk.Expect(UcmpmxLine(), "times 1.2"),
                                     walk.Expect(CmpmaxLine(), "times 1.3"), walk.Expect(CmpmaxLine(), "times 1.4")};
  walk.Expect(TitlePage("UNIFORM STEP MOTION, FACTOR 2"), "table title page 1");
  std::size_t heading = walk.Expect(SpectralHeading(), "spectral heading 1");
  EXPECT_EQ(Field(report[heading], 14, 18), " .050");
  std::vector<std::string> rows1;
  // The row's text is kept for CheckTable, which compares the numbers once the whole report has
  // been walked.
  for (int j = 1; j <= 4; ++j) rows1.push_back(report[walk.Expect(SpectralRow(j), "row 1." + std::to_string(j))]);
  std::string maxima1 = report[walk.Expect(Maxima(), "maxima 1") + 3];
  walk.Expect(Confirmation("EVERY.050"), "confirmation 1");

  // A variable-step motion: the unequal-step note comes before the factor note.
  walk.Expect(TitlePage("VARIABLE STEP MOTION"), "title page 2");
  walk.Expect(HeaderHeading(), "header heading 2");
  walk.Expect(CardEcho(Padded("*VARIABLE STEP HEADER", 40) + Padded("COLUMN 41", 39) + "Z"), "echo 2.1");
  walk.Expect(CardEcho(std::string(80, ' ')), "echo 2.2");
  walk.Expect(Summary("20", "20"), "summary 2");
  walk.Expect(UnequalNote(), "unequal note 2");
  walk.Expect(NotNormalized(), "normalization note 2");
  walk.Expect(Warning(), "warning 2");
  walk.Expect(TitlePage("VARIABLE STEP MOTION"), "times title page 2");
  walk.Expect(TimesHeading(), "times heading 2");
  std::vector<std::size_t> lines2;
  // With a variable step all four periods are reported by UCMPMX, even those of .500 and 2.000.
  for (int j = 1; j <= 4; ++j) lines2.push_back(walk.Expect(UcmpmxLine(), "times 2." + std::to_string(j)));
  walk.Expect(TitlePage("VARIABLE STEP MOTION"), "table title page 2");
  walk.Expect(SpectralHeading(), "spectral heading 2");
  std::vector<std::string> rows2;
  for (int j = 1; j <= 4; ++j) rows2.push_back(report[walk.Expect(SpectralRow(j), "row 2." + std::to_string(j))]);
  std::string maxima2 = report[walk.Expect(Maxima(), "maxima 2") + 3];
  walk.Expect(Confirmation("VARY.050"), "confirmation 2");

  // The third motion's data card has a letter in NPTS: the echo shows the card from column 6.
  walk.Expect(TitlePage("MOTION WITH A BAD DATA CARD"), "title page 3");
  walk.Expect(ErrorText(), "error text");
  walk.Expect(CardEcho("    0      0.01BAD"), "error echo");
  walk.Expect(Question(), "question");
  // Without this, records after the last expected block would go unnoticed.
  EXPECT_EQ(walk.next, report.size()) << "records after the closing question";

  const char* periods[] = {"  .020", "  .100", "  .500", " 2.000"};
  for (int j = 0; j < 4; ++j) {
    // The six characters are the whole period field of the times lines, but only the last six of
    // the ten-column field in the table rows.
    EXPECT_EQ(Field(report[lines1[static_cast<std::size_t>(j)]], 15, 20), periods[j]);
    EXPECT_EQ(Field(report[lines2[static_cast<std::size_t>(j)]], 15, 20), periods[j]);
    EXPECT_EQ(Field(rows1[static_cast<std::size_t>(j)], 13, 18), periods[j]);
    EXPECT_EQ(Field(rows2[static_cast<std::size_t>(j)], 13, 18), periods[j]);
  }
  CheckTable(rows1, maxima1, every, "uniform-step table");
  CheckTable(rows2, maxima2, vary, "variable-step table");
  EXPECT_EQ(Field(every[1], 1, 60), Padded("UNIFORM STEP MOTION, FACTOR 2", 60));
  EXPECT_EQ(Field(vary[1], 1, 60), Padded("VARIABLE STEP MOTION", 60));
}

TEST(ReportLayout, ConsoleStreamOfTheGoldenRunOverprintsOneLine) {
  const std::string stream = Slurp(CASE + "expected/stdout");
  // CR alone before each record, nothing between records but that CR, CR LF after the last.
  ASSERT_GE(stream.size(), 2u);
  ASSERT_EQ(stream.substr(stream.size() - 2), "\r\n");
  // The first LF found must be the last byte, so there is no other line end in the stream.
  ASSERT_EQ(stream.find('\n'), stream.size() - 1);
  std::vector<std::string> records;
  // Stops at the CR of the closing CR LF. For "\rab\rcd\r\n" the limit is 6: the first pass takes
  // "ab" and moves to 3, the second takes "cd" and moves to 6, which ends the loop.
  for (std::size_t at = 0; at < stream.size() - 2;) {
    ASSERT_EQ(stream[at], '\r') << "at byte " << at;
    std::size_t end = std::min(stream.find('\r', at + 1), stream.size() - 2);
    records.push_back(stream.substr(at + 1, end - at - 1));
    at = end;
  }
  const char* periods[] = {"  .020", "  .100", "  .500", " 2.000"};
  // Two motions of four periods each; the third motion stops at its bad data card and adds no
  // progress record.
  ASSERT_EQ(records.size(), 8u);
  for (std::size_t k = 0; k < records.size(); ++k) {
    // The record without its carriage-control column: column c of the record is text[c - 2].
    const std::string line = "+" + records[k];
    CheckLine(line, {Lit(1, 1, "+"), Lit(3, 29, "Currently processing motion"), Int(30, 32, std::to_string(k / 4 + 1)),
                     Lit(33, 43, "  Damping ="), Fix(44, 48, 3), Lit(49, 58, "  Period ="), Fix(59, 64, 3)},
              "progress record " + std::to_string(k + 1));
    EXPECT_EQ(Field(line, 44, 48), " .050");
    EXPECT_EQ(Field(line, 59, 64), periods[k % 4]);
  }
}

// Every format of the registry compiles, and the registry holds every format text the headers define.
TEST(ReportLayout, EveryBlockFormatCompiles) {
  std::set<std::string> registered;
  for (const BlockFormat& f : BLOCK_FORMATS) {
    // The insertion reports false for a name already in the set, which is how a double entry shows
    // up.
    EXPECT_TRUE(registered.insert(f.name).second) << f.name << " twice";
    Format compiled;
    CompileFormat(f.text, compiled);
    EXPECT_TRUE(FormatIsValid(compiled)) << f.name << " " << f.text;
  }
  // Matches the definition only when written with these single spaces and a name ending in _FMT.
  // Names alone are compared, not the format texts.
  const std::regex DEFINITION(R"(constexpr char (\w+_FMT)\[\])");
  for (const char* header : {"src/report/report.h", "src/records/data_file_layout.h"}) {
    std::ifstream in(std::string(KORVAB_SOURCE_DIR "/") + header);
    ASSERT_TRUE(in) << header;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int found = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), DEFINITION), end; m != end; ++m, ++found) {
      EXPECT_TRUE(registered.count((*m)[1].str())) << (*m)[1].str() << " of " << header << " is not in BLOCK_FORMATS";
    }
    // A header in which the pattern finds nothing would otherwise pass without a single name being
    // checked.
    EXPECT_GT(found, 0) << header;
  }
}

}  // namespace
