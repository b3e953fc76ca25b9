// The record readers of the formats library on arbitrary files.
//
// The first byte of the input picks the reader and the file's name (its extension counts for
// ReadRecordFile); the rest is the file. Every file ends in a record or in an error that begins
// with the file's name and a line of the file ("path:12: ...", or "path: ..." for the whole file).
// A record holds its npts values, finite, its times rising or a positive step, and a layout of the
// value lines that reads them back: the values are read again through the record layer, as a deck
// made by korvab-deck reads them in place (the header lines passed over, then the fixed fields or a
// list-directed read), and must come back bit for bit.

#include <cmath>
#include <cstring>

#include "harness.h"
#include "record_file.h"
#include "statement.h"

namespace {

enum class Reader { Any, Peer, Cosmos, Smc, Columns };

struct Choice {
  Reader reader;
  const char* name;
  ReadOptions options;
};

// Indexed by the first byte, modulo their number.
const Choice CHOICES[] = {
    {Reader::Any, "record.txt", {}},
    {Reader::Any, "record.dat", {0.01, Units::G}},
    {Reader::Peer, "record.AT2", {}},
    {Reader::Cosmos, "record.v2", {}},
    {Reader::Smc, "record.smc", {}},
    {Reader::Columns, "pairs.txt", {}},
    {Reader::Columns, "values.txt", {0.005, Units::CmPerS2}},
    {Reader::Any, "record.VT2", {}},
};

RecordResult ReadAs(const Choice& c, const std::string& path) {
  switch (c.reader) {
    case Reader::Any: return ReadRecordFile(path, c.options);
    case Reader::Peer: return ReadPeerFile(path);
    case Reader::Cosmos: return ReadCosmosFile(path);
    case Reader::Smc: return ReadSmcFile(path);
    case Reader::Columns: return ReadColumnsFile(path, c.options);
  }
  return {};
}

// Lines as the readers count them: a byte-order mark dropped, lines ended by LF, a last line
// without one counted too.
int LineCount(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  int lines = 0;
  for (std::size_t at = 0; at < bytes.size(); ++lines) {
    const std::size_t lf = bytes.find('\n', at);
    at = lf == std::string_view::npos ? bytes.size() : lf + 1;
  }
  return lines;
}

void CheckError(const std::string& error, const std::string& path, int lines) {
  using fuzz::Check;
  Check(error.compare(0, path.size() + 1, path + ":") == 0, "an error that does not begin with the file's name");
  std::size_t at = path.size() + 1;
  if (at < error.size() && error[at] == ' ') {
    Check(error.size() > at + 1, "an error without its reason");
    return;
  }
  long line = 0;
  const std::size_t digits = at;
  while (at < error.size() && error[at] >= '0' && error[at] <= '9' && line <= lines) line = line * 10 + (error[at++] - '0');
  Check(at > digits && error.compare(at, 2, ": ") == 0, "an error that names no line");
  Check(line >= 1 && line <= lines, "an error that names a line the file does not have");
  Check(error.size() > at + 2, "an error without its reason");
}

bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The values the record layer reads from the file under the record's layout, compared with the
// record's. Only layouts that say how the lines are read are checked.
void CheckLayout(const Record& r, const std::string& path) {
  const ValueLayout& l = r.layout;
  const bool uniform = r.times.empty();
  std::string inner;
  if (l.fixed) {
    const std::string field = std::string(1, l.letter) + std::to_string(l.width) + "." + std::to_string(l.decimals);
    inner = l.withTimes && uniform ? std::to_string(l.width) + "X," + field : std::to_string(l.perLine) + field;
  } else if (!l.listed || (l.withTimes && uniform)) {
    return;
  }
  Unit& unit = LookUpUnit(VALUES_UNIT);
  char cause[300];
  if (!OpenUnit(unit, path.c_str(), true, OpenStatus::Old, cause, sizeof cause)) fuzz::Fault(cause);
  static const Format header = [] {
    Format f;
    CompileFormat("(A1)", f);
    return f;
  }();
  bool ok = true;
  for (int k = 0; k < l.headerLines && ok; ++k) {
    Statement st = BeginRead(unit, header, Guard::Status);
    char c;
    ReadChars(st, &c, 1);
    ok = EndStatement(st) == IoStatus::Ok;
  }
  fuzz::Check(ok, "the header lines of a record cannot be passed over");
  Format values;
  if (!inner.empty()) CompileFormat("(" + inner + ")", values);
  Statement st = inner.empty() ? BeginListRead(unit, Guard::Status) : BeginRead(unit, values, Guard::Status);
  const std::size_t n = static_cast<std::size_t>(r.npts);
  std::vector<float> acc(n, -7.0f), times(uniform ? 0 : n, -7.0f);
  for (std::size_t k = 0; k < n && st.status == IoStatus::Ok && !st.done; ++k) {
    if (!uniform) Read(st, times[k]);
    Read(st, acc[k]);
  }
  const bool done = st.done || st.listNull;
  const IoStatus status = EndStatement(st);
  if (status != IoStatus::Ok || done) {
    std::fprintf(stderr, "fuzz: %s\n", st.message);
    fuzz::Fault(inner.empty() ? "a list-directed read of the values the record says are listed fails"
                              : "a read under the record's fixed layout fails");
  }
  for (std::size_t k = 0; k < n; ++k) {
    fuzz::Check(Same(acc[k], r.acc[k]), "a value read under the record's layout differs from the record's");
    if (!uniform) fuzz::Check(Same(times[k], r.times[k]), "a time read under the record's layout differs from the record's");
  }
  CloseUnit(unit, nullptr, 0);
}

void CheckRecord(const Record& r, Reader reader, const std::string& path, int lines) {
  using fuzz::Check;
  Check(r.path == path, "a record with another file's name");
  switch (reader) {
    case Reader::Peer: Check(r.kind == RecordKind::Peer, "a PEER file read as another kind"); break;
    case Reader::Cosmos:
      Check(r.kind == RecordKind::CosmosV1 || r.kind == RecordKind::CosmosV2, "a COSMOS file read as another kind");
      break;
    case Reader::Smc: Check(r.kind == RecordKind::Smc, "an SMC file read as another kind"); break;
    case Reader::Columns: Check(r.kind == RecordKind::Columns, "a column file read as another kind"); break;
    case Reader::Any: break;
  }
  Check(r.npts >= 1 && static_cast<std::size_t>(r.npts) == r.acc.size(), "npts is not the number of values");
  for (float a : r.acc) Check(std::isfinite(a), "a value that is not finite");
  if (r.times.empty()) {
    Check(std::isfinite(r.dt) && r.dt > 0.0, "a uniform step that is not positive");
  } else {
    Check(r.dt == 0.0, "a variable step with a uniform step too");
    Check(r.times.size() == r.acc.size(), "times and values of different counts");
    for (std::size_t k = 0; k < r.times.size(); ++k) {
      Check(std::isfinite(r.times[k]), "a time that is not finite");
      if (k > 0) Check(r.times[k] > r.times[k - 1], "times that do not rise");
    }
    Check(Same(static_cast<float>(r.start), r.times[0]), "the start is not the first time");
  }
  const ValueLayout& l = r.layout;
  Check(l.headerLines >= 0 && l.headerLines < lines, "header lines beyond the file");
  if (l.fixed) Check(l.perLine >= 1 && l.width >= 1 && l.decimals >= 0, "a fixed layout without fields");
  CheckLayout(r, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::SetUp();
  const Choice& choice = CHOICES[data[0] % (sizeof CHOICES / sizeof CHOICES[0])];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = fuzz::ScratchDirectory() + "/" + choice.name;
  fuzz::WriteFile(path, bytes);
  const int lines = LineCount(bytes);
  RecordResult result;
  try {
    result = ReadAs(choice, path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz: %s\n", e.what());
    fuzz::Fault("a reader threw an exception");
  } catch (const fuzz::RunEnded&) {
    fuzz::Fault("a reader ended the run");
  }
  fuzz::Check(!result.unreadable, "a file that exists and can be read is said to be unreadable");
  if (result) {
    fuzz::Check(result.error.empty(), "a record with an error");
    CheckRecord(*result.record, choice.reader, path, lines);
  } else {
    fuzz::Check(!result.error.empty(), "neither a record nor an error");
    CheckError(result.error, path, lines);
  }
  unlink(path.c_str());
  return 0;
}
