#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records_test_util.h"

namespace {

using namespace records_test;

class Units : public RecordsTest {};

TEST_F(Units, DeviceNames) {
  const struct {
    const char* name;
    bool device;
    Device kind;
  } CASES[] = {
      {"CON", true, Device::Console},     {"con", true, Device::Console},    {"Con.txt", true, Device::Console},
      {"USER", true, Device::Console},    {"PRN", true, Device::Printer},    {"LPT1.lst", true, Device::Printer},
      {"COM1", true, Device::Printer},    {"AUX", true, Device::Printer},    {"LINE", true, Device::Printer},
      {"ERR", true, Device::StdErr},      {"nul", true, Device::Null},       {"CONS", false, Device::None},
      {"CO", false, Device::None},        {"COM2", false, Device::None},     {"CON.TXT.BAK", false, Device::None},
      {"dir/CON", false, Device::None},   {"report.txt", false, Device::None}, {".CON", false, Device::None},
  };
  for (const auto& c : CASES) {
    Device kind = Device::None;
    EXPECT_EQ(IsDeviceName(c.name, &kind), c.device) << c.name;
    if (c.device) {
      EXPECT_EQ(kind, c.kind) << c.name;
    }
  }
}

TEST_F(Units, OpenFailures) {
  char error[200] = {};
  Unit& unit = LookUpUnit(OUT_UNIT);
  EXPECT_FALSE(OpenUnit(unit, FreshPath("missing").c_str(), true, OpenStatus::Old, error, sizeof error));
  EXPECT_STRNE(error, "");
  EXPECT_FALSE(OpenUnit(unit, FreshPath("missing").c_str(), false, OpenStatus::Old, error, sizeof error));
  EXPECT_FALSE(OpenUnit(unit, TempDir().c_str(), true, OpenStatus::Old, error, sizeof error));
  EXPECT_FALSE(OpenUnit(unit, (TempDir() + "/no/such/dir/x").c_str(), false, OpenStatus::Unknown, error,
                        sizeof error));
  // A failed connection leaves the unit closed.
  EXPECT_EQ(unit.kind, UnitKind::Closed);
}

// Reading needs a unit connected for reading; one connected for writing has nothing to give, even
// when its slot read another file before.
TEST_F(Units, ReadNeedsAUnitConnectedForReading) {
  Unit& unit = OpenInput("one\ntwo\n");
  char text[3];
  Fmt f("(A3)");
  Statement first = BeginRead(unit, f, Guard::Status);
  Read(first, text);
  EXPECT_EQ(EndStatement(first), IoStatus::Ok);
  CloseUnit(unit, nullptr, 0);

  char error[200] = {};
  ASSERT_TRUE(OpenUnit(unit, FreshPath("written").c_str(), false, OpenStatus::Unknown, error, sizeof error));
  Statement second = BeginRead(unit, f, Guard::Status);
  Read(second, text);
  EXPECT_EQ(EndStatement(second), IoStatus::Error);
  CloseUnit(unit, nullptr, 0);

  Statement closed = BeginRead(unit, f, Guard::Status);
  EXPECT_EQ(EndStatement(closed), IoStatus::Error);
}

// The answer to a prompt: one whole line, its LF and a CR right before it dropped, its leading and
// trailing blanks removed; a line longer than the caller's buffer is cut there but its whole length
// is told, and the rest of it is never taken as the next answer.
TEST_F(Units, ConsoleAnswerLines) {
  std::string path = FreshPath("stdin");
  WriteBytes(path, "  short.dat \r\n" + std::string(100, 'x') + "\n\na\rb\n" + std::string(90, ' ') +
                       "in blanks  \r\n  \r \nlast \r");
  std::fflush(stdin);
  int saved = dup(0);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, 0);
  close(fd);
  const struct {
    std::string text;  // what the buffer holds
    long length;       // the length of the whole answer
  } EXPECTED[] = {{"short.dat", 9},  {std::string(80, 'x'), 100}, {"", 0},     {"a\rb", 3},
                  {"in blanks", 9},  {"\r", 1},                   {"last \r", 6}};
  for (const auto& expected : EXPECTED) {
    char answer[81];
    long length = -1;
    ASSERT_TRUE(ReadConsoleLine(answer, sizeof answer, &length)) << Visible(expected.text);
    EXPECT_EQ(length, expected.length) << Visible(expected.text);
    EXPECT_EQ(std::string(answer), expected.text);
  }
  char answer[81];
  long length = -1;
  EXPECT_FALSE(ReadConsoleLine(answer, sizeof answer, &length));
  dup2(saved, 0);
  close(saved);
}

// Closing every unit writes out what file units hold and ends the open lines of devices.
TEST_F(Units, CloseAllUnitsLosesNothing) {
  std::string path = FreshPath("all");
  std::string console = CaptureStdout([&] {
    Unit& file = LookUpUnit(OUT_UNIT);
    Unit& device = LookUpUnit(DEV_UNIT);
    char error[200] = {};
    ASSERT_TRUE(OpenUnit(file, path.c_str(), false, OpenStatus::Unknown, error, sizeof error));
    ASSERT_TRUE(OpenUnit(device, "CON", false, OpenStatus::Unknown, error, sizeof error));
    WriteLine(file, Fmt("('kept')"));
    WriteLine(device, Fmt("(' open line')"));
    CloseAllUnits();
    EXPECT_EQ(file.kind, UnitKind::Closed);
    EXPECT_EQ(device.kind, UnitKind::Closed);
  });
  EXPECT_EQ(ReadBytes(path), "kept\r\n");
  EXPECT_EQ(Visible(console), Visible("open line\r\n"));
}

// A fatal failure closes the units before the run ends, so buffered records reach their file.
TEST_F(Units, FatalStopKeepsWhatWasWritten) {
  std::string report = FreshPath("report");
  std::string empty = FreshPath("empty");
  WriteBytes(empty, "");
  EXPECT_EXIT(
      {
        char error[200] = {};
        Unit& out = LookUpUnit(OUT_UNIT);
        Unit& in = LookUpUnit(IN_UNIT);
        if (!OpenUnit(out, report.c_str(), false, OpenStatus::Unknown, error, sizeof error)) std::exit(7);
        if (!OpenUnit(in, empty.c_str(), true, OpenStatus::Old, error, sizeof error)) std::exit(7);
        WriteLine(out, Fmt("('kept')"));
        Fmt f("(I5)");
        std::int32_t n = 0;
        Statement st = BeginRead(in, f, Guard::Fatal);
        Read(st, n);
        EndStatement(st);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "READ.*end of file");
  EXPECT_EQ(ReadBytes(report), "kept\r\n");
}

// A write that cannot be completed ends the run; closing reports what went wrong.
TEST_F(Units, WriteFailures) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  char error[200] = {};
  Unit& unit = LookUpUnit(OUT_UNIT);
  ASSERT_TRUE(OpenUnit(unit, "/dev/full", false, OpenStatus::Unknown, error, sizeof error));
  WriteLine(unit, Fmt("('buffered')"));
  EXPECT_FALSE(CloseUnit(unit, error, sizeof error));
  EXPECT_STRNE(error, "");

  EXPECT_EXIT(
      {
        Unit& full = LookUpUnit(OUT_UNIT);
        if (!OpenUnit(full, "/dev/full", false, OpenStatus::Unknown, error, sizeof error)) std::exit(7);
        Fmt f("(100X,'|')");
        for (int i = 0; i < 2000; ++i) WriteLine(full, f);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "WRITE.*space");
  EXPECT_EXIT(
      {
        char variable[8];
        Unit internal;
        MakeInternalUnit(internal, variable, sizeof variable);
        Fmt f("(I5)");
        Statement st = BeginWrite(internal, f);
        Write(st, 1.5f);
        EndStatement(st);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "WRITE.*I5 edit descriptor");
  EXPECT_EXIT(
      {
        Fmt f("('x')");
        Statement st = BeginWrite(LookUpUnit(OUT_UNIT), f);
        EndStatement(st);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "WRITE.*not connected");
}

}  // namespace
