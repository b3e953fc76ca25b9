#pragma once

#include <cstdint>
#include <span>

#include "data_file_layout.h"

#include "motion.h"
#include "motion_prep.h"
#include "period_set.h"
#include "refusal.h"
#include "run_options.h"
#include "spectrum.h"

// The blocks of the report (unit 6), the spectral data file (unit 15) and the console progress
// line, each written from values the computation returned. Each block is one formatted write whose
// format is kept here as text.

constexpr char OPTION_LISTING_FMT[] =
    "('1',3X,'PROGRAM KORVAB VERSION KORVAM DESIGN VERIFIED ','2  FEB 82'//"
    "4X,'RUN-- ',10A6//4X,'LISTING OF OPTIONS INPUT TO THE RUN-- '/"
    "'0',8X,'MTIT  = ',10A6//9X,'WRT    = ',A1//9X,'NHEAD  = ',I2//9X,'NEQ    = ',I5//"
    "9X,'RESOLUTION : ',8A6/'0',8X,'SEE USER''S GUIDE FOR EXPLANATIONS, IF NECESSARY')";
constexpr char TITLE_PAGE_FMT[] = "('1',3X,'RUN TITLE- ',10A6//4X,'EARTHQUAKE NAME- ',10A6/)";
constexpr char HEADER_HEADING_FMT[] = "('0',3X,'HEADER CARDS FROM ACCELEROGRAM DECK--')";
constexpr char CARD_ECHO_FMT[] = "(9X,13A6,A2)";
constexpr char SUMMARY_FMT[] =
    "('0'///4X,'DATA FOR EARTHQUAKE-'//"
    "20X,'MAX. DISPLACEMENT = ',F10.5,' CM.',T63,'AT TIME = ',F10.5,' SECS'//"
    "20X,'MAX. VELOCITY     = ',F10.5,' CM/SEC',T63,'AT TIME = ',F10.5,' SECS'//"
    "20X,'MAX. ACCELERATION = ',F10.5,' CM/SEC**2',T63,'AT TIME = ',F10.5,' SECS'/"
    "T39,'=',F10.5,' G''S',T63,'AT TIME = ',F10.5,' SECS'//"
    "20X,'TIME STEP = ',F10.5,' SECS'//"
    "20X,'NUMBER OF POINTS IN THE ACCELEROGRAM = ',I5//"
    "20X,'NUMBER OF POINTS USED IN RESPONSE COMPUTATION = ',I5)";
constexpr char UNEQUAL_NOTE_FMT[] = "(/4X,'** UNEQUAL DT RECORD **')";
constexpr char NOT_NORMALIZED_FMT[] = "('0',19X,'ACCELEROGRAM WAS NOT NORMALIZED.')";
constexpr char NORMALIZED_FMT[] =
    "('0',19X,'ACCELEROGRAM WAS NORMALIZED BY A ','FACTOR OF ',F6.3/"
    "20X,'THE ABOVE VALUES WERE ','COMPUTED FROM THE NORMALIZED ACCELEROGRAM.')";
constexpr char WARNING_FMT[] =
    "('0',19X,'WARNING **** SPECTRAL VALUES COMPUTED AT ','PERIODS LESS THAN ',F6.4,"
    "' SECS. ARE NOT RELIABLE'/33X,'SINCE THE TIME STEP IS ',F6.4,' SECS.')";
constexpr char TIMES_HEADING_FMT[] =
    "('0',7X,'DAMPING RATIO = ',F4.2//"
    "19X,'TIMES AT WHICH MAXIMUM SPECTRAL VALUES OCCUR'/"
    "19X,'*******************************************,'/"
    "20X,'TD = TIME FOR MAX. RELATIVE DISP.'/"
    "20X,'TV = TIME FOR MAX. RELATIVE VEL. '/"
    "20X,'TA = TIME FOR MAX. ABSOLUTE ACC.'/)";
constexpr char SPECTRAL_HEADING_FMT[] =
    "('0',5X,'DAMP = ',F5.3//49X,'SPECTRAL VALUES'/49X,'***************'///"
    "T6,'NO.',T13,'PERIOD',T24,'FREQ.',T34,'REL. DISP.',T50,'REL. VEL.',T62,'PSU.REL.VEL.',"
    "T80,'ABS. ACC.',T92,'PSU.ABS.ACC.',T108,'RATIO'/"
    "T14,'(SEC)',T24,'(HZ)',T37,'(CM)',T51,'(CM/SEC)',T64,'(CM/SEC)',T82,'(G''S)',T96,'(G''S)'/)";
constexpr char SPECTRAL_ROW_FMT[] = "(I8,F10.3,F10.2,5F15.5,F9.3)";
constexpr char MAXIMA_FMT[] = "(/5X,107('-')//'     MAXIMUM VALUES',T29,5F15.5,F9.3/)";
static_assert(REPORT_COLUMNS == 6, "SPECTRAL_HEADING_FMT, SPECTRAL_ROW_FMT, MAXIMA_FMT and the data file hold six columns");
constexpr char CONFIRMATION_FMT[] =
    "('0','THE ABOVE VALUES HAVE BEEN WRITTEN ON SYSTEM FILES  UNDER THE FILE NAMED ',A40)";
constexpr char ERROR_TEXT_FMT[] =
    "(4X,'ERROR IN INPUT DATA *** EVERYTHING COMPUTED AND','/OR PLOTTED UP TO THIS POINT SHOULD BE ALLRIGHT.'/"
    "28X,'THE CARD APPARENTLY CAUSING THE ERROR READS AS FOLLOWS:')";
constexpr char QUESTION_FMT[] = "('0',3X,'WOULD YOU LIKE TO TRY AGAIN?')";
constexpr char REFUSAL_FMT[] =
    "(4X,'ERROR IN INPUT DATA *** EVERYTHING COMPUTED AND','/OR PLOTTED UP TO THIS POINT SHOULD BE ALLRIGHT.'/"
    "4X,A)";
constexpr char PROGRESS_FMT[] = "('+',T3,'Currently processing motion',I3,'  Damping =',F5.3,'  Period =',F6.3)";
constexpr char SUFFIX_FMT[] = "('.',3I1)";
constexpr char CMPMAX_LINE_FMT[] =
    "(' CMPMAX PER = ',F6.3,5X,'TIMES FOR MAXIMA --',3X,'TD =',F8.4,3X,'TV =',F8.4,3X,'TA =',F8.4)";
constexpr char UCMPMX_LINE_FMT[] =
    "(' UCMPMX PER = ',F6.3,5X,'TIMES FOR MAXIMA --',3X,'TD = ',F8.4,'   TV = ',F8.4,'   TA = ',F8.4)";

// Every format of the report's blocks, the data file and the console above, by name, for the tests
// to compile each; a test checks that each *_FMT text of this file and data_file_layout.h is here.
struct BlockFormat {
  const char* name;
  const char* text;
};
constexpr BlockFormat BLOCK_FORMATS[] = {
    {"OPTION_LISTING_FMT", OPTION_LISTING_FMT},
    {"TITLE_PAGE_FMT", TITLE_PAGE_FMT},
    {"HEADER_HEADING_FMT", HEADER_HEADING_FMT},
    {"CARD_ECHO_FMT", CARD_ECHO_FMT},
    {"SUMMARY_FMT", SUMMARY_FMT},
    {"UNEQUAL_NOTE_FMT", UNEQUAL_NOTE_FMT},
    {"NOT_NORMALIZED_FMT", NOT_NORMALIZED_FMT},
    {"NORMALIZED_FMT", NORMALIZED_FMT},
    {"WARNING_FMT", WARNING_FMT},
    {"TIMES_HEADING_FMT", TIMES_HEADING_FMT},
    {"SPECTRAL_HEADING_FMT", SPECTRAL_HEADING_FMT},
    {"SPECTRAL_ROW_FMT", SPECTRAL_ROW_FMT},
    {"MAXIMA_FMT", MAXIMA_FMT},
    {"CONFIRMATION_FMT", CONFIRMATION_FMT},
    {"ERROR_TEXT_FMT", ERROR_TEXT_FMT},
    {"QUESTION_FMT", QUESTION_FMT},
    {"REFUSAL_FMT", REFUSAL_FMT},
    {"PROGRESS_FMT", PROGRESS_FMT},
    {"SUFFIX_FMT", SUFFIX_FMT},
    {"CMPMAX_LINE_FMT", CMPMAX_LINE_FMT},
    {"UCMPMX_LINE_FMT", UCMPMX_LINE_FMT},
    {"DATA_FILE_TITLE_FMT", DATA_FILE_TITLE_FMT},
    {"DATA_FILE_COUNT_FMT", DATA_FILE_COUNT_FMT},
    {"DATA_FILE_ROW_FMT", DATA_FILE_ROW_FMT},
};

// Periods on one page of the times and of the spectral table: period J opens a page when this is true.
constexpr int PERIODS_PER_PAGE = 40;
constexpr bool StartsPage(int J) { return J == PERIODS_PER_PAGE * (J / PERIODS_PER_PAGE) + 1; }

// The report, in the order the run writes it.
void PrintOptionListing(const RunOptions& run, const PeriodSet& periods);
void PrintTitlePage(const RunOptions& run, const Motion& motion);
void PrintHeaderHeading();
void PrintCardEcho(const char* card);  // 80 characters
// The ground-motion summary of a prepared motion, then its notes and the reliability warning.
void PrintMotionSummary(const PreparedMotion& motion);
void PrintSummary(const PreparedMotion& motion);
void PrintUnequalNote();
void PrintNormalizationNote(float factor);
void PrintWarning(float perlim, float dt);
void PrintTimesHeading(float damp);
void PrintSpectralHeading(float damp);
// One row: J, PER(J), FRQ, then the report's columns of period J (SPECTRAL_COLUMNS).
void PrintSpectralRow(std::int32_t j, float per, float frq, std::span<const float, REPORT_COLUMNS> values);
void PrintMaxima(std::span<const float, REPORT_COLUMNS> spmax);
void PrintErrorText();
void PrintQuestion();
void PrintRefusal(const Refusal& refusal);

// The line of one oscillator routine: the period and the times of the maxima TMAX[1..3].
void WriteOscillatorLine(bool cmpmax, float PER, const float TMAX[4]);

// The times pages of one damping ratio: a new page every 40 periods, and per period the progress line
// on the console and its routine's line. at[1..NPER] and cmpmax[1..NPER] are the responses.
void WriteTimesPages(int IEQ, const RunOptions& run, const Motion& motion, const PeriodSet& periods, float DAMP,
                     const OscillatorTask at[], const bool cmpmax[]);

// The spectral table of one damping ratio in pages of 40 rows, and its maxima row.
void PrintSpectralTable(const RunOptions& run, const Motion& motion, const PeriodSet& periods, float DAMP,
                        const SpectralTable& table);

// The spectral data file of motion IEQ at one damping ratio, named after the motion's stem and the
// ratio's thousandths, and, once the file is complete, its confirmation line in the report. Does
// nothing unless WRT is "W".
void WriteDataFile(int ieq, const RunOptions& run, const Motion& motion, const PeriodSet& periods, float damp,
                     const SpectralTable& table);

// The CSV table (--csv): RFC 4180, CRLF record ends, a header row of the columns' names, then one row
// per motion, damping ratio and period: the motion, its name, the damping ratio and the period, every
// column of SPECTRAL_COLUMNS, the times of their maxima (as the report's oscillator lines show them)
// and the motion's ground-motion peaks. Every real is the
// shortest decimal that reads back to the same float. OpenCsvTable connects the file (an output of
// the run, put in place at the end, kept as far as written: the motions that completed) and writes
// the header; WriteCsvMotion the rows of a motion whose tables have all been written; CloseCsvTable
// writes it out.
void OpenCsvTable(const char* name);
void WriteCsvMotion(int IEQ, const RunOptions& run, const Motion& motion, const PreparedMotion& prepared,
                    const PeriodSet& periods, const MotionResponses& responses);
void CloseCsvTable();

// The console progress line: motion IEQ, damping ratio, period.
void ShowProgress(std::int32_t ieq, float damp, float per);
