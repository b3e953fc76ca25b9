#pragma once

// Helpers shared by the record-layer tests: compiled formats, temporary files, units opened on them,
// and captures of what a statement writes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "edit.h"
#include "fatal.h"
#include "format.h"
#include "statement.h"
#include "unit.h"

namespace records_test {

// The unit numbers the tests use; the unit table has few slots, so every test shares these.
constexpr int IN_UNIT = 21;
constexpr int OUT_UNIT = 22;
constexpr int DEV_UNIT = 23;

// A format compiled from text, usable wherever a Format is expected.
struct Fmt {
  Format f;
  explicit Fmt(std::string_view text) { CompileFormat(text, f); }
  operator const Format&() const { return f; }
};

inline bool TEMP_DIR_MADE = false;

// A directory of its own for the files of this test run, removed when the run ends.
inline const std::string& TempDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvab-records-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    TEMP_DIR_MADE = true;
    return pattern;
  }();
  return dir;
}

class TempDirCleanup : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    if (TEMP_DIR_MADE) std::filesystem::remove_all(TempDir(), ignored);
  }
};
inline const bool TEMP_DIR_CLEANUP = (testing::AddGlobalTestEnvironment(new TempDirCleanup), true);

inline std::string TempPath(const std::string& name) { return TempDir() + "/" + name; }

// A fresh file name for every call, so no test sees another one's file.
inline std::string FreshPath(const char* stem) {
  static int counter = 0;
  return TempPath(std::string(stem) + std::to_string(++counter) + ".txt");
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Connects IN_UNIT for reading to a new file that holds `bytes`.
inline Unit& OpenInput(std::string_view bytes) {
  std::string path = FreshPath("in");
  WriteBytes(path, bytes);
  Unit& unit = LookUpUnit(IN_UNIT);
  char error[200] = {};
  bool opened = OpenUnit(unit, path.c_str(), true, OpenStatus::Old, error, sizeof error);
  EXPECT_TRUE(opened) << path << ": " << error;
  return unit;
}

// Connects OUT_UNIT for writing to `path`, runs `body` on it, closes it and returns the file's bytes.
inline std::string FileOutput(const std::string& path, const std::function<void(Unit&)>& body) {
  Unit& unit = LookUpUnit(OUT_UNIT);
  char error[200] = {};
  bool opened = OpenUnit(unit, path.c_str(), false, OpenStatus::Unknown, error, sizeof error);
  EXPECT_TRUE(opened) << path << ": " << error;
  body(unit);
  EXPECT_TRUE(CloseUnit(unit, error, sizeof error)) << error;
  return ReadBytes(path);
}

inline std::string FileOutput(const std::function<void(Unit&)>& body) {
  return FileOutput(FreshPath("out"), body);
}

inline void WriteItems(Statement&) {}
template <typename First, typename... Rest>
void WriteItems(Statement& st, First first, Rest... rest) {
  Write(st, first);
  WriteItems(st, rest...);
}

// One write statement of `items` under `format` to a file unit; the file's bytes.
template <typename... Items>
std::string WriteToFile(const char* format, Items... items) {
  Fmt f(format);
  return FileOutput([&](Unit& unit) {
    Statement st = BeginWrite(unit, f);
    WriteItems(st, items...);
    EndStatement(st);
  });
}

// One write statement into a character variable of 200 positions; its text without trailing blanks.
template <typename... Items>
std::string WriteToString(const char* format, Items... items) {
  Fmt f(format);
  char variable[200];
  Unit unit;
  MakeInternalUnit(unit, variable, sizeof variable);
  Statement st = BeginWrite(unit, f);
  WriteItems(st, items...);
  EndStatement(st);
  std::string text(variable, sizeof variable);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Everything written to standard output (file descriptor 1) while `body` runs.
inline std::string CaptureStdout(const std::function<void()>& body) {
  std::fflush(stdout);
  std::string path = FreshPath("stdout");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  int saved = dup(1);
  dup2(fd, 1);
  body();
  std::fflush(stdout);
  SendHeldOutput();  // the device units' bytes held for standard output
  dup2(saved, 1);
  close(saved);
  close(fd);
  return ReadBytes(path);
}

// Shows control bytes in failure messages.
inline std::string Visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r': out += "<CR>"; break;
      case '\n': out += "<LF>"; break;
      case '\f': out += "<FF>"; break;
      case '\b': out += "<BS>"; break;
      case '\t': out += "<TAB>"; break;
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

// Closes the units the tests use, whatever a test left connected.
class RecordsTest : public testing::Test {
 protected:
  void TearDown() override {
    for (int number : {IN_UNIT, OUT_UNIT, DEV_UNIT}) CloseUnit(LookUpUnit(number), nullptr, 0);
  }
};

}  // namespace records_test
