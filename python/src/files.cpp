/*
 * Turns two kinds of text file into float arrays for the Python module. Both readers first take
 * the whole file through Records, which splits it into lines, and then convert characters with the
 * shared number conversion. ReadStandardPeriods cuts the lines into free tokens, while
 * ReadDataFile walks a RecordReader over the field widths of the compiled formats, with a cursor
 * that moves on field by field. System failures leave as FileError with the errno, and wrong
 * contents leave as BadFile with a place counted from 1.
 */
#include "files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data_file_layout.h"
#include "format.h"
#include "number.h"
#include "period_set.h"
#include "unit.h"

namespace {

// The file's records: split at LF, a CR before it dropped, a UTF-8 byte-order mark at the start
// skipped, as the record layer takes a file.
std::vector<std::string> Records(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError{errno, path};
  // Opening a directory for reading succeeds, so it is told apart here and reported as EISDIR. If
  // fstat itself fails, the read below decides.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    throw FileError{EISDIR, path};
  }
  std::string text;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is saved before close, which may overwrite errno.
      const int error = errno;
      close(fd);
      throw FileError{error, path};
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  // rfind with position 0 can match only at the very start, so this is a prefix test that does not
  // search the whole text.
  std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  std::vector<std::string> records;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    std::size_t end = lf == std::string::npos ? text.size() : lf;
    // The length is measured up to the LF, so a CR before it still counts towards the limit.
    if (end - at > static_cast<std::size_t>(MAXRECORD_IN)) {
      throw BadFile(path + ":" + std::to_string(records.size() + 1) + ": line longer than " +
                    std::to_string(MAXRECORD_IN) + " characters");
    }
    std::size_t length = end - at;
    if (lf != std::string::npos && length > 0 && text[end - 1] == '\r') --length;
    records.push_back(text.substr(at, length));
    // Text after the last LF is a record of its own, but a final LF does not add an empty one:
    // "A\nB" and "A\nB\n" both give two records, and an empty file gives none.
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return records;
}

std::string Place(const std::string& path, std::size_t line, std::size_t column) {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Converts a value's characters; false with the reason when they are not a number.
bool ToReal(const std::string& text, std::size_t from, std::size_t to, int impliedFraction, bool skipBlanks, float* v,
            std::string* why) {
  // Feeds the characters of the half-open range from..to one at a time and stops at the first one
  // refused. On false, the reason is in *why and the caller adds the place.
  NumberText number;
  for (std::size_t i = from; i < to; ++i) {
    if (skipBlanks && IsBlank(text[i])) continue;
    number.Feed(text[i], false);
    if (number.bad) break;
  }
  const char* reason = "";
  if (number.bad) {
    // Taken as unsigned so that a byte above 0x7f prints as a positive number: 0xE9 is shown as
    // byte 233.
    const unsigned char c = static_cast<unsigned char>(number.badChar);
    char shown[48];
    if (c >= 0x20 && c < 0x7f) {
      std::snprintf(shown, sizeof shown, "bad character '%c'", c);
    } else {
      std::snprintf(shown, sizeof shown, "bad character (byte %u)", c);
    }
    *why = shown;
    // Only fields of a data file get this hint, since ReadStandardPeriods refuses a token with an
    // asterisk before converting it.
    if (c == '*') *why += " (asterisks: the value was too wide for its field when the file was written)";
    return false;
  }
  if (!ConvertReal(number, impliedFraction, 0, v, &reason)) {
    *why = reason;
    return false;
  }
  return true;
}

}  // namespace

std::vector<float> ReadStandardPeriods(const std::string& path) {
  const std::vector<std::string> records = Records(path);
  // Both arrays are used from index 1. The line of each value is kept because the check for zero
  // and below runs after the scan.
  float FREQ[NFREQ + 1] = {};
  std::size_t lines[NFREQ + 1] = {};
  int n = 0;
  for (std::size_t r = 0; r < records.size() && n < NFREQ; ++r) {
    const std::string& s = records[r];
    std::size_t i = 0;
    // The count is tested here too, so values beyond the last one needed are ignored even on the
    // same line.
    while (i < s.size() && n < NFREQ) {
      if (IsBlank(s[i]) || s[i] == ',') {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < s.size() && !IsBlank(s[end]) && s[end] != ',') ++end;
      const std::string token = s.substr(i, end - i);
      // In list-directed input these characters mean repeat counts, an early end or quoted text.
      // "3*0.5" would stand for three values, so such a token is refused rather than miscounted.
      if (token.find_first_of("*/'\"") != std::string::npos) {
        throw BadFile(Place(path, r + 1, i + 1) + "\"" + token + "\": only plain values are read here");
      }
      std::string why;
      // Counted before the conversion, so that the message numbers the value that failed.
      ++n;
      if (!ToReal(s, i, end, 0, false, &FREQ[n], &why)) {
        throw BadFile(Place(path, r + 1, i + 1) + "frequency " + std::to_string(n) + ": " + why);
      }
      lines[n] = r + 1;
      i = end;
    }
  }
  if (n < NFREQ) {
    throw BadFile(path + ": the file ends after " + std::to_string(n) + " frequencies; the standard set has " +
                  std::to_string(NFREQ));
  }
  for (int k = 1; k <= NFREQ; ++k) {
    // Written as a negated comparison so that a NaN is refused as well. The division below relies
    // on it.
    if (!(FREQ[k] > 0.0f)) {
      char value[40];
      std::snprintf(value, sizeof value, "%g", static_cast<double>(FREQ[k]));
      throw BadFile(path + ":" + std::to_string(lines[k]) + ": frequency " + std::to_string(k) + " is " + value +
                    "; every frequency must be greater than zero");
    }
  }
  std::vector<float> PER(NFREQ);
  // Reverses the order while inverting: with 143 values, j = 1 takes FREQ[143] and j = 143 takes
  // FREQ[1]. Rising frequencies thus give rising periods.
  for (int j = 1; j <= NFREQ; ++j) PER[static_cast<std::size_t>(j - 1)] = 1.0f / FREQ[NFREQ + 1 - j];
  return PER;
}

namespace {

// The fields of a format of data descriptors alone, such as those of the data file's records.
std::vector<FormatItem> FieldsOf(const Format& format) {
  std::vector<FormatItem> fields;
  for (int i = 0; i < format.count; ++i) {
    const FormatItem& item = format.item[i];
    if (item.op == Op::End) break;
    // A repeated descriptor becomes that many entries, so that an index into the result is the
    // number of a field in the record.
    for (int r = 0; r < item.repeat; ++r) fields.push_back(item);
  }
  return fields;
}

// Reads one record by the fields of its format: A fields as characters (blank padded), I and F
// fields as numbers, blanks ignored, a comma ending a numeric field early, a record shorter than its
// fields read as blanks.
class RecordReader {
 public:
  RecordReader(const std::string& path, std::size_t line, const std::string& record)
      : path_(path), line_(line), record_(record) {}

  // The result has exactly w characters whatever is left of the record, and a comma is an ordinary
  // character here. The cursor may move past the end of the record, which the bound in the loop
  // allows for.
  std::string Chars(int w) {
    std::string out(static_cast<std::size_t>(w), ' ');
    for (int i = 0; i < w && at_ + static_cast<std::size_t>(i) < record_.size(); ++i) {
      out[static_cast<std::size_t>(i)] = record_[at_ + static_cast<std::size_t>(i)];
    }
    at_ += static_cast<std::size_t>(w);
    return out;
  }

  float Real(const FormatItem& f, const char* what) {
    const auto [from, to] = Field(f.w);
    float v = 0.0f;
    std::string why;
    if (!ToReal(record_, from, to, f.d, true, &v, &why)) throw BadFile(Place(path_, line_, from + 1) + what + ": " + why);
    return v;
  }

  std::int32_t Integer(const FormatItem& f, const char* what) {
    const auto [from, to] = Field(f.w);
    NumberText number;
    for (std::size_t i = from; i < to && !number.bad; ++i) {
      if (!IsBlank(record_[i])) number.Feed(record_[i], true);
    }
    std::int32_t v = 0;
    const char* why = "";
    if (number.bad) {
      throw BadFile(Place(path_, line_, from + 1) + what + ": bad character in an integer field");
    }
    if (!ConvertInteger(number, &v, &why)) throw BadFile(Place(path_, line_, from + 1) + what + ": " + why);
    return v;
  }

 private:
  // Returns the field's range and moves the cursor. For "12,345" and w = 10 the first field is
  // 0..2 and the next starts at 3, just after the comma. Without a comma the cursor moves the full
  // 10, and a field that starts beyond the record comes back as an empty range.
  std::pair<std::size_t, std::size_t> Field(int w) {
    const std::size_t from = std::min(at_, record_.size());
    const std::size_t limit = std::min(at_ + static_cast<std::size_t>(w), record_.size());
    std::size_t to = from;
    while (to < limit && record_[to] != ',') ++to;
    at_ = to < limit ? to + 1 : at_ + static_cast<std::size_t>(w);
    return {from, to};
  }

  // The path and the record are held by reference, so both must outlive the reader.
  const std::string& path_;
  std::size_t line_;
  const std::string& record_;
  std::size_t at_ = 0;
};

}  // namespace

DataFile ReadDataFile(const std::string& path) {
  const std::vector<std::string> records = Records(path);
  const std::string NOT_A_DATA_FILE = "not a spectral data file: ";
  if (records.size() < 3) {
    throw BadFile(path + ": " + NOT_A_DATA_FILE + "the file has " + std::to_string(records.size()) +
                  " records; it needs 3 header records");
  }
  DataFile out;
  for (int r = 0; r < 2; ++r) {
    RecordReader reader(path, static_cast<std::size_t>(r + 1), records[static_cast<std::size_t>(r)]);
    std::string& title = r == 0 ? out.title : out.name;
    for (const FormatItem& f : FieldsOf(Compiled<DATA_FILE_TITLE_FMT>())) title += reader.Chars(f.w);
  }
  const std::vector<FormatItem> count = FieldsOf(Compiled<DATA_FILE_COUNT_FMT>());
  RecordReader header(path, 3, records[2]);
  out.NPER = header.Integer(count[0], "not a spectral data file: NPER");
  out.DAMP = header.Real(count[1], "not a spectral data file: DAMP");
  const std::string legend = header.Chars(count[2].w);
  // Compares just the legend's own characters, without its terminating null; what follows it in
  // the field is not looked at.
  if (legend.compare(0, sizeof DATA_FILE_LEGEND - 1, DATA_FILE_LEGEND) != 0) {
    throw BadFile(Place(path, 3, 11) + NOT_A_DATA_FILE + "columns 11-68 of record 3 do not hold \"" +
                  DATA_FILE_LEGEND + "\"");
  }
  // Must come before the reserve below, where a negative count would turn into a huge size.
  if (out.NPER <= 0) throw BadFile(Place(path, 3, 1) + "NPER is " + std::to_string(out.NPER) + ": the file holds no periods");

  const std::vector<FormatItem> row = FieldsOf(Compiled<DATA_FILE_ROW_FMT>());
  static const char* const NAMES[7] = {"PER", "RD", "RV", "PRV", "AA", "PAA", "RATIO"};
  // In the order of NAMES and of the row's fields after the first; the three must stay in step.
  std::vector<float>* columns[7] = {&out.PER, &out.RD, &out.RV, &out.PRV, &out.AA, &out.PAA, &out.RATIO};
  for (auto* c : columns) c->reserve(static_cast<std::size_t>(out.NPER));
  for (std::int32_t J = 1; J <= out.NPER; ++J) {
    const std::size_t r = static_cast<std::size_t>(J) + 2;
    if (r >= records.size()) {
      throw BadFile(path + ":" + std::to_string(records.size()) + ": the file ends after period " +
                    std::to_string(J - 1) + " of the " + std::to_string(out.NPER) + " periods that NPER announces");
    }
    RecordReader reader(path, r + 1, records[r]);
    const std::string period = " of period " + std::to_string(J);
    const std::int32_t number = reader.Integer(row[0], ("NO" + period).c_str());
    // The numbers must run 1, 2, 3 and so on, so a lost, repeated or misplaced record is found
    // here instead of shifting the spectrum.
    if (number != J) {
      throw BadFile(Place(path, r + 1, 1) + "period record " + std::to_string(J) + " is numbered " +
                    std::to_string(number));
    }
    // Field 0 is the record's number, hence k + 1.
    for (int k = 0; k < 7; ++k) columns[k]->push_back(reader.Real(row[static_cast<std::size_t>(k + 1)], (NAMES[k] + period).c_str()));
  }
  // Blank lines may follow the last period; anything else means the file is not what NPER says.
  for (std::size_t r = static_cast<std::size_t>(out.NPER) + 3; r < records.size(); ++r) {
    for (char c : records[r]) {
      if (!IsBlank(c)) {
        throw BadFile(path + ":" + std::to_string(r + 1) + ": a record follows the last of the " +
                      std::to_string(out.NPER) + " periods that NPER announces");
      }
    }
  }
  return out;
}
