/*
 * Reads one spectral data file strictly in order: two title records, the count and legend record,
 * then as many period records as the count announces, then blank lines at most.
 * ReadSpectralDataFile opens the file and passes its unit to ReadRecords, where each statement
 * continues from the record the last one left. The first problem ends the read with an outcome
 * holding a status and a message that starts with the place. The caller's structure is filled
 * along the way, so after a failure it can hold a partial result.
 */
#include "spectral_data_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data_file_layout.h"
#include "format.h"
#include "statement.h"
#include "unit.h"

namespace {

// A zero column or line drops out of the prefix: path "A" with 45 and 34 gives "A:45:34: ", with
// 45 and 0 "A:45: ", with 0 and 0 "A: ".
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

SpectralFileOutcome Failure(ReadStatus status, std::string message, int error = 0) {
  SpectralFileOutcome outcome;
  outcome.status = status;
  outcome.error = error;
  outcome.message = std::move(message);
  return outcome;
}

// The record layer could not read the file at all, as opposed to reading something unexpected.
int ReadErrno(const Unit& unit) { return unit.source ? unit.source->readErrno : 0; }

// A failed statement: where it stopped, what was being read, and the record layer's cause.
SpectralFileOutcome StatementFailure(const std::string& path, const Statement& st, const std::string& what) {
  // Tested before anything else, so that a failing device is reported as FileError with its errno
  // and not as bad data.
  if (const int error = ReadErrno(*st.unit)) {
    return Failure(ReadStatus::FileError, Place(path, st.line, 0) + "cannot read the file: " + st.message, error);
  }
  std::string message = Place(path, st.line, st.status == IoStatus::End ? 0 : st.column) + what + ": " + st.message;
  if (std::strstr(st.message, "'*'")) {
    message += " (asterisks: the value was too wide for its field when the file was written)";
  }
  return Failure(ReadStatus::BadData, message);
}

// A record of length 0 counts as blank. The length bounds the scan, so no terminator is needed.
bool Blank(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  return true;
}

// The header and period records; the unit is open for reading.
SpectralFileOutcome ReadRecords(Unit& unit, const std::string& path, SpectralFile& out) {
  const char* NOT_A_DATA_FILE = "not a spectral data file: ";
  char* titles[2] = {out.MTIT, out.EQN};
  for (int record = 0; record < 2; ++record) {
    Statement st = BeginRead(unit, Compiled<DATA_FILE_TITLE_FMT>(), Guard::Status);
    // Ten fields of 6 characters fill all 60 bytes, the last at offset 54. No terminating null is
    // stored, so the titles must be used with their length.
    for (int k = 0; k < 10; ++k) ReadChars(st, titles[record] + 6 * k, 6);
    if (EndStatement(st) == IoStatus::Ok) continue;
    if (st.status == IoStatus::End) {
      std::string ends = record == 0 ? "the file is empty" : "the file ends after record 1";
      return Failure(ReadStatus::BadData,
                     Place(path, unit.recordNumber, 0) + NOT_A_DATA_FILE + ends + "; it needs 3 header records");
    }
    return StatementFailure(path, st, record == 0 ? "MTIT" : "EQN");
  }

  // Exactly columns 11 to 68, with no room for a null, hence the memcmp below.
  char legend[58];
  Statement st = BeginRead(unit, Compiled<DATA_FILE_COUNT_FMT>(), Guard::Status);
  Read(st, out.NPER);
  const char* what = "NPER";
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
  // Also keeps a negative count from becoming a huge size in the reserve below.
  if (out.NPER <= 0) {
    return Failure(ReadStatus::BadData,
                   Place(path, 3, 1) + "NPER is " + std::to_string(out.NPER) + ": the file holds no periods");
  }

  out.rows.clear();
  // The count comes from the file, so it is capped before memory is reserved: an NPER of
  // 2000000000 reserves 1000 rows, and the vector grows only as records are really read.
  out.rows.reserve(static_cast<std::size_t>(std::min(out.NPER, 1000)));
  for (std::int32_t J = 1; J <= out.NPER; ++J) {
    static const char* const NAMES[8] = {"NO", "PER", "RD", "RV", "PRV", "AA", "PAA", "RATIO"};
    std::int32_t number = 0;
    SpectralRow row;
    float* values[7] = {&row.PER, &row.RD, &row.RV, &row.PRV, &row.AA, &row.PAA, &row.RATIO};
    st = BeginRead(unit, Compiled<DATA_FILE_ROW_FMT>(), Guard::Status);
    // Indexes NAMES for the message. It is 0 while the number is read and is incremented as each
    // value is attempted: a failure in PRV, values[3], leaves it at 4, and NAMES[4] is "PRV".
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
    // Catches a missing, repeated or misplaced record, and keeps rows[J - 1] equal to period J.
    if (number != J) {
      return Failure(ReadStatus::BadData, Place(path, row.line, 1) + "period record " + std::to_string(J) +
                                              " is numbered " + std::to_string(number));
    }
    out.rows.push_back(row);
  }

  // Blank lines may follow the last period; anything else means the file is not what NPER says.
  char cause[200];
  while (true) {
    IoStatus fetched = FetchRecord(unit, cause, sizeof cause);
    if (fetched == IoStatus::End) break;
    if (fetched == IoStatus::Error && ReadErrno(unit) != 0) {
      return Failure(ReadStatus::FileError, Place(path, unit.recordNumber, 0) + "cannot read the file: " + cause,
                     ReadErrno(unit));
    }
    // The error test comes first, so the record buffer is examined only after a successful fetch.
    if (fetched == IoStatus::Error || !Blank(unit.in, unit.inLength)) {
      return Failure(ReadStatus::BadData, Place(path, unit.recordNumber, 0) + "a record follows the last of the " +
                                              std::to_string(out.NPER) + " periods that NPER announces");
    }
  }
  return SpectralFileOutcome{};
}

}  // namespace

SpectralFileOutcome ReadSpectralDataFile(const std::string& path, SpectralFile& out) {
  out = SpectralFile{};
  out.path = path;
  // Must stay alive until ReadRecords returns, since all reading goes through its unit.
  FileInput input;
  char cause[200];
  int error = 0;
  if (!input.Open(path.c_str(), cause, sizeof cause, &error)) {
    return Failure(ReadStatus::FileError, path + ": cannot open: " + cause, error);
  }
  return ReadRecords(input.unit(), path, out);
}
