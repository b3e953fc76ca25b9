/*
 * Chooses a reader for an accelerogram file and maps record kinds, units and component names to
 * values and back. ReadRecordFile loads the text once, ReadInLayout tests the file name and first
 * lines in a fixed order and hands that same text to one reader, and the point count is checked
 * last on the record that comes back. A failure travels as a RecordResult without a record and is
 * passed on unchanged. The naming, unit and orientation functions stand apart from that path and
 * can be called in any order.
 */
#include "record_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "record_text.h"

namespace {

// The size is tested first because text.size() - n is unsigned and would wrap for a text shorter
// than the ending.
bool EndsWithNoCase(const std::string& text, const char* end) {
  const std::size_t n = std::char_traits<char>::length(end);
  return text.size() >= n && Upper(text.substr(text.size() - n)) == Upper(end);
}

// The layout the file's first lines show, read by its reader.
RecordResult ReadInLayout(const RecordText& text, const ReadOptions& options) {
  const std::string& path = text.path;
  // A PEER velocity or displacement file, whatever its first lines hold, is refused by its reader.
  if (EndsWithNoCase(path, ".VT2") || EndsWithNoCase(path, ".DT2")) return ReadPeerText(text);
  // PEER: the count and step on the fourth line. On an earlier one the header is short; a .AT2 file
  // is taken as PEER whatever its lines hold.
  int counts = 0;
  bool either = false;
  // Stops at the first line that holds both words, so `counts` is that line's number, or 0.
  // Line(k) is empty past the end of a short file.
  for (int k = 1; k <= PEER_HEADER_LINES && counts == 0; ++k) {
    const bool npts = ContainsNoCase(text.Line(k), "NPTS"), dt = ContainsNoCase(text.Line(k), "DT");
    if (npts && dt) counts = k;
    either = either || npts || dt;
  }
  if (counts > 0 && counts < PEER_HEADER_LINES) {
    return Fail(text.At(counts) + "the PEER header has " + std::to_string(counts) + " of its " +
                std::to_string(PEER_HEADER_LINES) + " lines");
  }
  if (counts == PEER_HEADER_LINES) return ReadPeerText(text);
  // Reached only when no single line holds both words; one of them alone on the first four lines
  // is enough to pass the file to ReadPeerText.
  if (EndsWithNoCase(path, ".AT2")) {
    if (!either) return Fail(text.At(0) + "no NPTS and DT line in the PEER header");
    return ReadPeerText(text);
  }
  const std::string_view line1 = text.Line(1);
  if (ContainsNoCase(line1, "(Format v") && ContainsNoCase(line1, "text lines")) return ReadCosmosText(text);
  const std::string first = Upper(Trim(line1));
  // Velocity and displacement titles match too, so that ReadSmcText refuses them by data type
  // instead of the column reader meeting their header.
  if (!first.empty() && first[0] >= '0' && first[0] <= '9' &&
      (first.find("ACCELEROGRAM") != std::string::npos || first.find("VELOCITY") != std::string::npos ||
       first.find("DISPLACEMENT") != std::string::npos)) {
    return ReadSmcText(text);
  }
  return ReadColumnsText(text, options);
}

}  // namespace

RecordResult ReadRecordFile(const std::string& path, const ReadOptions& options) {
  RecordResult result;
  {
    // The inner block frees the file's buffer once the record, which owns its strings and values,
    // is built.
    RecordText text;
    result = LoadRecordText(path, text);
    if (!result.error.empty()) return result;
    result = ReadInLayout(text, options);
  }
  if (result && result.record->npts < MIN_RECORD_POINTS) {
    return Fail(path + ": " + std::to_string(result.record->npts) + (result.record->npts == 1 ? " point" : " points") +
                ": a record needs at least " + std::to_string(MIN_RECORD_POINTS));
  }
  return result;
}

const char* KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Peer: return "PEER AT2";
    case RecordKind::CosmosV1: return "COSMOS V1";
    case RecordKind::CosmosV2: return "COSMOS V2";
    case RecordKind::Smc: return "SMC";
    case RecordKind::Columns: return "columns";
  }
  return "?";
}

const char* UnitsName(Units units) {
  switch (units) {
    case Units::G: return "g";
    case Units::CmPerS2: return "cm/s2";
    case Units::MPerS2: return "m/s2";
    case Units::Unknown: return "unknown";
  }
  return "?";
}

bool UnitsNamed(std::string_view name, Units& units) {
  // Unknown is not in the list, so "unknown" is refused. The match is exact in case, and `units`
  // keeps its value on false.
  for (Units u : {Units::G, Units::CmPerS2, Units::MPerS2}) {
    if (name == UnitsName(u)) {
      units = u;
      return true;
    }
  }
  return false;
}

// Both 981 cm/s2 and 9.81 m/s2 come to 1. Rule out Unknown before multiplying, since its 0 would
// flatten the values.
double UnitsToG(Units units) {
  switch (units) {
    case Units::G: return 1.0;
    case Units::CmPerS2: return 1.0 / 981.0;
    case Units::MPerS2: return 100.0 / 981.0;
    case Units::Unknown: return 0.0;
  }
  return 0.0;
}

Orientation OrientationOf(const std::string& component) {
  Orientation o;
  std::string c;
  for (char ch : component) {
    if (ch != ' ') c += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (c.empty()) return o;
  static const char* const VERTICAL[] = {"UP", "DWN", "DOWN", "V", "VER", "VERT", "VRT", "Z", "HNZ", "HHZ", "HLZ", "BHZ", "UD"};
  for (const char* v : VERTICAL) {
    if (c == v) {
      o.known = o.vertical = true;
      return o;
    }
  }
  static const struct {
    const char* name;
    double azimuth;
  } POINTS[] = {{"N", 0}, {"NS", 0}, {"NORTH", 0}, {"HNN", 0}, {"E", 90}, {"EW", 90}, {"EAST", 90},
                {"HNE", 90}, {"S", 180}, {"SOUTH", 180}, {"W", 270}, {"WEST", 270}};
  for (const auto& p : POINTS) {
    if (c == p.name) {
      o.known = true;
      o.azimuth = p.azimuth;
      return o;
    }
  }
  // A number of degrees, perhaps with a sign or a decimal part.
  char* end = nullptr;
  const double degrees = std::strtod(c.c_str(), &end);
  // The whole name must be the number, so "N45E" stays unknown; isfinite drops the "INF" and "NAN"
  // that strtod accepts.
  if (end == c.c_str() + c.size() && std::isfinite(degrees)) {
    o.known = true;
    // The inner fmod keeps the sign, so -90 becomes 270 after adding 360; the outer one brings 360
    // to 0 and 450 to 90.
    o.azimuth = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  }
  return o;
}
