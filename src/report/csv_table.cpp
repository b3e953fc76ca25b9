/*
 * Writes the table of spectral values to the CSV unit, one output record per line. OpenCsvTable
 * connects the unit and sends the header, WriteCsvMotion adds the rows of one motion, and
 * CloseCsvTable writes out what is still buffered. They share only the unit, which each looks up
 * by number, so the open must come first. A Row builds one record there, field by field from the
 * left, until End sends it. Header and rows are filled by separate loops, which must keep the same
 * column order.
 */
#include <charconv>
#include <cstring>
#include <iterator>

#include "fatal.h"
#include "report.h"
#include "unit.h"

namespace {

// The columns before the spectral ones, and the motion's ground-motion peaks after their times.
constexpr const char* LEADING_COLUMNS[] = {"motion", "name", "damping", "period_s"};
// Pairs a header name with the member holding its value, so header and rows run through one list.
constexpr struct {
  const char* name;
  float PreparedMotion::*value;
} GROUND_COLUMNS[] = {{"pgd_cm", &PreparedMotion::PGD}, {"t_pgd_s", &PreparedMotion::TPGD},
                      {"pgv_cm_s", &PreparedMotion::PGV}, {"t_pgv_s", &PreparedMotion::TPGV},
                      {"pga_g", &PreparedMotion::PGAG}, {"t_pga_s", &PreparedMotion::TPGA}};

// A spectral column with a nonzero time index takes a second CSV field for the time of its
// maximum, which this count adds to CSV_FIELDS.
constexpr int TimedColumns() {
  int n = 0;
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) n += c.time != 0;
  return n;
}
constexpr int CSV_FIELDS = std::size(LEADING_COLUMNS) + NCOLUMNS + TimedColumns() + std::size(GROUND_COLUMNS);

// Characters one row may take: its numbers of at most 15 characters and their commas, a name of 60
// doubled and quoted.
static_assert(CSV_FIELDS * 16 + 2 * 60 + 3 < MAXRECORD_OUT, "a CSV row must fit one output record");

// The destructor does not end the record: call End after the last field, before another Row starts
// on the unit.
class Row {
 public:
  explicit Row(Unit& unit) : unit_(unit) {
    BeginRecord(unit_);
    // A device takes column 1 as carriage control: a blank sends the row as a file holds it.
    if (unit_.kind == UnitKind::Device) PutChars(unit_, " ", 1);
  }

  void Text(const char* text, int length) { PutChars(unit_, text, length); }

  void Field(float value) {
    char digits[32];
    // Without a format, to_chars gives the shortest digits that read back to the same float (0.05f
    // gives 0.05). It adds no NUL, so the length comes from the end pointer.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Separate();
    Text(digits, static_cast<int>(end - digits));
  }
  void Field(int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Separate();
    Text(digits, static_cast<int>(end - digits));
  }
  // A text field: quoted, with its quotes doubled, when it holds a comma, a quote, a CR or an LF.
  void Field(const char* text, int length) {
    Separate();
    bool quote = false;
    for (int i = 0; i < length; ++i) {
      const char c = text[i];
      quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    // For example, A "B", C goes out as "A ""B"", C".
    if (!quote) return Text(text, length);
    Text("\"", 1);
    for (int i = 0; i < length; ++i) {
      Text(&text[i], 1);
      if (text[i] == '"') Text("\"", 1);
    }
    Text("\"", 1);
  }

  void End() {
    char cause[200];
    if (!EndRecord(unit_, cause, sizeof cause)) FatalStop("%s: WRITE: %s", unit_.name, cause);
  }

 private:
  void Separate() {
    if (any_) Text(",", 1);
    any_ = true;
  }
  Unit& unit_;
  // False until the first field, so no comma leads the row; the carriage-control blank bypasses
  // Separate and leaves it false.
  bool any_ = false;
};

}  // namespace

void OpenCsvTable(const char* name) {
  const FileUse use{"the CSV table", true, false, "name another CSV file", "", "CSV table"};
  Unit& unit = LookUpUnit(CSV_UNIT);
  char cause[200];
  if (!OpenUnit(unit, name, false, OpenStatus::Unknown, cause, sizeof cause, &use)) {
    FatalStop("%s: cannot open the CSV table: %s", name, cause);
  }
  Row header(unit);
  auto column = [&](const char* text) { header.Field(text, static_cast<int>(std::strlen(text))); };
  for (const char* leading : LEADING_COLUMNS) column(leading);
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) column(c.csv);
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
    if (c.time != 0) column(c.csvTime);
  }
  for (const auto& ground : GROUND_COLUMNS) column(ground.name);
  header.End();
}

void WriteCsvMotion(int IEQ, const RunOptions& run, const Motion& motion, const PreparedMotion& prepared,
                    const PeriodSet& periods, const MotionResponses& responses) {
  Unit& unit = LookUpUnit(CSV_UNIT);
  const char* name = &motion.EQN[0][0];
  // The name's pieces are taken as one run of characters. An all-blank name ends with length 0 and
  // gives an empty field, which keeps the later columns in place.
  int length = static_cast<int>(sizeof motion.EQN);
  while (length > 0 && name[length - 1] == ' ') --length;
  for (int K = 1; K <= run.NDAMP; ++K) {
    const OscillatorTask* at = responses.at[K];
    const SpectralTable table = AssembleTable(at, periods, prepared.PGAG);
    for (int J = 1; J <= periods.NPER; ++J) {
      Row row(unit);
      row.Field(IEQ);
      row.Field(name, length);
      row.Field(run.DAMPS[K]);
      row.Field(periods.PER[J]);
      for (float value : table.value[J]) row.Field(value);
      for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
        // The column's time is its index into TMAX; 0 marks a column without one.
        if (c.time != 0) row.Field(at[J].TMAX[c.time]);
      }
      for (const auto& column : GROUND_COLUMNS) row.Field(prepared.*column.value);
      row.End();
    }
  }
}

void CloseCsvTable() {
  Unit& unit = LookUpUnit(CSV_UNIT);
  if (unit.kind == UnitKind::Closed) return;
  char name[MAXNAME];
  // Copied before the unit is disconnected, so the message does not depend on what CloseUnit
  // leaves in it.
  std::memcpy(name, unit.name, sizeof name);
  char cause[200];
  if (!CloseUnit(unit, cause, sizeof cause)) FatalStop("%s: WRITE: %s", name, cause);
}
