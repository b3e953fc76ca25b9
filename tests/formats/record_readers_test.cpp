// The record readers on the fixtures of tests/formats: what each finds in a file it takes, and the
// message of each file it refuses.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record_file.h"
#include "record_text.h"

namespace {

namespace fs = std::filesystem;

// Joined to the path by literal concatenation, so the macro has to expand to a string literal.
const fs::path FIXTURES = KORVAB_SOURCE_DIR "/tests/formats";

std::string Fixture(const std::string& name) { return (FIXTURES / name).string(); }

// One spot check of a record's values: the acceleration expected at index k, compared exactly.
struct Value {
  int k;  // from 0
  float acc;
};

// Runs ReadRecordFile over one fixture per row and compares what it reports: kind, units, step,
// names, layout and a few values. The options matter for the files of bare values, which get their
// step and units from the caller; the other rows pass none.
TEST(RecordReaders, WhatEachFileHolds) {
  const struct {
    const char* file;
    ReadOptions options;
    RecordKind kind;
    Units units;
    int npts;
    // Compared without tolerance, so the suffix in the table matters: 0.01f widened to double is
    // about 0.0099999998, not 0.01. The PEER rows expect the step as a float, the others as a
    // double.
    double dt;  // 0: variable step
    const char* name;
    const char* station;
    const char* component;
    int headerLines;
    bool fixed;
    // Checked only where fixed is true; the rows without fixed fields hold 0, 0 as fillers.
    int perLine, width;
    bool listed;
    std::vector<Value> values;
  } CASES[] = {
      {"data/nga_west2.AT2", {}, RecordKind::Peer, Units::G, 12, 0.01f,
       "Test Valley-01, 1/2/2000, Fixture Station #3, 090", "Fixture Station #3", "090", 4, true, 5, 15, true,
       {{0, 0.002630927f}, {1, -0.01619958f}, {2, 0.002463050f}, {4, 0.1467145f}, {7, -0.1e-5f}, {11, -0.07654321f}}},
      {"data/nga_old_spelling.AT2", {}, RecordKind::Peer, Units::G, 12, 0.005f,
       "TEST VALLEY 01/02/00 0000, FIXTURE STATION #3, 090", "FIXTURE STATION #3", "090", 4, false, 0, 0, true,
       {{0, 0.002630927f}, {3, -0.03374375f}, {9, 0.0f}, {11, -0.07654321f}}},
      {"data/cosmos_v2.v2", {}, RecordKind::CosmosV2, Units::CmPerS2, 12, 0.01,
       "Test Event, fixture Jan 01, 2000 00:00:00.0 UTC", "XX-TEST", "90", 42, true, 8, 10, false,
       {{0, -123.45678f}, {1, -234.56789f}, {3, 12.34567f}, {4, -0.0001f}, {6, -300.0f}, {11, -1.0f}}},
      {"data/cosmos_v1.v1", {}, RecordKind::CosmosV1, Units::G, 12, 0.005,
       "Test Event, fixture Jan 01, 2000 00:00:00.0 UTC", "XX-TEST", "90", 46, true, 5, 16, false,
       {{0, -0.01234567f}, {1, 0.2345678f}, {4, 0.0f}, {6, 0.0006789012f}, {11, 0.0005555556f}}},
      {"data/loma_prieta_1989_sf_shafter_360.smc", {}, RecordKind::Smc, Units::CmPerS2, 6001, 0.005,
       "Loma Prieta, CA, SAF0A, 360", "San Francisco, 1295 Shafter, F", "360", 35, true, 8, 10, false,
       {{0, 1.5057f}, {1, -2.2223f}, {16, -0.50138f}, {2034, 104.41f}, {6000, -0.28745f}}},
      // The step from the times' decimal texts: 0.01 exactly, not the difference of two floats.
      {"data/pairs_uniform.csv", {}, RecordKind::Columns, Units::Unknown, 10, 0.01, "", "", "", 2, false, 0, 0, true,
       {{0, 0.0063f}, {1, 0.00364f}, {2, -0.00099f}, {9, 0.00368f}}},
      {"data/pairs_uniform_columns.txt", {}, RecordKind::Columns, Units::Unknown, 10, 0.01, "", "", "", 0, true, 2,
       10, true, {{0, 0.0063f}, {2, -0.00099f}, {9, 0.00368f}}},
      // Tabs stand between the columns: no fixed fields.
      {"data/pairs_variable.txt", {}, RecordKind::Columns, Units::Unknown, 10, 0.0, "", "", "", 1, false, 0, 0, true,
       {{0, 0.1f}, {2, -0.3f}, {5, 0.0f}, {9, -0.05f}}},
      {"data/values_blanks.txt", {0.02, Units::CmPerS2}, RecordKind::Columns, Units::CmPerS2, 10, 0.02, "", "", "",
       2, true, 3, 10, true, {{0, 0.63f}, {4, -7.58f}, {9, 3.68f}}},
      {"data/values_tabs_commas.txt", {0.01, Units::MPerS2}, RecordKind::Columns, Units::MPerS2, 10, 0.01, "", "",
       "", 1, false, 0, 0, true, {{0, 0.0063f}, {2, -0.00099f}, {5, 0.01087f}, {6, -0.00682f}, {9, 0.00368f}}},
  };
  for (const auto& c : CASES) {
    const RecordResult result = ReadRecordFile(Fixture(c.file), c.options);
    // An ASSERT, because the next line dereferences the record, which a refused file does not
    // give.
    ASSERT_TRUE(result) << c.file << ": " << result.error;
    const Record& r = *result.record;
    EXPECT_EQ(r.kind, c.kind) << c.file;
    EXPECT_EQ(r.units, c.units) << c.file;
    EXPECT_EQ(r.npts, c.npts) << c.file;
    // Must hold before the spot checks below index into acc, hence ASSERT again.
    ASSERT_EQ(static_cast<int>(r.acc.size()), c.npts) << c.file;
    EXPECT_EQ(r.dt, c.dt) << c.file;
    // Times are kept only for a variable step: a record has either a positive dt and no times, or
    // dt 0 and its times.
    EXPECT_EQ(r.times.empty(), c.dt > 0.0) << c.file;
    EXPECT_EQ(r.name, c.name) << c.file;
    EXPECT_EQ(r.station, c.station) << c.file;
    EXPECT_EQ(r.component, c.component) << c.file;
    EXPECT_EQ(r.layout.headerLines, c.headerLines) << c.file;
    EXPECT_EQ(r.layout.fixed, c.fixed) << c.file;
    if (c.fixed) {
      EXPECT_EQ(r.layout.perLine, c.perLine) << c.file;
      EXPECT_EQ(r.layout.width, c.width) << c.file;
    }
    EXPECT_EQ(r.layout.listed, c.listed) << c.file;
    // Exact equality of floats: the reader has to round each decimal text to the same float as the
    // compiler does for the literal in the table.
    for (const Value& v : c.values) EXPECT_EQ(r.acc[static_cast<std::size_t>(v.k)], v.acc) << c.file << " value " << v.k;
  }
}

// The steps in double from the times' decimal texts: within 1e-6 of the first step is uniform, the
// first step the exact difference of its two texts.
TEST(RecordReaders, StepsFromTheTimes) {
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("korvab-steps-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Two decimals, as a spreadsheet writes them: in float the steps of 0.02 drift beyond 1e-6.
  std::string twoDecimals = "time_s,acc_g\n";
  // 3001 points up to 60.00 s. Near 60 neighbouring floats are about 3.8e-6 apart, far more than
  // the 2e-8 that a tolerance of 1e-6 allows on a step of 0.02, so the case passes only if the
  // times are compared in double.
  for (int k = 0; k <= 3000; ++k) {
    char line[40];
    // The longest line, such as "60.00,-0.0030" with its LF, is 14 characters, well within the
    // buffer. The values just cycle from -0.003 to 0.003.
    std::snprintf(line, sizeof line, "%.2f,%.4f\n", 0.02 * k, 0.001 * (k % 7) - 0.003);
    twoDecimals += line;
  }
  const struct {
    std::string text;
    double dt;  // 0: variable
    std::vector<float> times;
    // The first time, expected also where the step is uniform and times stays empty: 5.0-1 reads
    // as 0.5.
    double start;
  } CASES[] = {
      {"0 1\n0.005 2\n0.010 3\n0.015 4\n", 0.005, {}, 0.0},
      {"1.0 1\n1.01 2\n1.02 3\n", 0.01, {}, 1.0},
      {"1.0D0 1\n1.01d0 2\n102E-2 3\n", 0.01, {}, 1.0},
      // An exponent without its letter, as the record layer reads it.
      {"5.0-1 1\n5.1-1 2\n5.2-1 3\n", 0.01, {}, 0.5},
      {twoDecimals, 0.02, {}, 0.0},
      // 0.0100001 - 0.01 is 1e-7 s off a step of 0.01: within 1e-6 relatively only under 1e-8.
      {"0 1\n0.01 2\n0.0200001 3\n", 0.0, {0.0f, 0.01f, 0.0200001f}, 0.0},
      {"0 1\n0.01 2\n0.03 3\n", 0.0, {0.0f, 0.01f, 0.03f}, 0.0},
  };
  for (const auto& c : CASES) {
    const std::string path = (dir / "pairs.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path) << c.text;
    const RecordResult result = ReadColumnsFile(path, {});
    ASSERT_TRUE(result) << result.error;
    // Exact on purpose: 1.01 - 1.0 in doubles gives 0.010000000000000009, which is not the double
    // 0.01, so subtracting the parsed times would fail here.
    EXPECT_EQ(result.record->dt, c.dt) << c.text.substr(0, 40);
    EXPECT_EQ(result.record->times, c.times) << c.text.substr(0, 40);
    EXPECT_DOUBLE_EQ(result.record->start, c.start) << c.text.substr(0, 40);
  }
  fs::remove_all(dir);
}

// Compares whole messages, so a changed word, line number or column fails the test. The numbers in
// them follow from the fixtures: for the interval given in seconds, 110 s is 11 steps of 10000 ms.
TEST(RecordReaders, RefusedFilesSayWhereAndWhy) {
  const struct {
    const char* file;
    const char* message;  // after the fixture's path
  } CASES[] = {
      {"bad/nga_velocity.VT2", ": a PEER velocity file (.VT2), not an acceleration"},
      {"bad/cosmos_count_beyond_long.v2", ":14: the count is beyond 1000000000, more than any record holds"},
      {"bad/cosmos_count_beyond_int.v2", ":42: the count is beyond 1000000000, more than any record holds"},
      {"bad/nga_short.AT2", ":7: the file ends after 11 of the 12 values (NPTS)"},
      {"bad/nga_long.AT2", ":7: more values than the 10 the header gives (NPTS)"},
      {"bad/nga_no_counts.AT2", ": no NPTS and DT line in the PEER header"},
      {"bad/nga_npts_without_dt.AT2", ":4: NPTS= without DT="},
      {"bad/nga_header_short.AT2", ":3: the PEER header has 3 of its 4 lines"},
      {"bad/README", ": no line of numbers"},
      {"bad/columns_three_lines.csv", ": 2 points: a record needs at least 10"},
      {"bad/nga_few_points.AT2", ": 5 points: a record needs at least 10"},
      {"bad/cosmos_comment_count_short.v2",
       ":41: expected the values' count line ('8000 acceleration pts, ...'), found '| but there are two'"},
      {"bad/cosmos_integer_lines_short.v2",
       ":14: 100 integer header values in 10 a line take 10 lines, not the 9 it says"},
      {"bad/cosmos_units_code.v2", ":42: units code 7 is not one the reader knows (02 g, 04 cm/sec2)"},
      {"bad/cosmos_truncated.v2", ":43: the file ends within the data values"},
      {"bad/cosmos_raw_counts.v0",
       ":1: data type 'Raw acceleration counts': the reader takes COSMOS Volume 1 and 2 accelerations only"},
      {"bad/cosmos_interval_seconds.v2",
       ":42: the sampling interval of 10000 ms (real header value 62) gives 110 s, not the approx 0 s the line says"},
      {"bad/columns_text_among_values.txt", ":3: column 6: bad character 'n' in the number 'n/a'"},
      {"bad/columns_times_back.txt", ":3: time 0.01 does not exceed the time before it"},
      {"bad/columns_three_numbers.txt",
       ":1: 3 numbers where a time and a value stand; for values without times give the step (--dt)"},
      {"bad/columns_empty_value.csv", ":2: an empty value at column 6"},
      {"bad/absent.AT2", ": cannot open: No such file or directory"},
      {"bad", ": cannot read: is a directory"},
  };
  for (const auto& c : CASES) {
    const RecordResult result = ReadRecordFile(Fixture(c.file));
    ASSERT_FALSE(result) << c.file;
    EXPECT_EQ(result.error, Fixture(c.file) + c.message);
    const std::string file = c.file;
    // Sets files that cannot be read apart from files with bad contents: unreadable is true only
    // for the absent file and for the directory.
    EXPECT_EQ(result.unreadable, file == "bad/absent.AT2" || file == "bad") << c.file;
    // ENOENT for the absent file, EISDIR for the directory, and 0 for a file that was read but
    // refused.
    EXPECT_EQ(result.errorNumber, file == "bad/absent.AT2" ? ENOENT : file == "bad" ? EISDIR : 0) << c.file;
  }
}

// A line longer than the 1 MiB korvab reads is refused before the file is read further: under an
// address-space limit of 64 MB a file of one 100 MB line, or a device without line ends, gives the
// message rather than running out of memory. Each is read in a child process under the limit.
TEST(RecordReaders, LinesLongerThanKorvabReads) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a 64 MB address-space limit; the normal build runs it";
#endif
  const fs::path dir = fs::temp_directory_path() / ("korvab-long-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string huge = (dir / "huge.txt").string();
  {
    // The inner block closes the stream before a child reads the file. The 100 blocks of 1048576
    // characters make 104857600 bytes, more than the 67108864 of the address-space limit, so the
    // line cannot be held whole.
    std::ofstream out(huge, std::ios::binary);
    const std::string block(1 << 20, '1');
    for (int k = 0; k < 100; ++k) out << block;
    out << "\n";
  }
  // A line of exactly 1048576 characters is read; one more, a CR before the LF, is not (as in korvab).
  const std::string limit = (dir / "limit.txt").string(), over = (dir / "over.txt").string();
  // The '#' counts towards the length: with MAX_RECORD_LINE - 1 dashes the line is exactly at the
  // limit.
  const std::string comment = "#" + std::string(MAX_RECORD_LINE - 1, '-');
  std::string pairs;
  // Ten pairs, the fewest points a record may have, so that the file at the limit is refused for
  // no other reason.
  for (int k = 0; k < 10; ++k) pairs += std::to_string(k) + " 0.5\n";
  std::ofstream(limit, std::ios::binary) << comment << "\n" << pairs;
  std::ofstream(over, std::ios::binary) << "# pairs\n" << comment << "\r\n" << pairs;
  const struct {
    std::string path;
    std::string error;  // "": the file is read
  } CASES[] = {
      {"/dev/zero", "/dev/zero:1: line longer than 1048576 characters"},
      {huge, huge + ":1: line longer than 1048576 characters"},
      {over, over + ":2: line longer than 1048576 characters"},
      {limit, ""},
  };
  for (const auto& c : CASES) {
    // ends[0] is for reading and ends[1] for writing; the child sends its error text through the
    // pipe, as its memory is not shared with the parent.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ends[0]);
      // Set after the fork, so the limit binds the child and leaves the test program as it was.
      const rlimit as{64u << 20, 64u << 20};
      if (setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
      std::string error = "(read)";
      try {
        // For a file that is read the error is empty: the child then writes nothing, and the
        // parent's empty string matches the "" of the last case.
        error = ReadRecordFile(c.path).error;
      } catch (const std::bad_alloc&) {
        // Equals none of the expected messages, so running out of memory shows up as a failed
        // comparison that names the cause.
        error = "(out of memory)";
      }
      const ssize_t written = write(ends[1], error.data(), error.size());
      // _exit leaves out the exit handlers and the flushing of stdio buffers copied from the
      // parent, which could print test output twice. Status 3 means the limit could not be set, 4
      // that the message was not written in full.
      _exit(written == static_cast<ssize_t>(error.size()) ? 0 : 4);
    }
    // The parent's copy of the write end must go first: while it is open, the read loop below
    // would never see the end of the pipe.
    close(ends[1]);
    std::string error;
    char buffer[4096];
    // A message can arrive in pieces, so they are appended until read gives 0 at the end of the
    // pipe, or a negative number on failure.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    // Waits only after the pipe is drained, so a child blocked on a full pipe cannot hold up both
    // processes.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  fs::remove_all(dir);
}

// A real SMC file cut short, or with a header that leaves out what the reader needs.
TEST(RecordReaders, DamagedSmcFiles) {
  std::ifstream in(Fixture("data/loma_prieta_1989_sf_shafter_360.smc"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Guards the indexing below and the line numbers in the messages. The count is 27 header lines,
  // 8 comment lines and 751 lines for 6001 values at 8 a line.
  ASSERT_EQ(lines.size(), 786u);
  const fs::path dir = fs::temp_directory_path() / ("korvab-smc-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Writes the same file anew for each case. The stream closes when the lambda returns, so the
  // file is complete before the caller reads it.
  auto Write = [&](const std::vector<std::string>& text) {
    const std::string path = (dir / "record.smc").string();
    std::ofstream out(path);
    for (const std::string& line : text) out << line << "\n";
    return path;
  };
  const struct {
    const char* what;
    int line;                 // 1-based line to change, 0 for none
    const char* replacement;  // nullptr: cut the file before `keep` lines
    // Lines kept from the start of the file; 786 keeps the whole of it. Cut at 100, 65 lines
    // remain after the 35 before the values, and 65 x 8 = 520 is the number in the message.
    std::size_t keep;
    const char* message;
  } CASES[] = {
      {"cut in the header", 0, nullptr, 20, ": the file ends within the SMC header (20 of 27 lines)"},
      {"cut in the values", 0, nullptr, 100, ":100: the file ends after 520 of the 6001 values (integer header value 17)"},
      {"no point count", 14, "    -32768    -32768    -32768    -32768    -32768    -32768    -32768    -32768", 786,
       ":14: integer header value 17, the number of points, is not given"},
      {"no sampling rate", 18, "  0.1700000E+39  0.1700000E+39  0.3703700E+02 -0.1218830E+03  0.1800000E+02", 786,
       ":18: real header value 2, the sampling rate, is not given"},
      {"a velocity file", 1, "3 VELOCITY", 786, ":1: data type '3 VELOCITY' is not an SMC accelerogram"},
      {"a comment count one short", 13, "         1         3         3    -32768        90       360       101         7",
       786, ":35: a comment line where the values should be: integer header value 16 gives 7 comment lines"},
      {"a comment count one over", 13, "         1         3         3    -32768        90       360       101         9",
       786, ":36: comment line 9 of 9 (integer header value 16) does not start with '|'"},
  };
  for (const auto& c : CASES) {
    std::vector<std::string> text(lines.begin(), lines.begin() + static_cast<long>(c.keep));
    if (c.line > 0) text[static_cast<std::size_t>(c.line - 1)] = c.replacement;
    const std::string path = Write(text);
    const RecordResult result = ReadRecordFile(path);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error, path + c.message) << c.what;
  }
  fs::remove_all(dir);
}

}  // namespace

// What pairs two components of one recording: the event's time as each header gives it, and the
// orientation of the component.
TEST(RecordReaders, EventTimeAndOrientation) {
  const struct {
    const char* file;
    // Expected as text with the header's own spacing, not as a parsed date; a file of plain
    // columns gives an empty string.
    const char* eventTime;
  } FILES[] = {
      {"data/nga_west2.AT2", "Test Valley-01, 1/2/2000"},
      {"data/cosmos_v2.v2", "01/01/2000, 00:00:00.0 UTC"},
      {"data/loma_prieta_1989_sf_shafter_360.smc", "1989  10  18    0004"},
      {"data/pairs_uniform.csv", ""},
  };
  for (const auto& f : FILES) {
    const RecordResult result = ReadRecordFile(Fixture(f.file));
    ASSERT_TRUE(result) << f.file << ": " << result.error;
    EXPECT_EQ(result.record->eventTime, f.eventTime) << f.file;
  }
  const struct {
    const char* component;
    bool known, vertical;
    // In degrees, brought into 0 up to but not including 360: "360" gives 0 and "-90" gives 270.
    double azimuth;
  } NAMES[] = {
      {"090", true, false, 90.0}, {"360", true, false, 0.0},  {" 270 ", true, false, 270.0}, {"-90", true, false, 270.0},
      {"12.5", true, false, 12.5}, {"UP", true, true, 0.0},  {"dwn", true, true, 0.0},      {"HNZ", true, true, 0.0},
      {"V", true, true, 0.0},     {"N", true, false, 0.0},    {"ew", true, false, 90.0},     {"HNE", true, false, 90.0},
      {"", false, false, 0.0},    {"HN1", false, false, 0.0}, {"F", false, false, 0.0},
  };
  // Blanks around the name and the case of letters do not matter, and a channel code such as HNE
  // goes by its last letter. The azimuth is compared in every row, so vertical and unknown
  // components must give 0 as well.
  for (const auto& n : NAMES) {
    const Orientation o = OrientationOf(n.component);
    EXPECT_EQ(o.known, n.known) << "'" << n.component << "'";
    EXPECT_EQ(o.vertical, n.vertical) << "'" << n.component << "'";
    EXPECT_DOUBLE_EQ(o.azimuth, n.azimuth) << "'" << n.component << "'";
  }
}
