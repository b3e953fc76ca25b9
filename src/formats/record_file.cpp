/*
 * Chooses the reader for a record file and gives the names and g factors of the enums. The file is
 * loaded here just to look at its first lines: the tests run in order, the first match wins, and
 * the chosen reader gets the path, not the lines. A file that matches none goes to the columns
 * reader, the one that takes the options.
 */
#include "record_file.h"

#include "record_text.h"

RecordResult ReadRecordFile(const std::string& path, const ReadOptions& options) {
  RecordText text;
  std::string error;
  if (!LoadRecordText(path, text, error)) return Unreadable(error);
  // A PEER velocity or displacement file, whatever its first lines hold, is refused by its reader.
  const std::string extension = Upper(path.size() >= 4 ? path.substr(path.size() - 4) : "");
  if (extension == ".VT2" || extension == ".DT2") return ReadPeerFile(path);
  // Gives an empty string past the end, so a file of one or two lines fails the tests instead of
  // being indexed out of range.
  const auto line = [&](int k) { return k <= text.count() ? text.lines[static_cast<std::size_t>(k - 1)] : ""; };
  if (ContainsNoCase(line(3), "TIME SERIES IN UNITS OF") || ContainsNoCase(line(1), "PEER NGA")) {
    return ReadPeerFile(path);
  }
  if (ContainsNoCase(line(1), "(Format v") && ContainsNoCase(line(1), "text lines")) return ReadCosmosFile(path);
  const std::string first = Upper(Trim(line(1)));
  // A leading digit alone would also match a column of numbers, so one of the three words is
  // needed too. Velocity and displacement files go to the SMC reader, which refuses them by their
  // data type.
  if (!first.empty() && first[0] >= '0' && first[0] <= '9' &&
      (first.find("ACCELEROGRAM") != std::string::npos || first.find("VELOCITY") != std::string::npos ||
       first.find("DISPLACEMENT") != std::string::npos)) {
    return ReadSmcFile(path);
  }
  return ReadColumnsFile(path, options);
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

double UnitsToG(Units units) {
  switch (units) {
    case Units::G: return 1.0;
    case Units::CmPerS2: return 1.0 / 981.0;
    // 1 m/s2 is 100 cm/s2, so 9.81 m/s2 gives 981 / 981 = 1 g.
    case Units::MPerS2: return 100.0 / 981.0;
    case Units::Unknown: return 0.0;
  }
  return 0.0;
}
