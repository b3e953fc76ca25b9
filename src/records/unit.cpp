#include "unit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "static_storage.h"

namespace {

// A slot keeps its number after closing, so this limits the different numbers used over the whole
// run, not the units open at one time.
constexpr int MAXSLOTS = 8;
constexpr int OUTBUFFER = 1 << 16;
constexpr int READCHUNK = 1 << 16;

Unit SLOTS[MAXSLOTS];
Unit CONSOLE;
Unit NOUNIT;  // returned when the table is full; never connected

// The units' buffers, reserved when the first unit is looked up or standard input is first read
// (ReserveBuffers).
struct Buffers {
  char in[MAXSLOTS][MAXRECORD_IN];
  char out[MAXSLOTS + 1][MAXRECORD_OUT];
  char chunks[MAXSLOTS + 1][READCHUNK];
  char outBuffers[MAXSLOTS][OUTBUFFER];
};
char (*IN_RECORDS)[MAXRECORD_IN] = nullptr;
char (*OUT_RECORDS)[MAXRECORD_OUT] = nullptr;
char (*OUT_BUFFERS)[OUTBUFFER] = nullptr;
char (*CHUNKS)[READCHUNK] = nullptr;
InputSource SOURCES[MAXSLOTS];

// Standard output's bytes from the device units (the console's progress line, a report on CON).
// While standard output is not a terminal they are held and sent in few writes instead of one
// write a record (a report's progress lines alone are some 700 writes); they are sent before
// anything goes to standard error, before standard input is read, when the holding is full, and
// at the end of the run, so that the bytes and their order on both streams are those of sending
// each record at once. On a terminal every record is sent as it is made, as the user watches it.
// At most a few kilobytes are held, so that a write that fails (a full device) still stops the run
// within the first lines of a report, before its data files, as sending each record would.
struct HeldOutput {
  char data[1 << 12];
  int length = 0;
  volatile int sent = 0;  // of data[0 .. length): what a send interrupted by a stop signal has written
  int state = 0;          // 0 not yet known, 1 held, 2 sent at once (a terminal)
  int failure = 0;        // errno of a send outside a statement, reported by the next statement or the end
};
HeldOutput HELD;

// Writes data[sent .. length) and empties the holding; false with errno on a write error.
bool SendHeld() {
  while (HELD.sent < HELD.length) {
    const ssize_t n = write(1, HELD.data + HELD.sent, static_cast<std::size_t>(HELD.length - HELD.sent));
    if (n < 0) {
      if (errno == EINTR) continue;
      HELD.length = 0;
      HELD.sent = 0;
      return false;
    }
    HELD.sent = HELD.sent + static_cast<int>(n);
  }
  HELD.length = 0;
  HELD.sent = 0;
  return true;
}
InputSource STDIN_SOURCE;
InputSource EMPTY_SOURCE;
bool STDIN_READY = false;

void ReserveBuffers() {
  auto* b = static_cast<Buffers*>(ReserveLargeStorage(sizeof(Buffers)));
  IN_RECORDS = b->in;
  OUT_RECORDS = b->out;
  OUT_BUFFERS = b->outBuffers;
  CHUNKS = b->chunks;
}

void Cause(char* error, int size, const char* text) {
  if (error && size > 0) std::snprintf(error, size, "%s", text);
}

// Only for an element of SLOTS: the pointer difference means nothing for CONSOLE or an internal
// unit.
int SlotIndex(const Unit& unit) { return static_cast<int>(&unit - SLOTS); }

InputSource& StandardInput() {
  if (!STDIN_READY) {
    if (!CHUNKS) ReserveBuffers();
    STDIN_SOURCE.fd = 0;
    STDIN_SOURCE.buffer = CHUNKS[MAXSLOTS];
    STDIN_READY = true;
  }
  return STDIN_SOURCE;
}

// Fills the chunk buffer when it is used up; false at the end of the data or on an error.
bool Refill(InputSource& src) {
  if (src.next < src.length) return true;
  if (src.ended || src.empty) return false;
  while (true) {
    if (src.fd == 0) SendHeldOutput();
    ssize_t n = read(src.fd, src.buffer, READCHUNK);
    if (n > 0) {
      src.length = static_cast<int>(n);
      src.next = 0;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) src.readErrno = errno;
    src.ended = true;
    src.length = 0;
    src.next = 0;
    return false;
  }
}

// A UTF-8 byte-order mark at the start of a file is not part of its first line. Reading goes on
// while what has come is the start of a mark, so that a mark split over two reads is found too.
void SkipByteOrderMark(InputSource& src) {
  static const char MARK[] = "\xEF\xBB\xBF";
  while (true) {
    const int have = src.length - src.next;
    if (std::memcmp(src.buffer + src.next, MARK, static_cast<std::size_t>(have < 3 ? have : 3)) != 0) return;
    if (have >= 3) {
      src.next += 3;
      return;
    }
    if (src.ended) return;
    std::memmove(src.buffer, src.buffer + src.next, static_cast<std::size_t>(have));
    src.next = 0;
    src.length = have;
    if (src.fd == 0) SendHeldOutput();
    const ssize_t n = read(src.fd, src.buffer + have, static_cast<std::size_t>(READCHUNK - have));
    if (n > 0) {
      src.length += static_cast<int>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      if (n < 0) src.readErrno = errno;
      src.ended = true;
    }
  }
}

bool WriteAll(int fd, const char* data, int count, char* error, int errorSize) {
  while (count > 0) {
    ssize_t n = write(fd, data, static_cast<std::size_t>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      Cause(error, errorSize, std::strerror(code));
      errno = code;
      return false;
    }
    data += n;
    count -= static_cast<int>(n);
  }
  return true;
}

// A device unit's bytes for standard output: held, or sent at once on a terminal.
bool WriteStandardOutput(const char* data, int count, char* error, int errorSize) {
  if (HELD.state == 0) HELD.state = isatty(1) ? 2 : 1;
  if (HELD.failure) {
    const int code = HELD.failure;
    HELD.failure = 0;
    Cause(error, errorSize, std::strerror(code));
    errno = code;
    return false;
  }
  if (HELD.state == 2) return WriteAll(1, data, count, error, errorSize);
  if (HELD.length + count > static_cast<int>(sizeof HELD.data)) {
    if (!SendHeld()) {
      const int code = errno;
      Cause(error, errorSize, std::strerror(code));
      errno = code;
      return false;
    }
    if (count > static_cast<int>(sizeof HELD.data)) return WriteAll(1, data, count, error, errorSize);
  }
  std::memcpy(HELD.data + HELD.length, data, static_cast<std::size_t>(count));
  HELD.length += count;
  return true;
}

// A device unit's bytes: standard error's are sent at once, after what standard output holds.
bool WriteDevice(const Unit& unit, const char* data, int count, char* error, int errorSize) {
  if (unit.device != Device::StdErr) return WriteStandardOutput(data, count, error, errorSize);
  SendHeldOutput();
  return WriteAll(2, data, count, error, errorSize);
}

// A write of a file unit's own that failed: an output of the run then replaces no earlier file.
bool Failed(const Unit& unit) {
  OutputWriteFailed(unit.fileEntry, errno);
  return false;
}

bool WriteFile(Unit& unit, const char* data, int count, char* error, int errorSize) {
  return WriteAll(unit.fd, data, count, error, errorSize) || Failed(unit);
}

// A file written in place is cut off at its start just before its first bytes, so that a run that
// stops before (a collision found later) leaves it as it was.
bool CutOff(Unit& unit, char* error, int errorSize) {
  if (!unit.truncatePending) return true;
  unit.truncatePending = false;
  if (ftruncate(unit.fd, 0) == 0) return true;
  const int code = errno;
  Cause(error, errorSize, std::strerror(code));
  errno = code;
  return Failed(unit);
}

bool FlushFile(Unit& unit, char* error, int errorSize) {
  if (unit.outLength == 0) return true;
  int length = unit.outLength;
  unit.outLength = 0;
  return CutOff(unit, error, errorSize) && WriteFile(unit, unit.out, length, error, errorSize);
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Clears the connection but keeps the slot's storage and number. A non-null record is what marks a
// slot as taken in LookUpUnit, and OpenUnit refuses a unit without one.
void ResetUnit(Unit& unit) {
  char* record = unit.record;
  char* out = unit.out;
  char* in = unit.in;
  InputSource* source = unit.source;
  int number = unit.number;
  unit = Unit{};
  unit.record = record;
  unit.out = out;
  unit.in = in;
  unit.source = source;
  unit.number = number;
}

}  // namespace

Unit& LookUpUnit(int number) {
  if (!IN_RECORDS) ReserveBuffers();
  if (number == CONSOLE_UNIT) {
    if (CONSOLE.kind == UnitKind::Closed) {
      CONSOLE.number = CONSOLE_UNIT;
      CONSOLE.kind = UnitKind::Device;
      CONSOLE.device = Device::Console;
      CONSOLE.record = OUT_RECORDS[MAXSLOTS];
      CONSOLE.recordCapacity = MAXRECORD_OUT;
      std::snprintf(CONSOLE.name, MAXNAME, "the console");
    }
    return CONSOLE;
  }
  int free = -1;
  for (int i = 0; i < MAXSLOTS; ++i) {
    if (SLOTS[i].record && SLOTS[i].number == number) return SLOTS[i];
    if (!SLOTS[i].record && free < 0) free = i;
  }
  if (free < 0) return NOUNIT;
  Unit& unit = SLOTS[free];
  unit.number = number;
  unit.record = OUT_RECORDS[free];
  unit.out = OUT_BUFFERS[free];
  unit.in = IN_RECORDS[free];
  unit.source = &SOURCES[free];
  return unit;
}

bool IsDeviceName(const char* name, Device* device) {
  static const struct {
    const char* name;
    Device device;
  } DEVICES[] = {{"CON", Device::Console},  {"USER", Device::Console}, {"PRN", Device::Printer},
                 {"LPT1", Device::Printer}, {"COM1", Device::Printer}, {"AUX", Device::Printer},
                 {"LINE", Device::Printer}, {"ERR", Device::StdErr},   {"NUL", Device::Null}};
  // Only a bare name can be a device, with case and the part from the last dot ignored: con.050 is
  // the console, while ./CON and CON.A.B are files.
  if (std::strchr(name, '/')) return false;
  const char* dot = std::strrchr(name, '.');
  std::size_t length = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
  // Every name in the table has three or four letters, and the limit also keeps the copy and its
  // NUL within base.
  if (length != 3 && length != 4) return false;
  char base[5] = {};
  for (std::size_t i = 0; i < length; ++i) base[i] = Upper(name[i]);
  for (const auto& d : DEVICES) {
    if (std::strcmp(base, d.name) == 0) {
      if (device) *device = d.device;
      return true;
    }
  }
  return false;
}

namespace {

// Opens a file for a unit, worded as every connection words a failure; false with the cause and errno.
// `regular` tells whether it is a regular file.
bool OpenDescriptor(const char* name, int flags, int& fd, bool& regular, char* error, int errorSize,
                    int* errorNumber) {
  do {
    fd = open(name, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    Cause(error, errorSize, errno == ENOENT ? "no such file" : std::strerror(errno));
    return false;
  }
  struct stat st {};
  regular = false;
  if (fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      close(fd);
      if (errorNumber) *errorNumber = EISDIR;
      Cause(error, errorSize, "is a directory");
      return false;
    }
    regular = S_ISREG(st.st_mode);
  }
  return true;
}

}  // namespace

bool OpenUnit(Unit& unit, const char* name, bool forReading, OpenStatus status, char* error, int errorSize,
              const FileUse* use) {
  if (!unit.record) {
    Cause(error, errorSize, "too many units connected");
    return false;
  }
  if (unit.kind != UnitKind::Closed) CloseUnit(unit, nullptr, 0);
  ResetUnit(unit);
  const int number = unit.number;
  unit.recordCapacity = MAXRECORD_OUT;
  std::snprintf(unit.name, MAXNAME, "%s", name);
  unit.reading = forReading;

  Device device = Device::None;
  if (IsDeviceName(name, &device)) {
    unit.kind = UnitKind::Device;
    unit.device = device;
    if (forReading) {
      // Only the console has something to read; every other device reads as an empty file.
      EMPTY_SOURCE.empty = true;
      unit.source = device == Device::Console ? &StandardInput() : &EMPTY_SOURCE;
      if (use && device == Device::Console) {
        char shown[MAXNAME + 24];
        std::snprintf(shown, sizeof shown, "%s (standard input)", name);
        KeepInputFile(0, shown, *use);
      }
    }
    return true;
  }

  int fd;
  if (!forReading && use && status == OpenStatus::Unknown) {
    OutputFile file;
    if (!OpenOutputFile(name, number, *use, &file, error, errorSize)) return false;
    fd = file.fd;
    unit.fileEntry = file.entry;
    unit.inPlaceSlot = file.inPlace;
    unit.truncatePending = file.truncate;
  } else {
    if (forReading && use) CheckInputName(name, *use);
    int flags = forReading ? O_RDONLY : (O_WRONLY | O_CREAT);
    if (!forReading && status == OpenStatus::Old) flags = O_WRONLY;
    bool regular = false;
    if (!OpenDescriptor(name, flags, fd, regular, error, errorSize, nullptr)) return false;
    unit.truncatePending = !forReading && regular;
  }
  unit.kind = UnitKind::File;
  unit.fd = fd;
  // Connected first, so that a collision's stop closes it with the rest.
  if (forReading && use) KeepInputFile(fd, name, *use);
  if (forReading) {
    int slot = SlotIndex(unit);
    InputSource& src = SOURCES[slot];
    src = InputSource{};
    src.fd = fd;
    src.buffer = CHUNKS[slot];
    unit.source = &src;
  }
  return true;
}

namespace {

// `atEnd`: the run is ending, and an output still connected is as complete as it will get.
bool CloseConnection(Unit& unit, bool atEnd, char* error, int errorSize) {
  bool ok = true;
  if (unit.kind == UnitKind::File) {
    // A discarded output keeps its file as it was: nothing more is written to it.
    if (!unit.reading && !OutputDiscarded(unit.fileEntry)) ok = FlushFile(unit, error, errorSize);
    if (close(unit.fd) != 0 && ok && !unit.reading) {
      ok = false;
      const int code = errno;
      Cause(error, errorSize, std::strerror(code));
      errno = code;
      Failed(unit);
    }
    if (!unit.reading) {
      FinishOutputFile(unit.fileEntry, ok && !atEnd);
      FinishInPlace(unit.inPlaceSlot, ok && !atEnd);
    }
  } else if (unit.kind == UnitKind::Device && !unit.reading && unit.lineOpen) {
    unit.lineOpen = false;
    if (unit.device != Device::Null) {
      ok = WriteDevice(unit, "\r\n", 2, error, errorSize);
    }
  }
  if (&unit == &CONSOLE) {
    // The console stays; only its line is ended.
    return ok;
  }
  if (unit.kind != UnitKind::Internal) ResetUnit(unit);
  return ok;
}

}  // namespace

void SendHeldOutput() {
  if (HELD.length > 0 && !SendHeld() && !HELD.failure) HELD.failure = errno;
}

void SendHeldOutputAtStop() {
  while (HELD.sent < HELD.length) {
    const ssize_t n = write(1, HELD.data + HELD.sent, static_cast<std::size_t>(HELD.length - HELD.sent));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    HELD.sent = HELD.sent + static_cast<int>(n);
  }
}

bool FinishHeldOutput(char* error, int errorSize) {
  SendHeldOutput();
  if (!HELD.failure) return true;
  const int code = HELD.failure;
  HELD.failure = 0;
  Cause(error, errorSize, std::strerror(code));
  errno = code;
  return false;
}

bool CloseUnit(Unit& unit, char* error, int errorSize) { return CloseConnection(unit, false, error, errorSize); }

void CloseAllUnits() {
  // In order of unit number, so that the deck (5) goes before the report (6).
  while (true) {
    Unit* next = nullptr;
    for (auto& slot : SLOTS) {
      if (slot.kind != UnitKind::Closed && (!next || slot.number < next->number)) next = &slot;
    }
    if (!next) break;
    CloseConnection(*next, true, nullptr, 0);
    // CloseConnection does not change the kind of an internal unit; without this line the loop
    // would pick such a unit again and never end.
    next->kind = UnitKind::Closed;
  }
  if (CONSOLE.kind == UnitKind::Device) CloseConnection(CONSOLE, true, nullptr, 0);
}

void MakeInternalUnit(Unit& unit, char* variable, int length) {
  // The record is the caller's own memory, not a copy, so the variable must outlive the unit. No
  // NUL is added to it.
  unit = Unit{};
  unit.kind = UnitKind::Internal;
  unit.record = variable;
  unit.recordCapacity = length;
  std::snprintf(unit.name, MAXNAME, "an internal record");
}

void BeginRecord(Unit& unit) {
  unit.position = 0;
  unit.furthest = 0;
  unit.recordStarted = true;
}

bool PutChars(Unit& unit, const char* text, int count) {
  if (count <= 0) return true;
  // All or nothing: at position 1020 of 1024, four characters fit and five are refused with none
  // placed. Subtracting count from the capacity avoids an overflow in position + count.
  if (unit.position > unit.recordCapacity - count) return false;
  // A position moved past the end leaves a gap that still holds an earlier record's bytes. With
  // furthest 10 and position 15, columns 10 to 14 are blanked.
  if (unit.position > unit.furthest) std::memset(unit.record + unit.furthest, ' ', unit.position - unit.furthest);
  std::memcpy(unit.record + unit.position, text, static_cast<std::size_t>(count));
  unit.position += count;
  // After a move back, overwriting does not shorten the record.
  if (unit.position > unit.furthest) unit.furthest = unit.position;
  return true;
}

// Keeps the same rules for capacity, gap and length as PutChars.
bool PutRepeated(Unit& unit, char c, int count) {
  if (count <= 0) return true;
  if (unit.position > unit.recordCapacity - count) return false;
  if (unit.position > unit.furthest) std::memset(unit.record + unit.furthest, ' ', unit.position - unit.furthest);
  std::memset(unit.record + unit.position, c, static_cast<std::size_t>(count));
  unit.position += count;
  if (unit.position > unit.furthest) unit.furthest = unit.position;
  return true;
}

bool EndRecord(Unit& unit, char* error, int errorSize) {
  unit.recordStarted = false;
  switch (unit.kind) {
    case UnitKind::File: {
      int need = unit.furthest + 2;
      if (unit.outLength + need > OUTBUFFER && !FlushFile(unit, error, errorSize)) return false;
      if (need > OUTBUFFER) {
        return CutOff(unit, error, errorSize) && WriteFile(unit, unit.record, unit.furthest, error, errorSize) &&
               WriteFile(unit, "\r\n", 2, error, errorSize);
      }
      std::memcpy(unit.out + unit.outLength, unit.record, static_cast<std::size_t>(unit.furthest));
      unit.outLength += unit.furthest;
      unit.out[unit.outLength++] = '\r';
      unit.out[unit.outLength++] = '\n';
      return true;
    }
    case UnitKind::Device: {
      // Column 1 is the carriage control: it selects the bytes sent before the text.
      static const struct {
        char control;
        const char* open;
        const char* first;
      } CONTROLS[] = {{'+', "\r", "\r"},
                      {'0', "\r\n\r\n", "\r\n"},
                      {'1', "\r\n\f\b \r", "\r\n\f\b \r"},
                      {' ', "\r\n", ""}};
      char control = unit.furthest > 0 ? unit.record[0] : ' ';
      const char* prefix = unit.lineOpen ? CONTROLS[3].open : CONTROLS[3].first;
      for (const auto& c : CONTROLS) {
        if (c.control == control) {
          prefix = unit.lineOpen ? c.open : c.first;
          break;
        }
      }
      unit.lineOpen = true;
      if (unit.device == Device::Null) return true;
      char bytes[MAXRECORD_OUT + 8];
      int n = static_cast<int>(std::strlen(prefix));
      std::memcpy(bytes, prefix, static_cast<std::size_t>(n));
      if (unit.furthest > 1) {
        std::memcpy(bytes + n, unit.record + 1, static_cast<std::size_t>(unit.furthest - 1));
        n += unit.furthest - 1;
      }
      return WriteDevice(unit, bytes, n, error, errorSize);
    }
    case UnitKind::Internal: {
      if (unit.furthest < unit.recordCapacity) {
        std::memset(unit.record + unit.furthest, ' ', unit.recordCapacity - unit.furthest);
      }
      return true;
    }
    case UnitKind::Closed:
      break;
  }
  Cause(error, errorSize, "unit is not connected");
  return false;
}

IoStatus FetchRecord(Unit& unit, char* error, int errorSize) {
  InputSource& src = *unit.source;
  // The mark is looked for once per source, before its first record.
  if (src.fresh && Refill(src)) SkipByteOrderMark(src);
  src.fresh = false;
  int length = 0;
  bool any = false;
  bool tooLong = false;
  while (true) {
    if (!Refill(src)) {
      // A read error gives up the part of the line gathered so far, while a plain end keeps it as
      // a record.
      if (src.readErrno) {
        Cause(error, errorSize, std::strerror(src.readErrno));
        return IoStatus::Error;
      }
      // Nothing follows the final LF, so it makes no extra empty record. A line holding only an LF
      // sets any and does count.
      if (!any) {
        unit.atEof = true;
        unit.haveRecord = false;
        return IoStatus::End;
      }
      break;  // a last line without a line feed is still a record
    }
    any = true;
    const char* start = src.buffer + src.next;
    int available = src.length - src.next;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(available)));
    int take = lf ? static_cast<int>(lf - start) : available;
    // A line may span several chunks, so the room shrinks with each piece. A piece that fills it
    // exactly is still accepted.
    int room = MAXRECORD_IN - length;
    if (take > room) {
      // The line is not read to its end: a file without line ends (a device such as /dev/zero, a
      // binary file) would be read whole, or forever. The error ends the run.
      tooLong = true;
      std::memcpy(unit.in + length, start, static_cast<std::size_t>(room));
      length += room;
      src.next += room;
      break;
    }
    std::memcpy(unit.in + length, start, static_cast<std::size_t>(take));
    length += take;
    if (lf) {
      src.next += static_cast<int>(lf - start) + 1;
      break;
    }
    src.next = src.length;
  }
  // Counted before the length error is returned, so the number is that of the refused line.
  ++unit.recordNumber;
  // A carriage return right before the line feed is part of the line end.
  if (length > 0 && unit.in[length - 1] == '\r' && !tooLong) {
    // Looks at the last byte taken from the chunk, while the CR is looked for in the assembled
    // record, so the pair is recognised even when a chunk ends between them.
    bool endedByLf = src.next > 0 && src.buffer[src.next - 1] == '\n';
    if (endedByLf) --length;
  }
  unit.inLength = length;
  unit.position = 0;
  unit.haveRecord = true;
  if (tooLong) {
    char text[80];
    std::snprintf(text, sizeof text, "line longer than %d characters", MAXRECORD_IN);
    Cause(error, errorSize, text);
    return IoStatus::Error;
  }
  return IoStatus::Ok;
}

// The next record then uses its first prefix. Otherwise a blank control would send CR LF after the
// user's Enter and leave an empty line.
void ForgetConsoleLine() { LookUpUnit(CONSOLE_UNIT).lineOpen = false; }

bool ReadConsoleLine(char* out, int size, long* length) {
  InputSource& src = StandardInput();
  src.fresh = false;
  long n = 0;         // characters of the answer so far
  long blanks = 0;    // blanks that belong to the answer only if something other than blanks follows
  bool cr = false;    // a CR that is data only if something other than the LF follows it
  bool any = false;
  bool lineEnd = false;
  auto put = [&](char c) {
    // Counts characters that no longer fit, which is how the caller learns of a cut answer. The
    // size must be at least 1 for the closing NUL.
    if (n < size - 1) out[n] = c;
    ++n;
  };
  // Releases held characters once they prove to be data. In "A B " the first blank is put when B
  // arrives, and the last one is still held at the LF and dropped.
  auto settle = [&] {
    for (; blanks > 0; --blanks) put(' ');
    if (cr) put('\r');
    cr = false;
  };
  while (Refill(src)) {
    any = true;
    const char c = src.buffer[src.next++];
    if (c == '\n') {
      lineEnd = true;
      break;
    }
    // A held CR goes out before the new character is looked at, so a blank after it keeps its
    // place.
    if (cr) settle();
    if (c == ' ') {
      if (n > 0) ++blanks;  // leading blanks are dropped at once
    } else if (c == '\r') {
      cr = true;
    } else {
      settle();
      put(c);
    }
  }
  // An empty line has still delivered its LF, so it returns true with length 0.
  if (!any) return false;
  // A last line without LF keeps its CR.
  if (!lineEnd && cr) settle();
  out[n < size - 1 ? n : size - 1] = '\0';
  *length = n;
  return true;
}

std::string_view TrimmedName(const char* text, std::size_t length) {
  std::size_t first = 0;
  while (first < length && text[first] == ' ') ++first;
  while (length > first && text[length - 1] == ' ') --length;
  return std::string_view(text + first, length - first);
}

bool NameHoldsNul(const char* name, int length, char* shown, int size) {
  if (!std::memchr(name, '\0', static_cast<std::size_t>(length))) return false;
  int n = 0;
  // Stops while two characters and the closing NUL still fit, so a long name is cut rather than
  // overrun.
  for (int k = 0; k < length && n < size - 3; ++k) {
    if (name[k] == '\0') {
      shown[n++] = '\\';
      shown[n++] = '0';
    } else {
      shown[n++] = name[k];
    }
  }
  shown[n] = '\0';
  return true;
}

struct FileInput::Storage {
  Unit unit;
  InputSource source;
  char in[MAXRECORD_IN];
  char chunk[READCHUNK];
};

FileInput::FileInput() : storage_(new Storage), unit_(&storage_->unit) {}

FileInput::~FileInput() {
  if (unit_->kind == UnitKind::File) close(unit_->fd);
  delete storage_;
}

bool FileInput::Open(const char* name, char* error, int errorSize, int* errorNumber) {
  Storage& s = *storage_;
  if (s.unit.kind == UnitKind::File) close(s.unit.fd);
  s.unit = Unit{};
  int fd = -1;
  bool regular = false;
  if (!OpenDescriptor(name, O_RDONLY, fd, regular, error, errorSize, errorNumber)) return false;
  std::snprintf(s.unit.name, MAXNAME, "%s", name);
  s.unit.kind = UnitKind::File;
  s.unit.reading = true;
  s.unit.fd = fd;
  s.unit.in = s.in;
  s.source = InputSource{};
  s.source.fd = fd;
  s.source.buffer = s.chunk;
  s.unit.source = &s.source;
  return true;
}
