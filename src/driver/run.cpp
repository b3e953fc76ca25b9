#include "run.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "deck.h"
#include "fatal.h"
#include "motion_prep.h"
#include "report.h"
#include "spectrum.h"
#include "statement.h"
#include "thread_pool.h"

namespace {

constexpr char PROMPT_FMT[] = "(' File name missing or blank - please enter file name'/' UNIT ',I1,'? ')";

void ErrorLine(const char* text) {
  char line[PATH_MAX + 1200];
  std::snprintf(line, sizeof line, "korvab: %s\n", text);
  std::size_t n = std::strlen(line);
  SendHeldOutput();
  if (write(2, line, n) < 0) return;
}

// Checks a name against the system's path limit before anything is opened for it.
void CheckNameLength(int number, long length) {
  if (length >= PATH_MAX) {
    FatalStop("the name of unit %d is %ld characters long; the longest a file name can be here is %d", number,
              length, PATH_MAX - 1);
  }
}

// The name of unit `number`, whole: the next command-line argument, or the console's answer, with
// leading and trailing blanks removed. A blank one asks again.
void NameOfUnit(int number, int& nextArgument, int argc, const char* const* argv, char (&name)[PATH_MAX]) {
  if (nextArgument < argc) {
    const char* argument = argv[nextArgument++];
    const std::string_view trimmed = TrimmedName(argument, std::strlen(argument));
    const long length = static_cast<long>(trimmed.size());
    if (length > 0) {
      CheckNameLength(number, length);
      std::memcpy(name, trimmed.data(), trimmed.size());
      name[length] = '\0';
      return;
    }
  }
  Unit& console = LookUpUnit(CONSOLE_UNIT);
  while (true) {
    Statement st = BeginWrite(console, Compiled<PROMPT_FMT>());
    Write(st, number);
    EndStatement(st);
    long length = 0;
    if (!ReadConsoleLine(name, sizeof name, &length)) {
      FatalStop("standard input ended while the name of unit %d was asked for", number);
    }
    ForgetConsoleLine();
    CheckNameLength(number, length);
    // A NUL would cut the name short, and the file opened would be another one.
    char shown[2 * PATH_MAX];
    if (NameHoldsNul(name, static_cast<int>(length), shown, sizeof shown)) {
      FatalStop("%s: cannot use the name of unit %d: it holds a NUL character", shown, number);
    }
    if (length > 0) return;
  }
}

void Connect(int argc, const char* const* argv, const char* csv) {
  int nextArgument = 1;
  char deckName[PATH_MAX];
  char reportName[PATH_MAX];
  char cause[200];
  NameOfUnit(5, nextArgument, argc, argv, deckName);
  const FileUse deckUse{"the input deck"};
  if (!OpenUnit(LookUpUnit(DECK_UNIT), deckName, true, OpenStatus::Old, cause, sizeof cause, &deckUse)) {
    FatalStop("%s: cannot open the input deck: %s", deckName, cause);
  }
  NameOfUnit(6, nextArgument, argc, argv, reportName);
  // The report is kept as far as it was written, whatever ends the run.
  const FileUse reportUse{"the report", true, false, "name another report file", "", "report"};
  if (!OpenUnit(LookUpUnit(REPORT_UNIT), reportName, false, OpenStatus::Unknown, cause, sizeof cause, &reportUse)) {
    FatalStop("%s: cannot open the report: %s", reportName, cause);
  }
  if (csv) {
    const std::string_view trimmed = TrimmedName(csv, std::strlen(csv));
    char csvName[PATH_MAX];
    if (trimmed.size() >= sizeof csvName) {
      FatalStop("the name of the CSV table is %zu characters long; the longest a file name can be here is %d",
                trimmed.size(), PATH_MAX - 1);
    }
    std::memcpy(csvName, trimmed.data(), trimmed.size());
    csvName[trimmed.size()] = '\0';
    OpenCsvTable(csvName);
  }
}

// Closes the deck, the CSV table, then the report, catching an output that cannot be written out.
void Disconnect() {
  char cause[200];
  CloseUnit(LookUpUnit(DECK_UNIT), nullptr, 0);
  CloseCsvTable();
  Unit& report = LookUpUnit(REPORT_UNIT);
  char name[MAXNAME];
  std::snprintf(name, sizeof name, "%s", report.name);
  if (!CloseUnit(report, cause, sizeof cause)) FatalStop("%s: WRITE: %s", name, cause);
}

// The input-error report: the error text, the card the deck holds from where its last read stopped,
// the closing question.
int ReportInputError(const DeckOutcome& outcome) {
  PrintErrorText();
  char card[CARDLENGTH];
  char why[PATH_MAX + MAXMESSAGE + 40];
  const IoStatus echo = ReadEchoCard(card, why, sizeof why);
  // The deck that ends where a card was expected has none left to echo either: one message says so.
  if (echo == IoStatus::End) FatalStop("input error: %s; the input deck has no card left to echo", outcome.message);
  char line[sizeof outcome.message + 20];
  std::snprintf(line, sizeof line, "input error: %s", outcome.message);
  ErrorLine(line);
  if (echo == IoStatus::Error) FatalStop("%s", why);
  PrintCardEcho(card);
  PrintQuestion();
  Disconnect();
  return 2;
}

int ReportRefusal(const Refusal& refusal, int ieq) {
  PrintRefusal(refusal);
  char line[PATH_MAX + 400];
  if (refusal.where[0]) {
    std::snprintf(line, sizeof line, "%s: %s = %s %s", refusal.where, refusal.field, refusal.value, refusal.rule);
  } else {
    std::snprintf(line, sizeof line, "%s: motion %d: %s = %s %s", LookUpUnit(DECK_UNIT).name, ieq, refusal.field,
                  refusal.value, refusal.rule);
  }
  ErrorLine(line);
  Disconnect();
  return 2;
}

// Non-zero when reading stopped: the exit status the run ends with.
int Stopped(const DeckOutcome& outcome, int ieq = 0) {
  switch (outcome.status) {
    case DeckStatus::Ok: return 0;
    case DeckStatus::InputError: return ReportInputError(outcome);
    case DeckStatus::Refused: return ReportRefusal(outcome.refusal, ieq);
  }
  return 0;
}

// Everything the run keeps, in one object the run owns: the options and period set, the motion being
// read, the prepared motion's storage, the responses of its oscillators, the times the exact routines
// keep from call to call and the fast kernel's workspace.
// What is read before it is written starts zeroed, as static storage would; the storage the
// computation fills before it reads it is left as it comes.
struct RunState {
  RunOptions options{};
  PeriodSet periods{};
  Motion motion{};
  float ACCCM[MAXPTS + 1];  // the prepared motion's accelerations, cm/sec**2
  float TIMES[MAXPTS + 1];  // the time axis of a uniform-step motion
  MotionResponses responses;
  KeptTimes kept{};
  FixedRecordStorage<MAXPTS> workspace;
  double workLimit = 0.0;  // oscillator steps the run may take; 0 for no bound
  double workDone = 0.0;
  ThreadPool* pool = nullptr;  // the caller's, with more than one thread
  KernelChoice kernel;         // the caller's choice of routines
  bool csv = false;            // the CSV table is written
};

// Charges the oscillator steps of the motion's spectra to the run and stops the run when they would
// take it past its bound.
void ChargeWork(RunState& r, const PreparedMotion& m) {
  const int NDAMP = r.options.NDAMP;
  if (m.NUSED - 1 < 1 || NDAMP < 1) return;
  const double left = (r.workLimit - r.workDone) / NDAMP;
  const double perDamping = OscillatorSteps(m, r.periods, left);
  if (perDamping > left) {
    FatalStop("the run would take more than %.0f oscillator steps, the bound set for it", r.workLimit);
  }
  r.workDone += perDamping * NDAMP;
}

// One motion: its cards and values, its preparation and summary, then the responses of every
// oscillator and, damping ratio by damping ratio, the times pages, the table and the data file.
int ProcessMotion(RunState& r, int IEQ) {
  const RunOptions& run = r.options;
  const PeriodSet& periods = r.periods;
  Motion& motion = r.motion;
  for (int k = 1; k <= MAXPTS; ++k) motion.ACC[k] = 0.0f;
  if (int s = Stopped(ReadNameCard(motion), IEQ)) return s;
  PrintTitlePage(run, motion);
  DefaultDataFormat(motion);
  if (int s = Stopped(ReadDataCard(motion), IEQ)) return s;
  ReadDatafileCard(motion, IEQ);
  if (run.NHEAD != 0) {
    PrintHeaderHeading();
    for (int k = 1; k <= run.NHEAD; ++k) {
      char card[CARDLENGTH];
      if (int s = Stopped(ReadHeaderCard(motion, k, card), IEQ)) return s;
      PrintCardEcho(card);
    }
  }
  TimesFault fault;
  if (int s = Stopped(ReadValues(motion, fault), IEQ)) return s;
  if (int s = Stopped(FinishMotionInput(motion, fault), IEQ)) return s;

  const PreparedMotion prepared = PrepareMotion(motion, periods, r.ACCCM, r.TIMES);
  PrintMotionSummary(prepared);
  if (int s = Stopped(CheckPreparedMotion(run, prepared, periods), IEQ)) return s;
  if (r.workLimit > 0.0) ChargeWork(r, prepared);

  ComputeResponses(run.DAMPS, run.NDAMP, prepared, periods, r.kernel, r.workspace.View(), r.kept,
                   r.responses, nullptr, r.pool);
  for (int K = 1; K <= run.NDAMP; ++K) {
    const float DAMP = run.DAMPS[K];
    WriteTimesPages(IEQ, run, motion, periods, DAMP, r.responses.at[K], r.responses.cmpmax);
    const SpectralTable table = AssembleTable(r.responses.at[K], periods, prepared.PGAG);
    if (int s = Stopped(CheckSpectralValues(table, periods, DAMP), IEQ)) return s;
    PrintSpectralTable(run, motion, periods, DAMP, table);
    WriteDataFile(IEQ, run, motion, periods, DAMP, table);
  }
  if (r.csv) WriteCsvMotion(IEQ, run, motion, prepared, periods, r.responses);
  return 0;
}

}  // namespace

int RunKorvab(int argc, const char* const* argv, const RunSettings& settings) {
  // One object for the whole run, allocated once.
  const std::unique_ptr<RunState> state(new RunState);
  RunState& r = *state;
  r.workLimit = settings.workLimit;
  r.csv = settings.csv != nullptr;
  r.kernel = settings.kernel;
  if (settings.pool && settings.pool->Threads() > 1) r.pool = settings.pool;
  RunOptions& run = r.options;
  PeriodSet& periods = r.periods;

  Connect(argc, argv, settings.csv);
  if (int s = Stopped(ReadOptionCard(run))) return s;
  if (int s = Stopped(ReadDampingList(run))) return s;
  LabelStandardSet(periods);
  const bool user = run.RES[0] == 'U';
  if (user) {
    if (int s = Stopped(ReadUserPeriods(periods))) return s;
  }
  PrintOptionListing(run, periods);
  if (!user) LoadStandardPeriods(periods);
  const int NEQ = run.NEQ;
  // Not an error (the option listing is the whole report), but seldom what was meant: a count a
  // column short of its field reads as another number.
  if (NEQ <= 0) {
    ErrorMessage("%s: NEQ = %d on the option card: the run reads no motion (NEQ, the number of motions, is"
                 " the I5 field in columns 76-80)", LookUpUnit(DECK_UNIT).name, NEQ);
  }
  for (int IEQ = 1; IEQ <= NEQ; ++IEQ) {
    if (int s = ProcessMotion(r, IEQ)) return s;
  }
  Disconnect();
  return 0;
}
