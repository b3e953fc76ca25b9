/*
 * Writes blocks of the report to the report unit, each through a format from report.h. A block
 * with values opens a statement, hands over its items one by one and ends the statement; a block
 * of fixed text is a single WriteLine. The items must come in the order and number of the format's
 * edit descriptors, so a change to either side needs the other changed too. PrintMotionSummary
 * joins several blocks and decides which notes a motion gets.
 */
#include "report.h"
#include "statement.h"

// The report blocks that frame the listing: the option listing, the motion pages and their headings.

namespace {

Unit& Report() { return LookUpUnit(REPORT_UNIT); }

// Each piece fills one A6 and need not end in a NUL: ten pieces make the 60 characters of a 10A6
// title.
void WritePieces(Statement& st, const char (*pieces)[6], int count) {
  for (int k = 0; k < count; ++k) WriteChars(st, pieces[k], 6);
}

}  // namespace

void PrintOptionListing(const RunOptions& run, const PeriodSet& periods) {
  Statement st = BeginWrite(Report(), Compiled<OPTION_LISTING_FMT>());
  WritePieces(st, run.MTIT, 10);
  // The title goes in twice because the format shows it twice, after RUN-- and again as the MTIT
  // option.
  WritePieces(st, run.MTIT, 10);
  WriteChars(st, run.WRT, 1);
  Write(st, run.NHEAD);
  Write(st, run.NEQ);
  WritePieces(st, periods.RESOLUTION, 8);
  EndStatement(st);
}

void PrintTitlePage(const RunOptions& run, const Motion& motion) {
  Statement st = BeginWrite(Report(), Compiled<TITLE_PAGE_FMT>());
  WritePieces(st, run.MTIT, 10);
  WritePieces(st, motion.EQN, 10);
  EndStatement(st);
}

void PrintHeaderHeading() { WriteLine(Report(), Compiled<HEADER_HEADING_FMT>()); }

void PrintCardEcho(const char* card) {
  Statement st = BeginWrite(Report(), Compiled<CARD_ECHO_FMT>());
  // 13 pieces of 6 cover characters 0 to 77 and the last 2 complete the 80, matching 13A6,A2.
  for (int k = 0; k < 13; ++k) WriteChars(st, card + 6 * k, 6);
  WriteChars(st, card + 78, 2);
  EndStatement(st);
}

void PrintSummary(const PreparedMotion& motion) {
  Statement st = BeginWrite(Report(), Compiled<SUMMARY_FMT>());
  Write(st, motion.PGD);
  Write(st, motion.TPGD);
  Write(st, motion.PGV);
  Write(st, motion.TPGV);
  Write(st, motion.PGA);
  Write(st, motion.TPGA);
  Write(st, motion.PGAG);
  // The format gives the peak acceleration in CM/SEC**2 and again in G'S, each with its time, so
  // TPGA is written a second time.
  Write(st, motion.TPGA);
  Write(st, motion.DT);
  Write(st, motion.NPTS);
  Write(st, motion.NUSED);
  EndStatement(st);
}

void PrintMotionSummary(const PreparedMotion& motion) {
  PrintSummary(motion);
  if (motion.IEQDT == 0) PrintUnequalNote();
  PrintNormalizationNote(motion.FACTOR);
  if (motion.warning) PrintWarning(motion.PERLIM, motion.DT);
}

void PrintUnequalNote() { WriteLine(Report(), Compiled<UNEQUAL_NOTE_FMT>()); }

void PrintNormalizationNote(float factor) {
  // The test is exact: a factor of 1.0004 counts as normalized although F6.3 shows it as 1.000.
  if (factor == 1.0f) {
    WriteLine(Report(), Compiled<NOT_NORMALIZED_FMT>());
    return;
  }
  Statement st = BeginWrite(Report(), Compiled<NORMALIZED_FMT>());
  Write(st, factor);
  EndStatement(st);
}

void PrintWarning(float perlim, float dt) {
  Statement st = BeginWrite(Report(), Compiled<WARNING_FMT>());
  Write(st, perlim);
  Write(st, dt);
  EndStatement(st);
}

void PrintTimesHeading(float damp) {
  Statement st = BeginWrite(Report(), Compiled<TIMES_HEADING_FMT>());
  Write(st, damp);
  EndStatement(st);
}

// F5.3 keeps a ratio such as 0.125 whole, where the F4.2 of the times heading has only two
// decimals.
void PrintSpectralHeading(float damp) {
  Statement st = BeginWrite(Report(), Compiled<SPECTRAL_HEADING_FMT>());
  Write(st, damp);
  EndStatement(st);
}

void PrintSpectralRow(std::int32_t j, float per, float frq, std::span<const float, REPORT_COLUMNS> values) {
  Statement st = BeginWrite(Report(), Compiled<SPECTRAL_ROW_FMT>());
  Write(st, j);
  Write(st, per);
  Write(st, frq);
  for (float v : values) Write(st, v);
  EndStatement(st);
}

// T29 puts the first maximum under the first value of a spectral row, whose number, period and
// frequency take 8 + 10 + 10 = 28 columns.
void PrintMaxima(std::span<const float, REPORT_COLUMNS> spmax) {
  Statement st = BeginWrite(Report(), Compiled<MAXIMA_FMT>());
  for (float v : spmax) Write(st, v);
  EndStatement(st);
}

// The text ends by announcing the offending card, so the card's echo belongs right after it.
void PrintErrorText() { WriteLine(Report(), Compiled<ERROR_TEXT_FMT>()); }

void PrintQuestion() { WriteLine(Report(), Compiled<QUESTION_FMT>()); }

void PrintRefusal(const Refusal& refusal) {
  // One line naming the field, its value and the rule, in the report's upper case.
  char text[200];
  // Counts the characters kept. Text beyond 199 is dropped, and no NUL is added because WriteChars
  // is given the length.
  int n = 0;
  auto add = [&](const char* s) {
    for (; *s && n < static_cast<int>(sizeof text) - 1; ++s) {
      char c = *s;
      text[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  };
  add(refusal.field);
  add(" = ");
  add(refusal.value);
  add(" ");
  add(refusal.rule);
  Statement st = BeginWrite(Report(), Compiled<REFUSAL_FMT>());
  WriteChars(st, text, n);
  EndStatement(st);
}
