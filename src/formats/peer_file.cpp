/*
 * Turns the text of a PEER acceleration file into a Record, stopping at the first thing that does
 * not fit with a message that names the place. ReadPeerFile only loads the text; ReadPeerText goes
 * through the file name, the header's length, the kind and units, the event line, and the count
 * and step before it reads any value. The count then bounds the reading, and a second scan looks
 * for values beyond it.
 */
#include <algorithm>

#include "record_text.h"

// PEER NGA-West2: a title line, the event, date, station and component separated by commas, the
// kind of time series and its units ("ACCELERATION TIME SERIES IN UNITS OF G"), then the count and
// step in either of two spellings, "NPTS=  5590, DT=   .0050 SEC" or "  5590    0.0050    NPTS, DT",
// then the values separated by blanks, usually five a line.

namespace {

// The size is tested first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Upper(text.substr(text.size() - end.size())) == Upper(end);
}

// The number that starts after `key` in `line` (blanks before it allowed), up to a comma or blank.
bool NumberAfter(const std::string& line, const std::string& key, std::string& number) {
  // Only the line is raised to upper case, so the key must be passed in capitals.
  const std::size_t at = Upper(line).find(key);
  if (at == std::string::npos) return false;
  std::size_t i = at + key.size();
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t start = i;
  while (i < line.size() && line[i] != ' ' && line[i] != ',') ++i;
  number = line.substr(start, i - start);
  // Nothing is left when the line ends or a comma stands right after the key; that counts as not
  // found.
  return !number.empty();
}

}  // namespace

RecordResult ReadPeerFile(const std::string& path) {
  RecordText text;
  RecordResult failure = LoadRecordText(path, text);
  return failure.error.empty() ? ReadPeerText(text) : failure;
}

RecordResult ReadPeerText(const RecordText& text) {
  const std::string& path = text.path;
  std::string error, why;
  if (EndsWithNoCase(path, ".VT2")) return Fail(text.At(0) + "a PEER velocity file (.VT2), not an acceleration");
  if (EndsWithNoCase(path, ".DT2")) return Fail(text.At(0) + "a PEER displacement file (.DT2), not an acceleration");
  if (text.count() < PEER_HEADER_LINES) {
    return Fail(text.At(0) + "the file ends within the PEER header (" + std::to_string(text.count()) + " of " +
                std::to_string(PEER_HEADER_LINES) + " lines)");
  }
  Record r;
  r.kind = RecordKind::Peer;
  r.path = path;
  // line() counts from 0 and At() from 1, so this is the line that the messages below name as 3.
  const std::string kind(text.line(2));
  if (ContainsNoCase(kind, "VELOCITY")) return Fail(text.At(3) + "a velocity time series, not an acceleration");
  if (ContainsNoCase(kind, "DISPLACEMENT")) {
    return Fail(text.At(3) + "a displacement time series, not an acceleration");
  }
  if (!ContainsNoCase(kind, "ACCELERATION")) {
    return Fail(text.At(3) + "no ACCELERATION TIME SERIES line: '" + Trim(kind) + "'");
  }
  const std::size_t unitsAt = Upper(kind).find("UNITS OF");
  // The 8 is the length of UNITS OF. All that follows it must be G alone once trimmed, and a line
  // without the phrase is refused as well.
  const std::string units = unitsAt == std::string::npos ? "" : Upper(Trim(kind.substr(unitsAt + 8)));
  if (units != "G") return Fail(text.At(3) + "units '" + Trim(kind) + "': the reader knows PEER files in g only");
  r.units = Units::G;
  r.what = "acceleration time series in g";

  const std::string second(text.line(1));
  r.name = Trim(second);
  std::vector<std::string> parts;
  // Empty fields are kept and a line without commas gives one part, so the list is never empty.
  for (std::size_t start = 0;;) {
    const std::size_t comma = second.find(',', start);
    parts.push_back(Trim(second.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Station and component are counted from the end, so commas within the event do no harm: "A, B,
  // 1990, X, 90" gives component 90, station X and event time "A, B, 1990". With fewer than three
  // fields all three stay empty, and PairComponents has no key to match the record by.
  if (parts.size() >= 3) {
    r.component = parts.back();
    r.station = parts[parts.size() - 2];
    // The event and its date, the fields before the station.
    for (std::size_t k = 0; k + 2 < parts.size(); ++k) r.eventTime += (k ? ", " : "") + parts[k];
  }

  const std::string counts(text.line(3));
  std::string nptsText, dtText;
  // This spelling is tried first because it also holds the words NPTS and DT and would pass the
  // looser test below, where the two numbers stand before the words instead of after them.
  if (NumberAfter(counts, "NPTS=", nptsText)) {
    if (!NumberAfter(counts, "DT=", dtText)) return Fail(text.At(4) + "NPTS= without DT=");
  } else if (ContainsNoCase(counts, "NPTS") && ContainsNoCase(counts, "DT")) {
    std::vector<Token> tokens;
    const std::string before = counts.substr(0, Upper(counts).find("NPTS"));
    if (!SplitTokens(before, tokens, why) || tokens.size() != 2) {
      return Fail(text.At(4) + "expected the count and the step before 'NPTS, DT'");
    }
    nptsText = std::string(tokens[0].text);
    dtText = std::string(tokens[1].text);
  } else {
    return Fail(text.At(4) + "no NPTS and DT: '" + Trim(counts) + "'");
  }
  long npts = 0;
  if (!ConvertIntegerField(nptsText, &npts, why)) return Fail(text.At(4) + "NPTS: " + why);
  float dt = 0.0f;
  if (!ConvertField(dtText, 0, &dt, why)) return Fail(text.At(4) + "DT: " + why);
  if (npts <= 0) return Fail(text.At(4) + "NPTS " + std::to_string(npts) + " is not positive");
  // Written as a negation so that a NaN is refused too.
  if (!(dt > 0.0f)) return Fail(text.At(4) + "DT " + dtText + " is not positive");
  r.npts = static_cast<int>(npts);
  r.dt = dt;

  ValueScan scan;
  // A count of 1000000 in a file of 1000 lines reserves only 5000 values, so a wrong header cannot
  // claim memory far beyond the file's size. Lines of more than five values only make the vector
  // grow.
  r.acc.reserve(static_cast<std::size_t>(std::min<long>(r.npts, 5L * text.count())));
  if (!ReadTokenValues(text, PEER_HEADER_LINES + 1, r.npts, false, r.acc, scan, error)) return Fail(error);
  const int lastLine = scan.lastLine;
  // Running out of lines is not an error to ReadTokenValues, so the number of values read is
  // compared here.
  if (static_cast<int>(r.acc.size()) < r.npts) {
    return Fail(text.At(lastLine) + "the file ends after " + std::to_string(r.acc.size()) + " of the " +
                std::to_string(r.npts) + " values (NPTS)");
  }
  ValueScan after;
  std::vector<float> more;
  // The -1 sets no limit, so numbers left after the last counted value are found and refused
  // instead of being dropped unnoticed.
  if (!ReadTokenValues(text, lastLine + 1, -1, false, more, after, error)) return Fail(error);
  if (!more.empty()) {
    return Fail(text.At(after.lastLine) + "more values than the " + std::to_string(r.npts) + " the header gives (NPTS)");
  }
  r.layout.headerLines = PEER_HEADER_LINES;
  r.layout.listed = true;
  std::vector<Token> tokens;
  // The first line of values sets how many a line should hold. Blank lines among the values, or a
  // width of 0, leave the layout as listed only.
  SplitTokens(text.line(PEER_HEADER_LINES), tokens, why);
  const int perLine = static_cast<int>(tokens.size());
  const int width = scan.blankAmong ? 0 : FixedWidthOf(text, PEER_HEADER_LINES + 1, lastLine, perLine);
  if (width > 0) {
    r.layout.fixed = true;
    r.layout.perLine = perLine;
    r.layout.width = width;
  }
  return RecordResult{std::move(r), ""};
}
