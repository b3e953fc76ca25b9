#include "run.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "deck.h"
#include "fatal.h"
#include "motion_prep.h"
#include "report.h"
#include "spectrum.h"
#include "statement.h"

namespace {

constexpr char PROMPT_FMT[] = "(' File name missing or blank - please enter file name'/' UNIT ',I1,'? ')";
constexpr int MAXARGNAME = 79;
constexpr int MAXANSWER = 80;

void ErrorLine(const char* text) {
  char line[800];
  std::snprintf(line, sizeof line, "korvab: %s\n", text);
  std::size_t n = std::strlen(line);
  if (write(2, line, n) < 0) return;
}

// Trims blanks from both ends of text[0 .. length) into name; false when nothing is left.
bool Trimmed(const char* text, int length, char* name) {
  int first = 0;
  while (first < length && text[first] == ' ') ++first;
  int last = length - 1;
  while (last >= first && text[last] == ' ') --last;
  int n = last - first + 1;
  if (n <= 0) return false;
  std::memcpy(name, text + first, static_cast<std::size_t>(n));
  name[n] = '\0';
  return true;
}

// The name of unit `number`: the next command-line argument, or the console's answer.
void NameOfUnit(int number, int& nextArgument, int argc, const char* const* argv, char* name) {
  if (nextArgument < argc) {
    const char* argument = argv[nextArgument++];
    int length = static_cast<int>(strnlen(argument, MAXARGNAME));
    if (Trimmed(argument, length, name)) return;
  }
  Unit& console = LookUpUnit(CONSOLE_UNIT);
  while (true) {
    Statement st = BeginWrite(console, Compiled<PROMPT_FMT>());
    Write(st, number);
    EndStatement(st);
    char answer[MAXANSWER + 1];
    int length = 0;
    if (!ReadConsoleLine(answer, sizeof answer, &length)) {
      FatalStop("standard input ended while the name of unit %d was asked for", number);
    }
    ForgetConsoleLine();
    if (Trimmed(answer, length, name)) return;
  }
}

void Connect(int argc, const char* const* argv) {
  int nextArgument = 1;
  char deckName[MAXANSWER + 1];
  char reportName[MAXANSWER + 1];
  char cause[200];
  NameOfUnit(5, nextArgument, argc, argv, deckName);
  Unit& deck = LookUpUnit(5);
  if (!OpenUnit(deck, 5, deckName, true, OpenStatus::Old, cause, sizeof cause)) {
    FatalStop("%s: cannot open the input deck: %s", deckName, cause);
  }
  NameOfUnit(6, nextArgument, argc, argv, reportName);
  dev_t device;
  ino_t inode;
  if (deck.identityKnown && !IsDeviceName(reportName, nullptr) && FileIdentity(reportName, &device, &inode) &&
      device == deck.fileDevice && inode == deck.fileInode) {
    FatalStop("%s: the report would overwrite the input deck %s; name another report file", reportName,
              deckName);
  }
  if (!OpenUnit(LookUpUnit(6), 6, reportName, false, OpenStatus::Unknown, cause, sizeof cause)) {
    FatalStop("%s: cannot open the report: %s", reportName, cause);
  }
}

// Closes the deck, then the report, catching a report that cannot be written out.
void Disconnect() {
  char cause[200];
  CloseUnit(LookUpUnit(5), nullptr, 0);
  Unit& report = LookUpUnit(6);
  char name[MAXNAME];
  std::snprintf(name, sizeof name, "%s", report.name);
  if (!CloseUnit(report, cause, sizeof cause)) FatalStop("%s: WRITE: %s", name, cause);
}

// The input-error report: the error text, the card the deck holds from where its last read stopped,
// the closing question.
int INPUT_ERROR(const DeckOutcome& outcome) {
  PRINT_ERROR_TEXT();
  char line[500];
  std::snprintf(line, sizeof line, "input error: %s", outcome.message);
  ErrorLine(line);
  char card[CARDLENGTH];
  READ_ECHO_CARD(card);
  PRINT_CARD_ECHO(card);
  PRINT_QUESTION();
  Disconnect();
  return 2;
}

int REFUSED(const Refusal& refusal, int ieq) {
  PRINT_REFUSAL(refusal);
  char line[700];
  if (refusal.where[0]) {
    std::snprintf(line, sizeof line, "%s: %s = %s %s", refusal.where, refusal.field, refusal.value, refusal.rule);
  } else {
    std::snprintf(line, sizeof line, "%s: motion %d: %s = %s %s", LookUpUnit(5).name, ieq, refusal.field,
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
    case DeckStatus::InputError: return INPUT_ERROR(outcome);
    case DeckStatus::Refused: return REFUSED(outcome.refusal, ieq);
  }
  return 0;
}

int PROCESS_MOTION(int IEQ) {
  Motion& motion = MOTION;
  for (int k = 1; k <= MAXPTS; ++k) motion.ACC[k] = 0.0f;
  if (int s = Stopped(READ_NAME_CARD(motion), IEQ)) return s;
  PRINT_TITLE_PAGE(RUN, motion);
  DEFAULT_DATA_FORMAT(motion);
  if (int s = Stopped(READ_DATA_CARD(motion), IEQ)) return s;
  READ_DATAFILE_CARD(motion);
  if (RUN.NHEAD != 0) {
    PRINT_HEADER_HEADING();
    for (int k = 1; k <= RUN.NHEAD; ++k) {
      char card[CARDLENGTH];
      if (int s = Stopped(READ_HEADER_CARD(motion, card), IEQ)) return s;
      PRINT_CARD_ECHO(card);
    }
  }
  if (int s = Stopped(READ_VALUES(motion), IEQ)) return s;
  if (int s = Stopped(FINISH_MOTION_INPUT(motion), IEQ)) return s;
  PREPARE_MOTION(motion, PERIODS);
  if (int s = Stopped(CHECK_PREPARED_MOTION(RUN, motion, PERIODS), IEQ)) return s;
  COMPUTE_SPECTRA(IEQ, RUN, motion, PERIODS);
  return 0;
}

}  // namespace

int RUN_KORVAB(int argc, const char* const* argv) {
  Connect(argc, argv);
  if (int s = Stopped(READ_OPTION_CARD(RUN))) return s;
  if (int s = Stopped(READ_DAMPING_LIST(RUN))) return s;
  LABEL_STANDARD_SET(PERIODS);
  const bool user = RUN.RES[0] == 'U';
  if (user) {
    if (int s = Stopped(READ_USER_PERIODS(PERIODS))) return s;
  }
  PRINT_OPTION_LISTING(RUN, PERIODS);
  if (!user) LOAD_STANDARD_PERIODS(PERIODS);
  const int NEQ = RUN.NEQ;
  for (int IEQ = 1; IEQ <= NEQ; ++IEQ) {
    if (int s = PROCESS_MOTION(IEQ)) return s;
  }
  Disconnect();
  return 0;
}
