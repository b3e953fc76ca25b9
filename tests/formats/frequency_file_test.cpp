// The reader of FREQ.DAT that korvab (on its unit 7) and the Python module (on a unit of its own)
// share: what it takes as korvab's list-directed read takes it, and its messages.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "frequency_file.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("korvab-freq-" + std::to_string(getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
  std::string Write(const std::string& text) const {
    const fs::path path = dir / "FREQ.DAT";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST(FrequencyFile, ReadsAsTheProgramsListDirectedRead) {
  const struct {
    std::string text;
    std::vector<float> FREQ;  // of 5
  } CASES[] = {
      {"1 2 3 4 5\n", {1, 2, 3, 4, 5}},
      {"1,2\t3\r\n4 , 5 6 7\n", {1, 2, 3, 4, 5}},  // separators, line ends; values past the last unread
      {"2*0.5 3*4.0\n", {0.5f, 0.5f, 4, 4, 4}},      // repeat counts
      {"\xEF\xBB\xBF" "1 2\n\n 3 4 5", {1, 2, 3, 4, 5}},  // a byte-order mark, a blank line, no last LF
  };
  Scratch s;
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    const FrequencyFile f = ReadFrequencyFile(s.Write(c.text), 5);
    ASSERT_EQ(f.status, FrequencyFile::Status::Ok) << f.message;
    ASSERT_EQ(f.PER.size(), 5u);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(f.PER[j - 1], 1.0f / c.FREQ[5 - j]) << j;
  }
}

// Each message after the file's name, as korvab's fatal stop shows it after "korvab: ".
TEST(FrequencyFile, RefusesWithTheProgramsMessages) {
  const struct {
    std::string text;
    const char* message;
  } CASES[] = {
      {"1 2\n3\n", ":2: READ: end of file"},
      {"1 2 0.0 4 5\n", ":1: frequency 3 is 0.0; every frequency must be greater than zero"},
      {"1 2\n3 -4 5\n", ":2: frequency 4 is -4.0; every frequency must be greater than zero"},
      {"1 2,, 4 5\n", ":1: frequency 3 is 0.0; every frequency must be greater than zero"},  // a null value
      {"1 2 3 / 4 5\n", ":1: frequency 4 is 0.0; every frequency must be greater than zero"},  // a slash
      {"1 2 x 4 5\n", ":1:5: READ: bad character in list-directed value for a real item"},
      {"1 2 3 4 '5'\n", ":1:9: READ: character value for a real item"},
  };
  Scratch s;
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    const std::string path = s.Write(c.text);
    const FrequencyFile f = ReadFrequencyFile(path, 5);
    EXPECT_EQ(f.status, FrequencyFile::Status::BadData);
    EXPECT_EQ(f.message, path + c.message);
    EXPECT_TRUE(f.PER.empty());
  }
}

TEST(FrequencyFile, FileThatCannotBeOpenedGivesItsErrno) {
  Scratch s;
  const struct {
    std::string path;
    int error;
    const char* cause;
  } CASES[] = {{(s.dir / "none").string(), ENOENT, ": cannot open: no such file"},
               {s.dir.string(), EISDIR, ": cannot open: is a directory"}};
  for (const auto& c : CASES) {
    const FrequencyFile f = ReadFrequencyFile(c.path, 5);
    EXPECT_EQ(f.status, FrequencyFile::Status::FileError);
    EXPECT_EQ(f.error, c.error);
    EXPECT_EQ(f.message, c.path + c.cause);
  }
}

}  // namespace
