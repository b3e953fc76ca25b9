#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "record_text.h"

// COSMOS Strong-Motion Data Format, Volume 1 (uncorrected) and Volume 2 (corrected) acceleration.
// The first line gives the data type and the number of text header lines, "(Format v01.20 with 13
// text lines)". Then each block is counted by a line of its own:
//   "100 Integer-header values follow on 10 lines, Format= (10I8)"
//   "100 Real-header values follow on 17 lines, Format= (6F13.6)"
//   "  3 Comment line(s) follow, each starting with a "|":"
//   " 8000 acceleration pts, approx   40 secs, units=cm/sec2(04), Format=(8F10.5)"
// and the values follow under the format the last line states. The step is real header value 62,
// the sampling interval in milliseconds; the units are the code in parentheses after "units=".

namespace {

// 1-based as the format numbers its values, so it is stored at index 61 of the values read.
constexpr int REAL_SAMPLING_INTERVAL = 62;  // real header value, milliseconds

// No count of a COSMOS file exceeds this (a billion values would be a file of many gigabytes);
// larger ones are refused before any arithmetic on them.
constexpr long MAXCOUNT = 1000000000;

// The first integer of a line, and what follows it; a count beyond MAXCOUNT reads as MAXCOUNT + 1.
bool LeadingCount(const std::string& line, long& count, std::string& rest) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  const std::size_t start = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == start) return false;
  count = i - start > 10 ? MAXCOUNT + 1 : std::min(std::strtol(line.substr(start, i - start).c_str(), nullptr, 10), MAXCOUNT + 1);
  rest = line.substr(i);
  return true;
}

std::string BeyondAnyCount(const std::string& where) {
  return where + "the count is beyond " + std::to_string(MAXCOUNT) + ", more than any record holds";
}

// "follow on 10 lines": the number before "line".
bool LinesCount(const std::string& rest, long& lines) {
  // The position is found in the upper-cased copy but used on `rest` itself, which holds only
  // while Upper keeps every character in its place. The 4 is the length of " ON ".
  const std::string upper = Upper(rest);
  const std::size_t on = upper.find(" ON ");
  if (on == std::string::npos) return false;
  char* end = nullptr;
  lines = std::strtol(rest.c_str() + on + 4, &end, 10);
  // strtol leaves `end` where it began when it finds no digits, which tells a missing number from
  // a stated 0.
  return end != rest.c_str() + on + 4;
}

// Takes the first parenthesised text after the word "format", brackets included, and parses it.
// Starting at that word matters on the data line, where the units code "(04)" stands in
// parentheses earlier.
bool FormatAfterKey(const std::string& line, SimpleFormat& format, std::string& stated) {
  const std::size_t at = Upper(line).find("FORMAT");
  if (at == std::string::npos) return false;
  const std::size_t open = line.find('(', at);
  const std::size_t close = line.find(')', open == std::string::npos ? at : open);
  if (open == std::string::npos || close == std::string::npos) return false;
  stated = line.substr(open, close - open + 1);
  return ParseSimpleFormat(stated, format);
}

// Reads `count` numbers under `format` from the lines that follow `at` (the count line), checking
// that they take exactly `lines` lines. Appends them to `values`; `at` ends on the last line read.
bool ReadBlock(const RecordText& text, int& at, long count, long lines, const SimpleFormat& format,
               const char* what, std::vector<float>& values, std::string& error) {
  const long needed = (count + format.repeat - 1) / format.repeat;
  if (needed != lines) {
    error = text.At(at) + std::to_string(count) + " " + what + " values in " + std::to_string(format.repeat) +
            " a line take " + std::to_string(needed) + " lines, not the " + std::to_string(lines) + " it says";
    return false;
  }
  std::string why;
  long left = count;
  for (long k = 0; k < lines; ++k) {
    ++at;
    if (at > text.count()) {
      error = text.At(at - 1) + "the file ends within the " + what + " values";
      return false;
    }
    const int n = static_cast<int>(left < format.repeat ? left : format.repeat);
    if (!ReadFixedFields(text.Line(at), format.width, format.decimals, n, values,
                         why)) {
      error = text.At(at) + what + " values: " + why;
      return false;
    }
    left -= n;
  }
  return true;
}

}  // namespace

RecordResult ReadCosmosFile(const std::string& path) {
  RecordText text;
  RecordResult failure = LoadRecordText(path, text);
  return failure.error.empty() ? ReadCosmosText(text) : failure;
}

RecordResult ReadCosmosText(const RecordText& text) {
  const std::string& path = text.path;
  std::string error, why;
  if (text.count() == 0) return Fail(text.At(0) + "the file is empty");
  const std::string first(text.line(0));
  Record r;
  r.path = path;
  if (StartsWithNoCase(Trim(first), "Corrected acc")) {
    r.kind = RecordKind::CosmosV2;
    r.what = "corrected acceleration (Volume 2)";
  } else if (StartsWithNoCase(Trim(first), "Uncorrected acc")) {
    r.kind = RecordKind::CosmosV1;
    r.what = "uncorrected acceleration (Volume 1)";
  } else {
    return Fail(text.At(1) + "data type '" + Trim(first.substr(0, first.find('('))) +
                "': the reader takes COSMOS Volume 1 and 2 accelerations only");
  }
  const std::size_t with = Upper(first).find("WITH");
  long textLines = 0;
  if (with == std::string::npos || (textLines = std::strtol(first.c_str() + with + 4, nullptr, 10)) <= 0) {
    return Fail(text.At(1) + "no count of text header lines ('with 13 text lines')");
  }
  if (textLines >= text.count()) return Fail(text.At(0) + "the file ends within its text header");
  // The event line, its runs of blanks taken as one.
  for (char c : Trim(text.line(1))) {
    if (c != ' ' || r.name.empty() || r.name.back() != ' ') r.name += c;
  }
  for (int k = 2; k <= textLines; ++k) {
    const std::string line(text.Line(k));
    const std::size_t code = Upper(line).find("CODE:");
    if (r.station.empty() && StartsWithNoCase(Trim(line), "Statn") && code != std::string::npos) {
      const std::string after = line.substr(code + 5);
      std::vector<Token> tokens;
      if (SplitTokens(after, tokens, why) && !tokens.empty()) r.station = tokens[0].text;
    }
    if (r.eventTime.empty() && StartsWithNoCase(Trim(line), "Origin:")) r.eventTime = Trim(Trim(line).substr(7));
    if (r.component.empty() && StartsWithNoCase(Trim(line), "Chan")) {
      const std::size_t colon = line.find(':');
      const std::size_t deg = Upper(line).find("DEG");
      if (colon != std::string::npos && deg != std::string::npos && deg > colon) {
        r.component = Trim(line.substr(colon + 1, deg - colon - 1));
      }
    }
  }

  int at = static_cast<int>(textLines) + 1;
  long count = 0, lines = 0;
  std::string rest, stated;
  SimpleFormat format;
  std::vector<float> integers, reals;
  const auto countLine = [&](const char* key, const char* what) {
    if (at > text.count()) {
      error = text.At(at - 1) + "the file ends before the " + what + " count line";
      return false;
    }
    const std::string line(text.Line(at));
    if (!LeadingCount(line, count, rest) || !ContainsNoCase(rest, key)) {
      error = text.At(at) + "expected the " + what + " count line ('" + key + " ...'), found '" + Trim(line) + "'";
      return false;
    }
    if (count > MAXCOUNT) {
      error = BeyondAnyCount(text.At(at));
      return false;
    }
    return true;
  };
  if (!countLine("Integer-header values follow", "integer header")) return Fail(error);
  if (!LinesCount(rest, lines) || !FormatAfterKey(rest, format, stated) || format.letter != 'I') {
    return Fail(text.At(at) + "the integer header's line count or format (nIw) is missing");
  }
  if (!ReadBlock(text, at, count, lines, format, "integer header", integers, error)) return Fail(error);
  ++at;
  if (!countLine("Real-header values follow", "real header")) return Fail(error);
  if (!LinesCount(rest, lines) || !FormatAfterKey(rest, format, stated) || format.letter == 'I') {
    return Fail(text.At(at) + "the real header's line count or format (nFw.d) is missing");
  }
  if (!ReadBlock(text, at, count, lines, format, "real header", reals, error)) return Fail(error);
  ++at;
  if (!countLine("Comment line", "comment")) return Fail(error);
  for (long k = 0; k < count; ++k) {
    ++at;
    if (at > text.count()) return Fail(text.At(at - 1) + "the file ends within the comment lines");
    if (!text.Line(at).starts_with('|')) {
      return Fail(text.At(at) + "comment line " + std::to_string(k + 1) + " of " + std::to_string(count) +
                  " does not start with '|'");
    }
  }
  ++at;
  if (at > text.count()) return Fail(text.At(at - 1) + "the file ends before the values' count line");
  const std::string dataLine(text.Line(at));
  if (!LeadingCount(dataLine, count, rest)) {
    return Fail(text.At(at) + "expected the values' count line ('8000 acceleration pts, ...'), found '" +
                Trim(dataLine) + "'");
  }
  if (count > MAXCOUNT) return Fail(BeyondAnyCount(text.At(at)));
  if (!ContainsNoCase(rest, "acceleration")) {
    return Fail(text.At(at) + "the first data block is not acceleration: '" + Trim(dataLine) + "'");
  }
  if (!FormatAfterKey(rest, format, stated) || format.letter == 'I') {
    return Fail(text.At(at) + "no data format (nFw.d) on the values' count line");
  }
  const std::size_t unitsAt = Upper(rest).find("UNITS=");
  const std::size_t open = unitsAt == std::string::npos ? std::string::npos : rest.find('(', unitsAt);
  if (open == std::string::npos) return Fail(text.At(at) + "no units code ('units=cm/sec2(04)')");
  const long code = std::strtol(rest.c_str() + open + 1, nullptr, 10);
  if (code == 2) {
    r.units = Units::G;
  } else if (code == 4) {
    r.units = Units::CmPerS2;
  } else {
    return Fail(text.At(at) + "units code " + std::to_string(code) +
                " is not one the reader knows (02 g, 04 cm/sec2)");
  }
  if (count <= 0) return Fail(text.At(at) + "the count of values " + std::to_string(count) + " is not positive");
  if (static_cast<long>(reals.size()) < REAL_SAMPLING_INTERVAL) {
    return Fail(text.At(at) + "the real header has no value 62 (the sampling interval)");
  }
  const double interval = reals[REAL_SAMPLING_INTERVAL - 1];
  if (!(interval > 0.0) || interval > 1.0e6) {
    return Fail(text.At(at) + "real header value 62, the sampling interval, is not given (" +
                ShowNumber(interval) + ")");
  }
  r.npts = static_cast<int>(count);
  r.dt = interval / 1000.0;
  // The count line's duration, "approx 40 secs", guards against an interval in other units.
  const std::size_t approx = Upper(rest).find("APPROX");
  if (approx != std::string::npos) {
    const double seconds = std::strtod(rest.c_str() + approx + 6, nullptr);
    const double duration = (r.npts - 1) * r.dt;
    if (std::fabs(duration - seconds) > 1.0 + 0.1 * seconds) {
      return Fail(text.At(at) + "the sampling interval of " + ShowNumber(interval) + " ms (real header value 62) gives " +
                  ShowNumber(duration) + " s, not the approx " + ShowNumber(seconds) + " s the line says");
    }
  }
  r.layout.headerLines = at;
  r.layout.fixed = true;
  r.layout.letter = format.letter;
  r.layout.perLine = format.repeat;
  r.layout.width = format.width;
  r.layout.decimals = format.decimals;
  const long valueLines = (count + format.repeat - 1) / format.repeat;
  if (!ReadBlock(text, at, count, valueLines, format, "data", r.acc, error)) {
    return Fail(error);
  }
  if (at < text.count()) {
    if (HoldsOnlyNumbers(text.line(static_cast<std::size_t>(at)))) {
      return Fail(text.At(at + 1) + "more values than the " + std::to_string(count) + " the count line gives");
    }
  }
  return RecordResult{std::move(r), ""};
}
