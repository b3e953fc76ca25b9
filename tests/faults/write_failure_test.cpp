// Runs of the built program whose own writes fail: beyond a file size limit (with SIGXFSZ at its
// default, as a shell leaves it, so that only the program's ignoring it turns the signal into EFBIG)
// and on a file system that is full. An output whose write failed never replaces an earlier file of
// its name; with none there it is put in place as far as it was written; the message says which.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

// LargeDeck writing the data files QUAKE.000, QUAKE.020 and QUAKE.050 (about 15 KB each) after the
// table of each damping ratio; the report's first 64 KB go out during the second damping ratio.
std::string LargeDeckWithDataFiles() {
  std::string deck = LargeDeck();
  deck.replace(deck.find("U     0"), 7, "U   W 0");
  deck.replace(deck.find("   24    0      0.01\n"), 21, "   24    0      0.01QUAKE\n");
  return deck;
}

// The outputs of an unobstructed run of the deck, by name.
struct Outputs {
  std::string report, csv, quake000;
};

Outputs FullOutputs(const std::string& deck) {
  Scratch s;
  WriteBytes(s.work() / "deck.inp", deck);
  const Outcome o = s.Run({"--csv", "t.csv", "deck.inp", "r.lst"}, Limits{RLIM_INFINITY, false, true});
  EXPECT_EQ(o.status, 0) << o.err;
  return Outputs{ReadBytes(s.work() / "r.lst"), ReadBytes(s.work() / "t.csv"), ReadBytes(s.work() / "QUAKE.000")};
}

const std::string EARLIER = "an earlier file of this name\n";

TEST(OwnWriteFails, EarlierFileKeptOrWhatWasWrittenPutInPlace) {
  const std::string plain = LargeDeck();
  const std::string withFiles = LargeDeckWithDataFiles();
  const Outputs full = FullOutputs(withFiles);
  const std::string plainReport = FullReport(plain);
  ASSERT_GT(full.report.size(), 65536u);
  ASSERT_GT(full.csv.size(), 65536u);
  ASSERT_LT(full.quake000.size(), 20000u);
  const struct {
    const char* what;
    const std::string& deck;
    std::vector<std::string> args;
    rlim_t limit;
    std::vector<std::string> earlier;  // files there before the run, each holding EARLIER
    bool linked;                       // r.lst has a second name, r.link: it is written in place
    std::string err;
    std::string report;                // r.lst after the run ("cut": the full report cut at the limit)
    std::vector<std::string> replaced; // data files holding the new bytes
  } CASES[] = {
      {"earlier report kept", plain, {"deck.inp", "r.lst"}, 20000, {"r.lst"}, false,
       "korvab: r.lst: WRITE: File too large; the earlier report is kept\n", EARLIER, {}},
      {"new report put in place as written", plain, {"deck.inp", "r.lst"}, 20000, {}, false,
       "korvab: r.lst: WRITE: File too large\n", "cut", {}},
      {"data files completed are replaced", withFiles, {"deck.inp", "r.lst"}, 40000,
       {"r.lst", "QUAKE.000", "QUAKE.020"}, false,
       "korvab: r.lst: WRITE: File too large; the earlier report is kept; the data file of motion 1 was replaced\n",
       EARLIER, {"QUAKE.000"}},
      {"report written in place", plain, {"deck.inp", "r.lst"}, 20000, {"r.lst"}, true,
       "korvab: r.lst: WRITE: File too large; it was written in place and is incomplete\n", "cut", {}},
      {"earlier CSV table kept", withFiles, {"--csv", "t.csv", "deck.inp", "NUL"}, 20000, {"t.csv", "QUAKE.050"},
       false,
       "korvab: t.csv: WRITE: File too large; the earlier CSV table is kept; the data files of motion 1 were "
       "replaced\n",
       "", {"QUAKE.000", "QUAKE.020", "QUAKE.050"}},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    Scratch s;
    WriteBytes(s.work() / "deck.inp", c.deck);
    for (const auto& name : c.earlier) WriteBytes(s.work() / name, EARLIER);
    if (c.linked) fs::create_hard_link(s.work() / "r.lst", s.work() / "r.link");
    const Outcome o = s.Run(c.args, Limits{c.limit, false, true});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    if (!c.report.empty()) {
      const std::string expected = c.report == "cut" ? plainReport.substr(0, c.limit) : c.report;
      EXPECT_EQ(ReadBytes(s.work() / "r.lst"), expected);
      if (c.linked) {
        EXPECT_EQ(ReadBytes(s.work() / "r.link"), expected);
      }
    }
    if (Contains(c.what, "CSV")) {
      EXPECT_EQ(ReadBytes(s.work() / "t.csv"), EARLIER);
    }
    for (const char* name : {"QUAKE.000", "QUAKE.020", "QUAKE.050"}) {
      const bool replaced = std::find(c.replaced.begin(), c.replaced.end(), name) != c.replaced.end();
      const bool earlier = std::find(c.earlier.begin(), c.earlier.end(), name) != c.earlier.end();
      if (replaced) {
        EXPECT_TRUE(StartsWith(ReadBytes(s.work() / name), full.quake000.substr(0, 60))) << name;
      } else if (earlier) {
        EXPECT_EQ(ReadBytes(s.work() / name), EARLIER) << name;
      } else {
        EXPECT_FALSE(fs::exists(s.work() / name)) << name;
      }
    }
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

TEST(OwnWriteFails, StopForAnotherCauseReplacesTheReportAsBefore) {
  // The data file is missing: the report, whose writes went well, replaces the earlier one with what
  // was written before the stop.
  Scratch s;
  WriteBytes(s.work() / "deck.inp", DataFileDeck("absent.dat"));
  WriteBytes(s.work() / "r.lst", EARLIER);
  const Outcome o = s.Run({"deck.inp", "r.lst"}, Limits{20000, false, true});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "korvab: deck.inp:6: cannot open the data file 'absent.dat': no such file\n");
  const std::string report = ReadBytes(s.work() / "r.lst");
  EXPECT_TRUE(StartsWith(report, "1")) << report;
  EXPECT_NE(report, EARLIER);
  EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
}

// A file system of 64 KB mounted in a scratch folder, unmounted when the test ends.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& where) : where_(where) {
    fs::create_directory(where_);
    mounted_ = mount("korvab-full", where_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
    if (!mounted_) cause_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& cause() const { return cause_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string cause_;
};

TEST(OwnWriteFails, FullFileSystem) {
  const std::string withFiles = LargeDeckWithDataFiles();
  const Outputs full = FullOutputs(withFiles);
  const std::string earlier(10000, '#');
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* earlier;  // in full/, holding `earlier`; "" none
    std::string err;
  } CASES[] = {
      {"report", {"deck.inp", "full/r.lst"}, "r.lst",
       "korvab: full/r.lst: WRITE: No space left on device; the earlier report is kept; the data file of motion 1 "
       "was replaced\n"},
      {"new report", {"deck.inp", "full/r.lst"}, "", "korvab: full/r.lst: WRITE: No space left on device\n"},
      {"CSV table", {"--csv", "full/t.csv", "deck.inp", "r.lst"}, "t.csv",
       "korvab: full/t.csv: WRITE: No space left on device; the earlier CSV table is kept; the data files of "
       "motion 1 were replaced\n"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    Scratch s;
    SmallFileSystem small(s.work() / "full");
    if (!small.mounted()) GTEST_SKIP() << "no file system of 64 KB can be mounted here: " << small.cause();
    WriteBytes(s.work() / "deck.inp", withFiles);
    const std::string name = c.earlier;
    if (!name.empty()) WriteBytes(s.work() / "full" / name, earlier);
    const Outcome o = s.Run(c.args, Limits{RLIM_INFINITY, false, true});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    if (!name.empty()) {
      EXPECT_EQ(ReadBytes(s.work() / "full" / name), earlier);
    } else {
      // As much as the file system took, in place.
      const std::string report = ReadBytes(s.work() / "full/r.lst");
      EXPECT_GT(report.size(), 30000u);
      EXPECT_EQ(report, full.report.substr(0, report.size()));
    }
    if (Contains(c.what, "CSV")) {
      // The report, written well, is put in place as far as the stop let it be written.
      const std::string report = ReadBytes(s.work() / "r.lst");
      EXPECT_EQ(report, full.report.substr(0, report.size()));
    }
    EXPECT_EQ(ReadBytes(s.work() / "QUAKE.000"), full.quake000);
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

}  // namespace
