#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of accelerogram files in the layouts strong-motion archives publish: PEER NGA-West2 .AT2,
// COSMOS Volume 1 and 2, USGS SMC, and plain columns of numbers. Each reads a file's header and
// values, says what it found and how the value lines are laid out, and refuses what it cannot read
// with the file, the line and the reason. Nothing here ends the process or uses a unit of the run.

enum class RecordKind { Peer, CosmosV1, CosmosV2, Smc, Columns };
enum class Units { Unknown, G, CmPerS2, MPerS2 };

// How the value lines stand in the file, for a reader that reads them in place.
struct ValueLayout {
  int headerLines = 0;  // lines before the first value line
  // Fixed fields from column 1: `perLine` fields of `width` columns on every value line but the last,
  // which may hold fewer; a field without a decimal point has `decimals` implied.
  bool fixed = false;
  char letter = 'F';
  int perLine = 0;
  int width = 0;
  int decimals = 0;
  // Numbers separated by blanks, tabs or single commas, taken as they are written: a list-directed
  // read gives the same values.
  bool listed = false;
  bool withTimes = false;  // each line holds a time and a value, in that order
};

struct Record {
  RecordKind kind = RecordKind::Columns;
  std::string path;
  std::string what;       // the header's own description ("corrected accelerogram"); may be empty
  std::string name;       // the motion's name from the header; empty when it has none
  std::string station;    // empty when the header does not give it
  std::string component;  // empty when the header does not give it
  // What tells two components of one recording apart from another's: the event's time as the header
  // writes it (PEER: the event and its date; COSMOS: the origin line; SMC: year, month, day and time),
  // empty when it has none; and the component's orientation (Orientation).
  std::string eventTime;
  Units units = Units::Unknown;
  int npts = 0;
  double dt = 0.0;           // the uniform step in seconds; 0 for a variable step
  double start = 0.0;        // the time of the first value
  std::vector<float> acc;    // npts accelerations in `units`, each correctly rounded from its text
  std::vector<float> times;  // npts times of a variable-step record; empty for a uniform step
  ValueLayout layout;
};

// A component's orientation read from its name: an azimuth in degrees clockwise from north (a number,
// or N, E, S, W and their two-letter forms), or vertical (UP, DWN, DOWN, V, VER, VERT, Z, HNZ, ...).
struct Orientation {
  bool known = false;
  bool vertical = false;
  double azimuth = 0.0;  // [0, 360) for a horizontal component
};
Orientation OrientationOf(const std::string& component);

// What a plain column file cannot say for itself.
struct ReadOptions {
  double dt = 0.0;               // > 0: the values carry no times and are this far apart
  Units units = Units::Unknown;  // the units of a file whose header does not say them
};

// A record, or why there is none: "file:line: reason" (no line when the fault is the whole file's).
struct RecordResult {
  std::optional<Record> record;
  std::string error;
  bool unreadable = false;  // the file could not be opened or read, as against a file refused
  int errorNumber = 0;      // for an unreadable file, the errno
  explicit operator bool() const { return record.has_value(); }
};

// The fewest points a record may have.
constexpr int MIN_RECORD_POINTS = 10;

// Reads `path` in the layout its first lines show: PEER when one of its first four lines holds NPTS
// and DT (the fourth, in a whole header) or its name ends in .AT2; a COSMOS header (the "(Format
// v..." line); an SMC header (a type code and "ACCELEROGRAM" on the first line); or else plain
// columns. A record of fewer than MIN_RECORD_POINTS points is refused.
RecordResult ReadRecordFile(const std::string& path, const ReadOptions& options = {});

// One layout each, for a caller that knows it.
RecordResult ReadPeerFile(const std::string& path);
RecordResult ReadCosmosFile(const std::string& path);
RecordResult ReadSmcFile(const std::string& path);
RecordResult ReadColumnsFile(const std::string& path, const ReadOptions& options);

const char* KindName(RecordKind kind);  // "PEER AT2", "COSMOS V2" ...
const char* UnitsName(Units units);     // "g", "cm/s2", "m/s2", "unknown"
// The units of a name as the commands take it ("g", "cm/s2", "m/s2"); false for any other.
bool UnitsNamed(std::string_view name, Units& units);
// The factor that takes a value in `units` to g (g = 981.0 cm/s**2); 0 for Unknown.
double UnitsToG(Units units);
