#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

#include "io_status.h"
#include "run_files.h"

// Units: the numbered files and devices of the run, the console, and internal (in-memory) records.
// Every unit lives in one static table; nothing is allocated while the run goes on.

// The units of the run.
constexpr int CONSOLE_UNIT = -1;          // the console, `*`
constexpr int DECK_UNIT = 5;              // the input deck
constexpr int REPORT_UNIT = 6;            // the report
constexpr int FREQ_UNIT = 7;              // the standard frequencies, FREQ.DAT
constexpr int VALUES_UNIT = 8;            // a motion's data file of values
constexpr int DATA_FILE_UNIT = 15;        // a spectral data file
constexpr int CSV_UNIT = 16;              // the table of every spectral value (--csv)
constexpr int MAXRECORD_IN = 1 << 20;     // longest input record (line) accepted
constexpr int MAXRECORD_OUT = 1024;       // longest output record; the program writes at most 114
constexpr int MAXNAME = PATH_MAX;         // longest file name kept, its NUL included

enum class UnitKind : std::uint8_t { Closed, File, Device, Internal };

// Where a device unit's bytes go, or what a device unit reads.
enum class Device : std::uint8_t { None, Console, Printer, StdErr, Null };
// Console: CON and USER (standard output; standard input when read). Printer: PRN, LPT1, COM1, AUX and
// LINE (standard output; empty when read). StdErr: ERR. Null: NUL, which discards what it is given.

// Buffered reader of a file descriptor, split into records at LF.
struct InputSource {
  int fd = -1;
  char* buffer = nullptr;
  int length = 0;
  int next = 0;
  bool ended = false;     // the descriptor has reported its end
  bool empty = false;     // reads as an empty file (a device other than the console)
  int readErrno = 0;
  bool fresh = true;      // nothing taken yet: a byte-order mark may open it
};

struct Unit {
  int number = 0;
  UnitKind kind = UnitKind::Closed;
  Device device = Device::None;
  char name[MAXNAME] = {};     // the file name as connected, for messages
  bool reading = false;        // connected for input

  // Output side.
  int fd = -1;                 // file unit: its descriptor
  int fileEntry = -1;          // output: its entry among the run's files (run_files.h), -1 for none
  int inPlaceSlot = -1;        // output written in place: its slot among those (run_files.h), -1 for none
  bool truncatePending = false;  // the first record cuts the file off at its start
  char* out = nullptr;         // file unit: bytes not yet written
  int outLength = 0;
  char* record = nullptr;      // the record being built
  int recordCapacity = 0;
  int position = 0;            // 0-based position in the record
  int furthest = 0;            // length of the record: furthest column written
  bool lineOpen = false;       // device unit: a record was sent and its line not ended
  bool recordStarted = false;  // output: a statement has begun a record not yet ended

  // Input side.
  InputSource* source = nullptr;
  char* in = nullptr;          // the current input record
  int inLength = 0;
  bool haveRecord = false;     // positioned inside a record (after a failed statement)
  bool atEof = false;          // a read has met the end of the file
  long recordNumber = 0;       // number of records taken so far (the line of the current one)
};

// Status of a connection attempt.
enum class OpenStatus : std::uint8_t { Old, Unknown };

// Looks up a numbered unit, or the console for CONSOLE_UNIT; the table entry exists even when closed.
Unit& LookUpUnit(int number);

// True when `name` names a character device (CON, PRN, NUL ...) rather than a file.
bool IsDeviceName(const char* name, Device* device);

// Connects a unit of the table (its own number, as LookUpUnit gave it) for reading or writing. With
// OpenStatus::Old the file must exist.
// Returns false and fills `error` (the cause, as strerror gives it, or a sentence) on failure.
// With a `use`, the file is one of the run's (run_files.h): an output is written through a temporary
// file where it can be and put in place when the run ends, and a file in two uses ends the run.
// Without one, a file is written in place.
bool OpenUnit(Unit& unit, const char* name, bool forReading, OpenStatus status, char* error, int errorSize,
              const FileUse* use = nullptr);

// Disconnects a unit: writes out a file unit's buffer, ends a device unit's open line. An output of
// the run is then complete and waits to be put in place.
// Returns false with errno-style cause in `error` when the buffer could not be written.
bool CloseUnit(Unit& unit, char* error, int errorSize);

// Closes every connected unit, then ends the console's open line. Errors are ignored. An output of
// the run still connected is taken as far as it was written, or dropped when it must be whole.
void CloseAllUnits();

// An internal unit: a character variable of `length` characters used as one record.
void MakeInternalUnit(Unit& unit, char* variable, int length);

// A unit of its own, outside the table, reading one file: for the readers that run the record
// layer's input on a file of theirs from any thread and in any number (the Python module and
// korvab-plot read FREQ.DAT and the spectral data files so). Its buffers are allocated with it, and
// it is never one of the run's files. A name such as NUL is a file here.
class FileInput {
 public:
  FileInput();
  ~FileInput();
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  // Connects the unit to the file; false with the cause, worded as OpenUnit words it, and errno.
  bool Open(const char* name, char* error, int errorSize, int* errorNumber);
  Unit& unit() { return *unit_; }

 private:
  struct Storage;
  Storage* storage_;
  Unit* unit_;
};

// Output: starts a new record, ends the current one (with the unit kind's record ending).
void BeginRecord(Unit& unit);
// Returns false with the cause in `error` when the bytes could not be written.
bool EndRecord(Unit& unit, char* error, int errorSize);
// Places characters at the current position, moving it on. Returns false when the record is full.
bool PutChars(Unit& unit, const char* text, int count);
bool PutRepeated(Unit& unit, char c, int count);

// Input: takes the next record. End at the end of the file; Error when it cannot be read.
IoStatus FetchRecord(Unit& unit, char* error, int errorSize);

// Standard output's bytes from the device units are held while it is not a terminal. Sends what is
// held: before anything is written to standard error. A failed send is reported by the next record
// sent or by FinishHeldOutput.
void SendHeldOutput();
// The same from a stop signal's handler: only write(), and nothing is reported.
void SendHeldOutputAtStop();
// Sends what is held at the end of the run; false with the cause of a send that failed.
bool FinishHeldOutput(char* error, int errorSize);

// The console line left open by a prompt is ended by the user's answer: no bytes are sent for it.
void ForgetConsoleLine();

// Reads one whole line from standard input (the answer to a prompt): false at the end of input.
// The line end (LF, and a CR right before it) is dropped and leading and trailing blanks removed;
// `out` receives at most `size - 1` characters of that, `*length` the length of all of it, which
// is more than `size - 1` when the line did not fit.
bool ReadConsoleLine(char* out, int size, long* length);

// text[0 .. length) without its leading and trailing blanks: how a file name is taken from a card,
// an argument or an answer.
std::string_view TrimmedName(const char* text, std::size_t length);

// True when name[0 .. length) holds a NUL, which would cut the name short; `shown` then receives the
// name with each NUL written as \0, for a message.
bool NameHoldsNul(const char* name, int length, char* shown, int size);
