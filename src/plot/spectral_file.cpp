/*
 * Reads one spectral data file into a SpectralFile and reports the first problem with its place in
 * the file. ReadSpectralFile opens the unit, hands it to ReadRecords and closes it again whatever
 * the outcome. ReadRecords takes the records strictly in order: two titles, the count record, NPER
 * period records, then nothing but blank lines. Each failed statement is sorted into an early end
 * of file, a file that cannot be read, or bad data, and the matching ReadOutcome is returned at
 * once.
 */
#include "spectral_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "format.h"
#include "statement.h"
#include "unit.h"

namespace {

// A column of zero leaves the column out, and a line of zero as well leaves only the path:
// "a.dat:4:34: ", "a.dat:4: " or "a.dat: ".
std::string Place(const std::string& path, long line, int column) {
  char text[48];
  if (column > 0) {
    std::snprintf(text, sizeof text, ":%ld:%d: ", line, column);
  } else if (line > 0) {
    std::snprintf(text, sizeof text, ":%ld: ", line);
  } else {
    std::snprintf(text, sizeof text, ": ");
  }
  return path + text;
}

// The record layer could not read the file at all, as opposed to reading something unexpected.
bool ReadFailed(const Unit& unit) { return unit.source && unit.source->readErrno != 0; }

ReadOutcome Failure(ReadStatus status, std::string message) {
  ReadOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  return outcome;
}

// A failed statement: where it stopped, what was being read, and the record layer's cause.
ReadOutcome StatementFailure(const std::string& path, const Statement& st, const std::string& what) {
  // Tested first, because the item and column mean nothing to the user when the record itself
  // could not be fetched.
  if (ReadFailed(*st.unit)) {
    return Failure(ReadStatus::FileError, Place(path, st.line, 0) + "cannot read the file: " + st.message);
  }
  std::string message = Place(path, st.line, st.status == IoStatus::End ? 0 : st.column) + what + ": " + st.message;
  // The hint depends on the wording of the cause: it appears only while the record layer's message
  // quotes the character as '*'.
  if (std::strstr(st.message, "'*'")) {
    message += " (asterisks: the value was too wide for its field when the file was written)";
  }
  return Failure(ReadStatus::BadData, message);
}

std::string ShowValue(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", static_cast<double>(value));
  return text;
}

bool Blank(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

// The header and period records; the unit is open for reading.
ReadOutcome ReadRecords(Unit& unit, const std::string& path, SpectralFile& out) {
  const char* NOT_A_DATA_FILE = "not a spectral data file: ";
  char* titles[2] = {out.MTIT, out.EQN};
  for (int record = 0; record < 2; ++record) {
    Statement st = BeginRead(unit, Compiled<DATA_FILE_TITLE_FMT>(), Guard::Status);
    // Ten pieces of 6 characters fill the 60 bytes of the title completely. No terminator is
    // stored, so code that uses MTIT or EQN must pass the length along.
    for (int k = 0; k < 10; ++k) ReadChars(st, titles[record] + 6 * k, 6);
    if (EndStatement(st) == IoStatus::Ok) continue;
    if (st.status == IoStatus::End) {
      std::string ends = record == 0 ? "the file is empty" : "the file ends after record 1";
      return Failure(ReadStatus::BadData,
                     Place(path, unit.recordNumber, 0) + NOT_A_DATA_FILE + ends + "; it needs 3 header records");
    }
    return StatementFailure(path, st, record == 0 ? "MTIT" : "EQN");
  }

  // Exactly as wide as columns 11-68, with no room for a terminator, hence the memcmp below.
  char legend[58];
  Statement st = BeginRead(unit, Compiled<DATA_FILE_COUNT_FMT>(), Guard::Status);
  Read(st, out.NPER);
  const char* what = "NPER";
  // Later items are read only while the status is Ok, so that the first failure is the one
  // reported.
  if (st.status == IoStatus::Ok) {
    what = "DAMP";
    Read(st, out.DAMP);
  }
  if (st.status == IoStatus::Ok) Read(st, legend);
  if (EndStatement(st) != IoStatus::Ok) {
    if (st.status == IoStatus::End) {
      return Failure(ReadStatus::BadData, Place(path, unit.recordNumber, 0) + NOT_A_DATA_FILE +
                                              "the file ends after record 2; it needs 3 header records");
    }
    return StatementFailure(path, st, std::string(NOT_A_DATA_FILE) + what);
  }
  if (std::memcmp(legend, DATA_FILE_LEGEND, sizeof legend) != 0) {
    return Failure(ReadStatus::BadData, Place(path, 3, 11) + NOT_A_DATA_FILE +
                                            "columns 11-68 of record 3 do not hold \"" + DATA_FILE_LEGEND + "\"");
  }
  // Must come before the loop, which would not run for zero or less and could let a file without
  // periods pass as Ok.
  if (out.NPER <= 0) {
    return Failure(ReadStatus::BadData,
                   Place(path, 3, 1) + "NPER is " + std::to_string(out.NPER) + ": the file holds no periods to plot");
  }
  if (out.DAMP < 0.0f) {
    return Failure(ReadStatus::BadData, Place(path, 3, 6) + "DAMP is negative (" + ShowValue(out.DAMP) + ")");
  }

  ReadOutcome outcome;
  out.rows.clear();
  // The cap keeps a garbled NPER from asking for a huge allocation before any period has been
  // read. Larger files still load, since push_back grows the vector.
  out.rows.reserve(static_cast<std::size_t>(std::min(out.NPER, 1000)));
  long firstZero = 0;
  std::int32_t zeroPeriod = 0, zeros = 0;
  for (std::int32_t J = 1; J <= out.NPER; ++J) {
    static const char* const NAMES[8] = {"NO", "PER", "RD", "RV", "PRV", "AA", "PAA", "RATIO"};
    std::int32_t number = 0;
    SpectralRow row;
    // The order must follow the fields of the record, and NAMES must list the same order after NO.
    float* values[7] = {&row.PER, &row.RD, &row.RV, &row.PRV, &row.AA, &row.PAA, &row.RATIO};
    st = BeginRead(unit, Compiled<DATA_FILE_ROW_FMT>(), Guard::Status);
    // Indexes NAMES at the item last attempted: it stays 0 while NO is read and is already 1 while
    // PER is read, so a failure in PER is reported as NAMES[1].
    int item = 0;
    Read(st, number);
    while (st.status == IoStatus::Ok && item < 7) Read(st, *values[item++]);
    if (EndStatement(st) != IoStatus::Ok) {
      if (st.status == IoStatus::End) {
        return Failure(ReadStatus::BadData, Place(path, unit.recordNumber, 0) + "the file ends after period " +
                                                std::to_string(J - 1) + " of the " + std::to_string(out.NPER) +
                                                " periods that NPER announces");
      }
      return StatementFailure(path, st, std::string(NAMES[item]) + " of period " + std::to_string(J));
    }
    row.line = unit.recordNumber;
    // The numbers must run 1, 2, 3 without gaps or repeats, which is what lets rows[J - 1] stand
    // for period J.
    if (number != J) {
      return Failure(ReadStatus::BadData, Place(path, row.line, 1) + "period record " + std::to_string(J) +
                                              " is numbered " + std::to_string(number));
    }
    const std::string period = " of period " + std::to_string(J);
    // Written as a negation so that a NaN, for which every comparison is false, is refused as
    // well.
    if (!(row.PER > 0.0f)) {
      return Failure(ReadStatus::BadData, Place(path, row.line, 4) + "PER" + period + " is " + ShowValue(row.PER) +
                                              ": a period must be positive");
    }
    // Zero passes for both values. When both are negative, PRV is the one reported.
    if (row.PRV < 0.0f || row.PAA < 0.0f) {
      bool prv = row.PRV < 0.0f;
      return Failure(ReadStatus::BadData, Place(path, row.line, prv ? 34 : 54) + (prv ? "PRV" : "PAA") + period +
                                              " is negative (" + ShowValue(prv ? row.PRV : row.PAA) + ")");
    }
    // The counter advances only when PRV is zero, and the body runs for the first such row alone.
    // Zeros at periods 3, 7 and 9 leave zeros at 3, so the warning names period 3 and "2 more".
    if (row.PRV == 0.0f && zeros++ == 0) {
      firstZero = row.line;
      zeroPeriod = J;
    }
    out.rows.push_back(row);
  }
  if (zeros > 0) {
    std::string others = zeros == 1 ? "" : ", as is that of " + std::to_string(zeros - 1) + " more";
    outcome.warnings.push_back(Place(path, firstZero, 34) + "PRV of period " + std::to_string(zeroPeriod) +
                               " is zero" + others + "; the tripartite plot leaves " +
                               (zeros == 1 ? "the point" : "these points") + " out");
  }

  // Blank lines may follow the last period; anything else means the file is not what NPER says.
  char cause[200];
  while (true) {
    IoStatus fetched = FetchRecord(unit, cause, sizeof cause);
    if (fetched == IoStatus::End) break;
    if (fetched == IoStatus::Error && ReadFailed(unit)) {
      return Failure(ReadStatus::FileError, Place(path, unit.recordNumber, 0) + "cannot read the file: " + cause);
    }
    // An error other than a read failure counts as a record too: something follows the last
    // period, even if it is malformed.
    if (fetched == IoStatus::Error || !Blank(unit.in, unit.inLength)) {
      return Failure(ReadStatus::BadData, Place(path, unit.recordNumber, 0) + "a record follows the last of the " +
                                              std::to_string(out.NPER) + " periods that NPER announces");
    }
  }
  return outcome;
}

}  // namespace

ReadOutcome ReadSpectralFile(const std::string& path, SpectralFile& out, int unitNumber) {
  // Clears what an earlier read left behind. After a failure `out` may hold the part read so far,
  // so callers must look at the status before using it.
  out = SpectralFile{};
  out.path = path;
  // A bare name such as CON would connect a device; the user means the file of that name.
  Device device;
  // Only the name given to OpenUnit changes; out.path and the messages keep the path as the user
  // wrote it.
  std::string name = IsDeviceName(path.c_str(), &device) ? "./" + path : path;
  Unit& unit = LookUpUnit(unitNumber);
  char cause[200];
  if (!OpenUnit(unit, unitNumber, name.c_str(), true, OpenStatus::Old, cause, sizeof cause)) {
    return Failure(ReadStatus::FileError, path + ": cannot open: " + cause);
  }
  ReadOutcome outcome = ReadRecords(unit, path, out);
  // ReadRecords returns from many places, so closing here covers all of them.
  CloseUnit(unit, nullptr, 0);
  return outcome;
}
