#include "run.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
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

// The header cards a motion may have: NHEAD is an I2 field.
constexpr int MAXHEAD = 99;

// The steps of reading a motion, in the deck's order.
enum class Step { NameCard, DataCard, DatafileCard, OpenDatafile, HeaderHeading, HeaderCards, Values, Prepare, Check, Done };

// How far reading a motion went.
enum class Reading {
  Done,    // read, prepared and checked
  Paused,  // read ahead as far as it may go before the motion before it is written
  Stopped, // an input error or a refusal, in `stop`
  Fatal,   // a fatal failure met while reading ahead, held (HeldFatalMessage)
};

// A motion as it is read, prepared and reported: the motion as read, its prepared storage, and its
// report blocks (the title page, the header heading, the header cards' echo, the summary) as far as
// they are made and printed. Two of them let the next motion be read while one is computed: a
// motion read ahead prints none of its blocks until the one before it is written.
struct MotionSlot {
  Motion motion{};
  float ACCCM[MAXPTS + 1];  // the prepared motion's accelerations, cm/sec**2
  float TIMES[MAXPTS + 1];  // the time axis of a uniform-step motion
  PreparedMotion prepared;
  TimesFault fault;
  char cards[MAXHEAD][CARDLENGTH];  // the header cards read, for their echo
  MotionResponses responses;        // the responses of its oscillators
  ResponseRound round;              // the round that computes them
  int IEQ = 0;
  Step step = Step::Done;
  int card = 0;                 // header cards read
  int made = 0, printed = 0;    // report blocks made and printed, in their order
  DeckOutcome stop;             // Reading::Stopped
};

// Everything the run keeps, in one object the run owns: the options and period set, the two motions'
// slots, the times the exact routines keep from call to call and the fast kernel's workspace.
// What is read before it is written starts zeroed, as static storage would; the storage the
// computation fills before it reads it is left as it comes.
struct RunState {
  RunOptions options{};
  PeriodSet periods{};
  MotionSlot slots[2];
  int timesKept = 0;  // TIM[1..timesKept] may hold values of earlier motions
  KeptTimes kept{};
  FixedRecordStorage<MAXPTS> workspace;
  double workLimit = 0.0;  // oscillator steps the run may take; 0 for no bound
  double workDone = 0.0;
  ThreadPool* pool = nullptr;  // the caller's, with more than one thread
  KernelChoice kernel;         // the caller's choice of routines
  bool csv = false;            // the CSV table is written
  long long threadSteps = -1;  // the settings' threshold; -1 for the model's
  bool readAhead = false;      // the deck is a regular file: reading it ahead waits for nobody
};

// A deck that comes from the console, a pipe or a device may wait for a person or a program that
// waits for the report: it is read only as far as the motion being computed.
bool DeckReadsAhead() {
  const Unit& deck = LookUpUnit(DECK_UNIT);
  struct stat st;
  return deck.kind == UnitKind::File && deck.fd >= 0 && fstat(deck.fd, &st) == 0 && S_ISREG(st.st_mode);
}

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

// What the threads cost a whole run, in the time of one step of a job of the fast kernel on one
// thread (a batch of its lanes, some 15 ns): starting the workers, about 1.6 ms on 15 threads, and
// waking them for a round once started, about 0.25 ms. See docs/architecture.md, "Threads".
constexpr long long START_STEPS = 100000;
constexpr long long WAKE_STEPS = 20000;

// Whether the motion's jobs go to the workers: when the job steps they take off the run's critical
// path (all of them on one thread, against the longer of an even share and the longest job) are
// worth more than the workers' start, the first time, or their wake-up.
bool Threaded(const RunState& r, const RoundWork& work) {
  if (!r.pool) return false;
  // A threshold set for the run takes every motion that reaches it, even one of a single job (whose
  // next motion is then read ahead all the same).
  if (r.threadSteps >= 0) return work.steps >= r.threadSteps;
  if (work.jobs < 2) return false;
  const int threads = std::min(r.pool->Threads(), work.jobs);
  const long long parallel = std::max((work.jobSteps + threads - 1) / threads, work.longest);
  return work.jobSteps - parallel >= (r.pool->Started() ? WAKE_STEPS : START_STEPS);
}

// Prints the motion's report blocks made and not yet printed.
void PrintBlocks(const RunState& r, MotionSlot& m) {
  const RunOptions& run = r.options;
  const bool heading = run.NHEAD != 0;
  const int cards = std::max(run.NHEAD, 0);
  for (; m.printed < m.made; ++m.printed) {
    const int b = m.printed;
    if (b == 0) {
      PrintTitlePage(run, m.motion);
    } else if (heading && b == 1) {
      PrintHeaderHeading();
    } else if (b <= (heading ? 1 : 0) + cards) {
      PrintCardEcho(m.cards[b - (heading ? 2 : 1)]);
    } else {
      PrintMotionSummary(m.prepared);
    }
  }
}

// Sets up slot `m` for motion IEQ, which follows the motion of slot `before` (none for the first):
// it starts from the state that motion left.
void BeginMotion(RunState& r, MotionSlot& m, const MotionSlot* before, int IEQ) {
  if (before) {
    // Everything before the values, and the times kept beyond the points (the values are cleared).
    std::memcpy(static_cast<void*>(&m.motion), &before->motion, offsetof(Motion, ACC));
    std::copy(before->motion.TIM, before->motion.TIM + r.timesKept + 1, m.motion.TIM);
  }
  m.IEQ = IEQ;
  m.step = Step::NameCard;
  m.card = 0;
  m.made = m.printed = 0;
  m.fault = TimesFault{};
}

// Reads motion m.IEQ from where its reading stopped: its cards, header cards and values, its
// preparation and check. Directly, each report block is printed as it is made and a fatal failure ends
// the run. Ahead (while the motion before it is computed, its outputs still to be written), the blocks
// wait, a fatal failure is held, and reading pauses before the data file is opened, which must come
// after the outputs of the motion before it are opened.
Reading ReadMotion(RunState& r, MotionSlot& m, bool ahead) {
  const RunOptions& run = r.options;
  Motion& motion = m.motion;
  struct Hold {
    explicit Hold(bool ahead) { HoldFatalStops(ahead); }
    ~Hold() { HoldFatalStops(false); }
  } hold(ahead);
  auto made = [&] {
    ++m.made;
    if (!ahead) PrintBlocks(r, m);
  };
  auto stopped = [&](const DeckOutcome& outcome) {
    if (outcome.status == DeckStatus::Ok) return false;
    m.stop = outcome;
    return true;
  };
  try {
    while (true) {
      switch (m.step) {
        case Step::NameCard:
          for (int k = 1; k <= MAXPTS; ++k) motion.ACC[k] = 0.0f;
          if (stopped(ReadNameCard(motion))) return Reading::Stopped;
          made();
          m.step = Step::DataCard;
          break;
        case Step::DataCard:
          DefaultDataFormat(motion);
          if (stopped(ReadDataCard(motion))) return Reading::Stopped;
          m.step = Step::DatafileCard;
          break;
        case Step::DatafileCard:
          ReadDatafileName(motion);
          m.step = Step::OpenDatafile;
          break;
        case Step::OpenDatafile:
          if (motion.IUNIT == VALUES_UNIT) {
            if (ahead) return Reading::Paused;
            OpenDatafile(motion, m.IEQ);
          }
          m.step = run.NHEAD != 0 ? Step::HeaderHeading : Step::Values;
          break;
        case Step::HeaderHeading:
          made();
          m.step = Step::HeaderCards;
          break;
        case Step::HeaderCards:
          for (; m.card < run.NHEAD; ++m.card) {
            if (stopped(ReadHeaderCard(motion, m.card + 1, m.cards[m.card]))) return Reading::Stopped;
            made();
          }
          m.step = Step::Values;
          break;
        case Step::Values:
          if (stopped(ReadValues(motion, m.fault))) return Reading::Stopped;
          r.timesKept = std::max(r.timesKept, std::min(std::max(motion.NPTS, 0), MAXPTS));
          if (stopped(FinishMotionInput(motion, m.fault))) return Reading::Stopped;
          m.step = Step::Prepare;
          break;
        case Step::Prepare:
          m.prepared = PrepareMotion(motion, r.periods, m.ACCCM, m.TIMES);
          made();
          m.step = Step::Check;
          break;
        case Step::Check:
          if (stopped(CheckPreparedMotion(run, m.prepared, r.periods))) return Reading::Stopped;
          m.step = Step::Done;
          break;
        case Step::Done:
          return Reading::Done;
      }
    }
  } catch (const HeldFatal&) {
    return Reading::Fatal;
  }
}

// The motion's outputs once its responses are computed: damping ratio by damping ratio, the times
// pages, the table and the data file; then its rows of the CSV table.
int WriteMotion(RunState& r, const MotionSlot& m) {
  const RunOptions& run = r.options;
  const PeriodSet& periods = r.periods;
  const int IEQ = m.IEQ;
  for (int K = 1; K <= run.NDAMP; ++K) {
    const float DAMP = run.DAMPS[K];
    WriteTimesPages(IEQ, run, m.motion, periods, DAMP, m.responses.at[K], m.responses.cmpmax);
    const SpectralTable table = AssembleTable(m.responses.at[K], periods, m.prepared.PGAG);
    if (int s = Stopped(CheckSpectralValues(table, periods, DAMP), IEQ)) return s;
    PrintSpectralTable(run, m.motion, periods, DAMP, table);
    WriteDataFile(IEQ, run, m.motion, periods, DAMP, table);
  }
  if (r.csv) WriteCsvMotion(IEQ, run, m.motion, m.prepared, periods, m.responses);
  return 0;
}

// Whether the motion's oscillator steps fit in what the run's bound leaves, charged if they do: for a
// motion whose computation begins before the motion before it is written. One that does not fit is
// left to ChargeWork, in its place in the run's order.
bool ChargedAhead(RunState& r, const PreparedMotion& m) {
  if (r.workLimit <= 0.0) return true;
  const int NDAMP = r.options.NDAMP;
  if (m.NUSED - 1 < 1 || NDAMP < 1) return true;
  const double left = (r.workLimit - r.workDone) / NDAMP;
  const double perDamping = OscillatorSteps(m, r.periods, left);
  if (perDamping > left) return false;
  r.workDone += perDamping * NDAMP;
  return true;
}

// Begins the motion's responses, on the workers when they pay: true when they do.
bool BeginResponses(RunState& r, MotionSlot& m) {
  const RunOptions& run = r.options;
  const RoundWork work =
      m.round.Prepare(run.DAMPS, run.NDAMP, m.prepared, r.periods, r.kernel, r.workspace.View(), r.kept, m.responses);
  const bool threaded = Threaded(r, work);
  m.round.Begin(threaded ? r.pool : nullptr);
  return threaded;
}

// Every motion, in order. While the workers compute a motion's oscillators, the run's thread reads
// the next motion ahead and, once those are done, begins the next motion's before it writes the
// outputs of the one computed; the next motion's report blocks, and any stop met in it, come out
// after the motion before it is written, so that every byte comes where it would if the motions were
// read, computed and written one after another.
int ProcessMotions(RunState& r, int NEQ) {
  MotionSlot* current = &r.slots[0];
  MotionSlot* next = &r.slots[1];
  BeginMotion(r, *current, nullptr, 1);
  if (ReadMotion(r, *current, false) == Reading::Stopped) return Stopped(current->stop, 1);
  if (r.workLimit > 0.0) ChargeWork(r, current->prepared);
  bool threaded = BeginResponses(r, *current);
  for (int IEQ = 1;; ++IEQ) {
    const bool last = IEQ == NEQ;
    Reading ahead = Reading::Paused;
    if (!last) {
      BeginMotion(r, *next, current, IEQ + 1);
      if (threaded && r.readAhead) ahead = ReadMotion(r, *next, true);
      // The workers wait for the next round actively once this one is done.
      if (ahead == Reading::Done) r.pool->Expect();
    }
    current->round.Finish();
    // The next motion's computation needs only the times this one's left.
    const bool begun = ahead == Reading::Done && ChargedAhead(r, next->prepared);
    bool nextThreaded = begun && BeginResponses(r, *next);
    if (int s = WriteMotion(r, *current)) {
      if (begun) next->round.Finish();
      return s;
    }
    if (last) return 0;
    PrintBlocks(r, *next);
    if (ahead == Reading::Fatal) FatalStop("%s", HeldFatalMessage());
    if (ahead == Reading::Paused) ahead = ReadMotion(r, *next, false);
    if (ahead == Reading::Stopped) return Stopped(next->stop, IEQ + 1);
    if (!begun) {
      if (r.workLimit > 0.0) ChargeWork(r, next->prepared);
      nextThreaded = BeginResponses(r, *next);
    }
    threaded = nextThreaded;
    std::swap(current, next);
  }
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
  r.threadSteps = settings.threadSteps;
  RunOptions& run = r.options;
  PeriodSet& periods = r.periods;

  Connect(argc, argv, settings.csv);
  r.readAhead = DeckReadsAhead();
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
  if (NEQ > 0) {
    if (int s = ProcessMotions(r, NEQ)) return s;
  }
  Disconnect();
  return 0;
}
