/*
 * Turns the text of an SMC file into a Record, checking each part of the layout before relying on
 * it. ReadSmcText walks down the file with one line counter: text header, integers, reals, comment
 * lines, values. The order matters, because the integer header says how many comment lines and
 * values follow and the real header gives the step. The first thing that does not fit ends the
 * reading with the place and reason, and no partial record is returned.
 */
#include <algorithm>

#include "record_text.h"

// USGS SMC: 11 text header lines, the first with the data type ("2 CORRECTED ACCELEROGRAM"); 48
// integers in 8 fields of 10 columns on 6 lines (value 16 the number of comment lines, value 17 the
// number of points; -32768 where a value is not given); 50 reals in 5 fields of 15 columns on 10
// lines (value 2 the sampling rate in samples per second; 1.7E38 where not given); the comment lines,
// each starting with '|'; then the values, 8 fields of 10 columns a line, in cm/sec**2.

namespace {

constexpr int SMC_TEXT_LINES = 11;
constexpr int SMC_INTEGERS = 48, SMC_INTEGER_LINES = 6, SMC_INTEGER_WIDTH = 10;
constexpr int SMC_REALS = 50, SMC_REAL_LINES = 10, SMC_REAL_WIDTH = 15;
// These positions count from 1. ReadSmcText keeps slot 0 of both arrays as filler so that they
// index directly.
constexpr int SMC_COMMENTS = 16, SMC_POINTS = 17;  // integer header values
constexpr int SMC_RATE = 2;                        // real header value
constexpr long SMC_NO_INTEGER = -32768;
// Set below the 1.7E38 marker so that the test does not hang on how the marker rounds to a float.
constexpr float SMC_NO_REAL = 1.0e38f;  // values beyond this stand for "not given"
constexpr int SMC_VALUES_PER_LINE = 8, SMC_VALUE_WIDTH = 10, SMC_VALUE_DECIMALS = 4;

// The text after `key` up to `stop` (or the end of the line), trimmed.
std::string FieldAfter(const std::string& line, const std::string& key, const std::string& stop) {
  const std::string upper = Upper(line);
  const std::size_t at = upper.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  const std::size_t end = stop.empty() ? std::string::npos : upper.find(stop, from);
  return Trim(line.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

}  // namespace

// Does not apply MIN_RECORD_POINTS; ReadRecordFile does that for records read through it.
RecordResult ReadSmcFile(const std::string& path) {
  RecordText text;
  RecordResult failure = LoadRecordText(path, text);
  return failure.error.empty() ? ReadSmcText(text) : failure;
}

RecordResult ReadSmcText(const RecordText& text) {
  const std::string& path = text.path;
  std::string why;
  // 11 + 6 + 10 = 27 lines. The test below must come before the text.line(i) calls, which do not
  // check their index.
  const int headerEnd = SMC_TEXT_LINES + SMC_INTEGER_LINES + SMC_REAL_LINES;
  if (text.count() < headerEnd) {
    return Fail(text.At(0) + "the file ends within the SMC header (" + std::to_string(text.count()) + " of " +
                std::to_string(headerEnd) + " lines)");
  }
  Record r;
  r.kind = RecordKind::Smc;
  r.path = path;
  const std::string type = Upper(Trim(std::string(text.line(0))));
  // Drops the one-digit type code, so "2 CORRECTED ACCELEROGRAM" leaves "CORRECTED ACCELEROGRAM".
  // Without a leading digit the body is empty and the file is refused.
  const std::string body = !type.empty() && type[0] >= '0' && type[0] <= '9' ? Trim(type.substr(1)) : "";
  if (body.rfind("CORRECTED ACCELEROGRAM", 0) == 0) {
    r.what = "corrected accelerogram";
  } else if (body.rfind("UNCORRECTED ACCELEROGRAM", 0) == 0) {
    r.what = "uncorrected accelerogram";
  } else {
    return Fail(text.At(1) + "data type '" + Trim(std::string(text.line(0))) + "' is not an SMC accelerogram");
  }
  r.units = Units::CmPerS2;
  // line() counts from 0 and Line() from 1, so this is the sixth line. When it names no station,
  // the third line is used instead.
  r.station = FieldAfter(std::string(text.line(5)), "STATION =", "COMPONENT");
  if (!r.station.empty() && r.station.back() == ',') r.station.pop_back();
  r.station = Trim(r.station);
  if (r.station.empty()) r.station = Trim(text.line(2));
  r.component = FieldAfter(std::string(text.line(5)), "COMPONENT=", "");
  // The event: the text after the date and time (four numbers) on the fourth line.
  const std::string eventLine(text.line(3));
  std::size_t i = 0;
  // Passes over up to four runs of digits, stopping early at anything else. From "1994 01 17 1230
  // Some quake", i ends at 15, which splits it into the event time "1994 01 17 1230" and the event
  // "Some quake".
  for (int taken = 0; taken < 4; ++taken) {
    while (i < eventLine.size() && eventLine[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < eventLine.size() && eventLine[i] >= '0' && eventLine[i] <= '9') ++i;
    if (i == start) break;
  }
  const std::string event = Trim(eventLine.substr(std::min(i, eventLine.size())));
  r.eventTime = Trim(eventLine.substr(0, std::min(i, eventLine.size())));
  r.name = event;
  for (const std::string& part : {Trim(text.line(2)), r.component}) {
    if (part.empty()) continue;
    r.name += r.name.empty() ? part : ", " + part;
  }

  long integers[SMC_INTEGERS + 1] = {};
  // From here to the end k is the number, from 1, of the last line taken; each step raises it
  // before reading.
  int k = SMC_TEXT_LINES;
  for (int line = 0; line < SMC_INTEGER_LINES; ++line) {
    ++k;
    const std::string card(text.Line(k));
    for (int j = 0; j < SMC_INTEGERS / SMC_INTEGER_LINES; ++j) {
      const std::size_t at = static_cast<std::size_t>(j * SMC_INTEGER_WIDTH);
      const std::string field = at < card.size() ? card.substr(at, SMC_INTEGER_WIDTH) : "";
      // A blank field is refused here because ConvertIntegerField would take it as 0. Value 16
      // comes from the second integer line (8 + 7 + 1) and value 17 from the third (16 + 0 + 1),
      // the lines named in the messages further down.
      if (Trim(field).empty() || !ConvertIntegerField(field, &integers[line * 8 + j + 1], why)) {
        return Fail(text.At(k) + "column " + std::to_string(at + 1) + ": integer header value " +
                    std::to_string(line * 8 + j + 1) + ": " + (Trim(field).empty() ? "missing" : why));
      }
    }
  }
  std::vector<float> reals;
  // Filler for slot 0; ReadFixedFields appends after it, so reals[2] is value 2.
  reals.push_back(0.0f);
  for (int line = 0; line < SMC_REAL_LINES; ++line) {
    ++k;
    if (!ReadFixedFields(text.Line(k), SMC_REAL_WIDTH, 0,
                         SMC_REALS / SMC_REAL_LINES, reals, why)) {
      return Fail(text.At(k) + "real header: " + why);
    }
  }
  const long comments = integers[SMC_COMMENTS], points = integers[SMC_POINTS];
  if (comments == SMC_NO_INTEGER || comments < 0) {
    return Fail(text.At(SMC_TEXT_LINES + 2) + "integer header value 16, the number of comment lines, is not given");
  }
  if (points == SMC_NO_INTEGER || points <= 0) {
    return Fail(text.At(SMC_TEXT_LINES + 3) + "integer header value 17, the number of points, is not given");
  }
  const float rate = reals[SMC_RATE];
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  if (!(rate > 0.0f) || rate >= SMC_NO_REAL) {
    return Fail(text.At(SMC_TEXT_LINES + SMC_INTEGER_LINES + 1) +
                "real header value 2, the sampling rate, is not given");
  }
  r.npts = static_cast<int>(points);
  // Divided in double, so a rate of 200 gives a step of 0.005 without a float's rounding.
  r.dt = 1.0 / static_cast<double>(rate);
  // The header's count must match exactly: too large a count meets a line without '|' here, and
  // too small a count leaves a '|' line for the value loop to refuse.
  for (long c = 1; c <= comments; ++c) {
    ++k;
    if (k > text.count()) return Fail(text.At(k - 1) + "the file ends within the comment lines");
    if (!text.Line(k).starts_with('|')) {
      return Fail(text.At(k) + "comment line " + std::to_string(c) + " of " + std::to_string(comments) +
                  " (integer header value 16) does not start with '|'");
    }
  }
  r.layout.headerLines = k;
  r.layout.fixed = true;
  r.layout.letter = 'E';
  r.layout.perLine = SMC_VALUES_PER_LINE;
  r.layout.width = SMC_VALUE_WIDTH;
  r.layout.decimals = SMC_VALUE_DECIMALS;
  // The header's count alone does not set the memory reserved: a file cannot hold more than 8
  // values for each of its lines, so a huge count in a short file reserves little.
  r.acc.reserve(static_cast<std::size_t>(std::min<long>(points, 8L * text.count())));
  long left = points;
  while (left > 0) {
    ++k;
    if (k > text.count()) {
      return Fail(text.At(k - 1) + "the file ends after " + std::to_string(points - left) + " of the " +
                  std::to_string(points) + " values (integer header value 17)");
    }
    // Full lines until the remainder: 20 points are read as 8, 8 and 4. ReadFixedFields refuses
    // anything after the n fields, so surplus values on the last line are caught there.
    const int n = static_cast<int>(left < SMC_VALUES_PER_LINE ? left : SMC_VALUES_PER_LINE);
    if (text.Line(k).starts_with('|')) {
      return Fail(text.At(k) + "a comment line where the values should be: integer header value 16 gives " +
                  std::to_string(comments) + " comment lines");
    }
    if (!ReadFixedFields(text.Line(k), SMC_VALUE_WIDTH, SMC_VALUE_DECIMALS, n,
                         r.acc, why)) {
      return Fail(text.At(k) + why);
    }
    left -= n;
  }
  // Index k, counted from 0, is the line after the last one read. Only that line is looked at, and
  // it is refused only if it holds nothing but numbers; other text there is passed over.
  if (k < text.count() && HoldsOnlyNumbers(text.line(static_cast<std::size_t>(k)))) {
    return Fail(text.At(k + 1) + "more values than the " + std::to_string(points) +
                " the header gives (integer header value 17)");
  }
  return RecordResult{std::move(r), ""};
}
