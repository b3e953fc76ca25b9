/*
 * Tests ReadSpectralFile on files written into a temporary directory, most of them built from the
 * known seven-period file or its pieces. A file has three header records followed by as many
 * period records as NPER announces, so period n stands on line n + 3. The outcome tells a file
 * that cannot be opened (FileError) from one whose content is wrong (BadData), and an accepted
 * file may still carry warnings. Messages are compared in full with their path, line and column,
 * so a change of wording in the reader has to be made here too.
 */
#include <cstring>
#include <string>

#include "plot_test_util.h"
#include "spectral_file.h"

namespace {

using namespace plot_test;

class SpectralFileRead : public PlotTest {};

TEST_F(SpectralFileRead, KnownFileGivesItsHeaderAndRows) {
  std::string path = Write("QUAKE1.050", KnownFile("TEST RUN", "MADE-UP MOTION", " .050"));
  SpectralFile file;
  ReadOutcome outcome = ReadSpectralFile(path, file);
  ASSERT_EQ(outcome.status, ReadStatus::Ok) << outcome.message;
  EXPECT_TRUE(outcome.warnings.empty());
  // MTIT keeps its full 60 columns with the trailing blanks: 8 characters of text and 52 spaces.
  // The explicit lengths here mean that no terminating null is relied on.
  EXPECT_EQ(std::string(file.MTIT, 60), std::string("TEST RUN") + std::string(52, ' '));
  EXPECT_EQ(std::string(file.EQN, 14), "MADE-UP MOTION");
  EXPECT_EQ(file.NPER, 7);
  // The values are compared exactly with float literals; a double such as 0.05 would not equal the
  // float nearest to it.
  EXPECT_EQ(file.DAMP, 0.05f);
  ASSERT_EQ(file.rows.size(), 7u);
  EXPECT_EQ(file.rows[0].PER, 0.05f);
  EXPECT_EQ(file.rows[2].RD, 0.99949f);
  EXPECT_EQ(file.rows[2].RV, 32.97f);
  EXPECT_EQ(file.rows[2].PRV, 31.4f);
  EXPECT_EQ(file.rows[2].AA, 1.01562f);
  EXPECT_EQ(file.rows[2].PAA, 1.00557f);
  EXPECT_EQ(file.rows[6].RATIO, 0.14825f);
  // Each row remembers its line in the file, counted from 1: three header records and the seventh
  // row give 10.
  EXPECT_EQ(file.rows[6].line, 10);
}

TEST_F(SpectralFileRead, LineEndsAndTrailingBlankLinesDoNotMatter) {
  std::string crlf = KnownFile("RUN", "MOTION", " .020");
  std::string lf;
  // Dropping the carriage returns turns the CR LF text into the same file with plain LF line ends.
  for (char c : crlf) {
    if (c != '\r') lf += c;
  }
  // The second case adds an empty line and a line of blanks after the last period, which must not
  // count as surplus records. The third cuts the final newline, so the last row has to be taken at
  // the end of the file.
  const struct {
    const char* name;
    std::string text;
  } CASES[] = {{"lf.020", lf}, {"blank-tail.020", crlf + "\r\n   \r\n"}, {"no-final-newline.020", lf.substr(0, lf.size() - 1)}};
  for (const auto& c : CASES) {
    SpectralFile file;
    ReadOutcome outcome = ReadSpectralFile(Write(c.name, c.text), file);
    EXPECT_EQ(outcome.status, ReadStatus::Ok) << c.name << ": " << outcome.message;
    EXPECT_EQ(file.rows.size(), 7u) << c.name;
    // Checking the last row shows that the end of the file was neither cut short nor misread.
    EXPECT_EQ(file.rows.back().PRV, 22.0f) << c.name;
  }
}

// Each case replaces or cuts the known file; the message names the file, the line and, where the
// record layer found a bad field, the column.
TEST_F(SpectralFileRead, FileThatIsNotASpectralDataFileIsRefusedWithItsLine) {
  // The header announces three periods, so head with row1, row2 and row3 is a complete, valid
  // file; the later cases leave out, reorder, damage or add a record.
  const std::string head = HeaderRecords("RUN", "MOTION", 3, " .050");
  const std::string row1 = std::string(KNOWN_ROWS[0]) + "\r\n";
  const std::string row2 = std::string(KNOWN_ROWS[1]) + "\r\n";
  const std::string row3 = std::string(KNOWN_ROWS[2]) + "\r\n";
  // The column in a message is where the field starts, not where the bad character stands: DAMP
  // fills columns 6 to 10, and an "x" in column 10 is reported at 6. In a period record the number
  // takes 3 columns and each value 10, so PER starts at 4 and PRV at 34. Errors about a missing or
  // surplus record give the line alone.
  const struct {
    std::string text;
    std::string message;  // after "<path>"
  } CASES[] = {
      {"", ": not a spectral data file: the file is empty; it needs 3 header records"},
      {"RUN\r\nMOTION\r\n", ":2: not a spectral data file: the file ends after record 2; it needs 3 header records"},
      {"Dear engineer,\nplease find the spectra\nattached to this letter.\n",
       ":3:1: not a spectral data file: NPER: bad character 'a' in I5 field"},
      {"RUN\r\nMOTION\r\n    3 .05x" + std::string(LEGEND) + "\r\n",
       ":3:6: not a spectral data file: DAMP: bad character 'x' in F5.3 field"},
      {"RUN\r\nMOTION\r\n    3 .050PER RD RV PRV AA PAA\r\n" + row1,
       ":3:11: not a spectral data file: columns 11-68 of record 3 do not hold \"" + std::string(LEGEND) + "\""},
      {HeaderRecords("RUN", "MOTION", 0, " .050") + "\r\n", ":3:1: NPER is 0: the file holds no periods"},
      {head + row1 + "  2    .10000    .15597  10.29000**********    .63395    .62768   1.98111\r\n" + row3,
       ":5:34: PRV of period 2: bad character '*' in F10.5 field (asterisks: the value was too wide for its field "
       "when the file was written)"},
      {head + row1 + "  2    .1O000    .15597  10.29000   9.80000    .63395    .62768   1.98111\r\n" + row3,
       ":5:4: PER of period 2: bad character 'O' in F10.5 field"},
      {head + row1 + row3 + row2, ":5:1: period record 2 is numbered 3"},
      {head + row1 + row2, ":5: the file ends after period 2 of the 3 periods that NPER announces"},
      {head + row1 + row2 + row3 + "  4    .50000   4.13803  54.60000  52.00000    .67277    .66611   2.10240\r\n",
       ":7: a record follows the last of the 3 periods that NPER announces"},
      {head + row1 + "  2    .00000    .15597  10.29000   9.80000    .63395    .62768   1.98111\r\n" + row3,
       ":5:4: PER of period 2 is 0.00000: a period must be positive"},
      {head + row1 + "  2    .10000    .15597  10.29000  -9.80000    .63395    .62768   1.98111\r\n" + row3,
       ":5:34: PRV of period 2 is negative (-9.80000)"},
  };
  int n = 0;
  for (const auto& c : CASES) {
    // Each case gets a file name of its own, and n also identifies the case when a check fails.
    std::string path = Write("case" + std::to_string(++n) + ".050", c.text);
    SpectralFile file;
    ReadOutcome outcome = ReadSpectralFile(path, file);
    EXPECT_EQ(outcome.status, ReadStatus::BadData) << "case " << n;
    EXPECT_EQ(outcome.message, path + c.message) << "case " << n;
  }
}

TEST_F(SpectralFileRead, FileThatCannotBeOpenedIsAFileError) {
  // On Linux a directory can be opened for reading and fails only when it is read, so it is tested
  // apart from the missing file.
  std::filesystem::create_directory(Path("adir"));
  const struct {
    std::string path;
    const char* message;
  } CASES[] = {{Path("missing.050"), ": cannot open: no such file"}, {Path("adir"), ": cannot open: is a directory"}};
  for (const auto& c : CASES) {
    SpectralFile file;
    ReadOutcome outcome = ReadSpectralFile(c.path, file);
    // The distinction from BadData matters to the command, which exits with 1 for a file it cannot
    // open and with 2 for bad content.
    EXPECT_EQ(outcome.status, ReadStatus::FileError) << c.path;
    EXPECT_EQ(outcome.message, c.path + c.message);
  }
}

// A zero cannot be placed on the logarithmic scale of a tripartite plot, but it is a valid value,
// so the rows are kept and only a warning is given; a negative PRV is refused.
TEST_F(SpectralFileRead, ZeroPseudoVelocityIsKeptWithOneWarningPerFile) {
  // A period of 0.2 s and nothing else.
  const std::string zero = "    .20000    .00000    .00000    .00000    .00000    .00000    .00000\r\n";
  const struct {
    int zeros;
    const char* warning;  // after "<path>"
  } CASES[] = {
      {1, ":5:34: PRV of period 2 is zero; the tripartite plot leaves the point out"},
      {3, ":5:34: PRV of period 2 is zero, as is that of 2 more; the tripartite plot leaves these points out"},
  };
  for (const auto& c : CASES) {
    // One ordinary row comes first, so NPER is one more than the number of zeros and the first
    // zero is period 2.
    std::string text = HeaderRecords("RUN", "MOTION", 1 + c.zeros, " .050") + KNOWN_ROWS[0] + "\r\n";
    // Two blanks and one digit fill the three columns of the record number, so this form holds up
    // to period 9. All these rows have the same period, 0.2 s, which the reader accepts.
    for (int j = 2; j <= 1 + c.zeros; ++j) text += "  " + std::to_string(j) + zero;
    std::string path = Write("still" + std::to_string(c.zeros) + ".050", text);
    SpectralFile file;
    ReadOutcome outcome = ReadSpectralFile(path, file);
    ASSERT_EQ(outcome.status, ReadStatus::Ok) << outcome.message;
    EXPECT_EQ(file.rows.size(), 1u + c.zeros);
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_EQ(outcome.warnings[0], path + c.warning);
  }
}

// A bare device name is still a file of that name in the current directory.
TEST_F(SpectralFileRead, DeviceNameIsReadAsAFile) {
  Write("NUL", KnownFile("RUN", "MOTION", " .050"));
  std::filesystem::path previous = std::filesystem::current_path();
  // The file must be named without any directory, so the test moves into the one that holds it.
  // The current directory belongs to the whole process, so it is put back before the checks, ahead
  // of TearDown removing the directory.
  std::filesystem::current_path(dir);
  SpectralFile file;
  ReadOutcome outcome = ReadSpectralFile("NUL", file);
  std::filesystem::current_path(previous);
  EXPECT_EQ(outcome.status, ReadStatus::Ok) << outcome.message;
  EXPECT_EQ(file.rows.size(), 7u);
}

}  // namespace
