// Runs of the built program over files that already exist: the report and the spectral data files
// are written beside their names and put in place at the end, with the modes the old files had;
// links, FIFOs and files that cannot be replaced are written where they are; no run replaces a file
// it reads; and a run that fails leaves the earlier files as they were and no temporary file behind.

#include <algorithm>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

// The report and the data files of an unobstructed run of SMALL_DECK.
struct SmallRun {
  std::string report, quake020, quake050;
};

const SmallRun& Reference() {
  static const SmallRun run = [] {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", SMALL_DECK);
    const Outcome o = s.Run({"deck.inp", "report.lst"});
    EXPECT_EQ(o.status, 0) << o.err;
    return SmallRun{ReadBytes(s.work() / "report.lst"), ReadBytes(s.work() / "QUAKE.020"),
                    ReadBytes(s.work() / "QUAKE.050")};
  }();
  return run;
}

const std::string& ReferenceBytes(const std::string& name) {
  const SmallRun& r = Reference();
  return name == "QUAKE.020" ? r.quake020 : name == "QUAKE.050" ? r.quake050 : r.report;
}

// SMALL_DECK without option W: the run writes the report only.
std::string SmallDeckWithoutDataFiles() {
  std::string deck = SMALL_DECK;
  deck[65] = ' ';
  return deck;
}

int ModeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void SetMode(const fs::path& path, int mode) {
  fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

TEST(SafeReplace, ModesOfNewAndReplacedFiles) {
  using Modes = std::vector<std::pair<std::string, int>>;
  const struct {
    int umask;
    Modes existing;  // files there before the run, with their modes
    Modes after;     // the modes of the run's files afterwards
  } CASES[] = {
      {027, {}, {{"report.lst", 0640}, {"QUAKE.020", 0640}, {"QUAKE.050", 0640}}},
      {022,
       {{"report.lst", 0600}, {"QUAKE.050", 0640}},
       {{"report.lst", 0600}, {"QUAKE.020", 0644}, {"QUAKE.050", 0640}}},
      // Looser than the umask allows: the old bits still hold.
      {077,
       {{"report.lst", 0664}, {"QUAKE.020", 0604}},
       {{"report.lst", 0664}, {"QUAKE.020", 0604}, {"QUAKE.050", 0600}}},
  };
  for (const auto& c : CASES) {
    Scratch s;
    WriteBytes(s.work() / "deck.inp", SMALL_DECK);
    for (const auto& [name, mode] : c.existing) {
      WriteBytes(s.work() / name, "old\n");
      SetMode(s.work() / name, mode);
    }
    Limits limits;
    limits.umask = c.umask;
    const Outcome o = s.Run({"deck.inp", "report.lst"}, limits);
    ASSERT_EQ(o.status, 0) << o.err;
    for (const auto& [name, mode] : c.after) {
      EXPECT_EQ(ModeOf(s.work() / name), mode) << name << " under umask 0" << std::oct << c.umask;
      EXPECT_EQ(ReadBytes(s.work() / name), ReferenceBytes(name)) << name;
    }
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

TEST(SafeReplace, ReplacedFilesKeepTheirOwner) {
  if (!IsRoot()) GTEST_SKIP() << "only root can give a file to another user";
  Scratch s;
  WriteBytes(s.work() / "deck.inp", SMALL_DECK);
  for (const char* name : {"report.lst", "QUAKE.050"}) {
    WriteBytes(s.work() / name, "old\n");
    ASSERT_EQ(chown((s.work() / name).c_str(), NOBODY, NOBODY), 0);
  }
  const Outcome o = s.Run({"deck.inp", "report.lst"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* name : {"report.lst", "QUAKE.050"}) {
    struct stat st {};
    ASSERT_EQ(stat((s.work() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, NOBODY) << name;
    EXPECT_EQ(st.st_gid, NOBODY) << name;
    EXPECT_EQ(ReadBytes(s.work() / name), ReferenceBytes(name)) << name;
  }
  EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
}

TEST(SafeReplace, LinksAreFollowedAndKept) {
  const struct {
    const char* name;  // the report or a data file of SMALL_DECK
    const char* kind;  // "symlink" to sub/target (old bytes), "dangling" symlink, "hardlink" with sub/other
  } CASES[] = {
      {"report.lst", "symlink"}, {"report.lst", "dangling"}, {"report.lst", "hardlink"},
      {"QUAKE.050", "symlink"},  {"QUAKE.050", "dangling"},  {"QUAKE.050", "hardlink"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(std::string(c.name) + " as a " + c.kind);
    Scratch s;
    WriteBytes(s.work() / "deck.inp", SMALL_DECK);
    fs::create_directory(s.work() / "sub");
    const std::string kind = c.kind;
    const fs::path name = s.work() / c.name;
    const fs::path other = s.work() / "sub" / (kind == "hardlink" ? "other" : "target");
    if (kind != "dangling") WriteBytes(other, "old\n");
    if (kind == "hardlink") {
      fs::create_hard_link(other, name);
    } else {
      fs::create_symlink("sub/target", name);
    }
    const ino_t inode = InodeOf(other);
    const Outcome o = s.Run({"deck.inp", "report.lst"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string& expected = ReferenceBytes(c.name);
    EXPECT_EQ(ReadBytes(name), expected);
    EXPECT_EQ(ReadBytes(other), expected);
    if (kind == "hardlink") {
      // Written where it is: both names are still the one file.
      EXPECT_EQ(InodeOf(name), inode);
      EXPECT_EQ(InodeOf(other), inode);
    } else {
      EXPECT_TRUE(fs::is_symlink(name));
      EXPECT_EQ(fs::read_symlink(name), "sub/target");
    }
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

TEST(SafeReplace, NamesOfTheLongestLengthAreReplacedToo) {
  // A name of 255 characters leaves no room for .NAME.korvab-XXXXXX: the temporary file is named
  // .korvab-XXXXXX instead, and the earlier file is still replaced at the end, or left as it was when
  // a signal stops the run.
  const std::string report(255, 'r');
  const std::string csv = std::string(251, 'c') + ".csv";
  const TwoMotions deck = ElCentroTwice();
  std::string expectedReport, expectedCsv;
  {
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "twice.inp", deck.first + deck.second);
    const Outcome o = s.Run({"--csv", "t.csv", "twice.inp", "r.lst"});
    ASSERT_EQ(o.status, 0) << o.err;
    expectedReport = ReadBytes(s.work() / "r.lst");
    expectedCsv = ReadBytes(s.work() / "t.csv");
  }
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped by SIGTERM" : "to its end");
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / report, "an earlier report\n");
    WriteBytes(s.work() / csv, "an earlier table\n");
    const ino_t inodes[] = {InodeOf(s.work() / report), InodeOf(s.work() / csv)};
    Child child = s.Start({"--csv", csv, "CON", report});
    ASSERT_TRUE(child.Write(deck.first));
    ASSERT_TRUE(child.WaitUntilBlocked([&] { return s.Temporaries().size() == 5; }));
    if (stopped) {
      ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    } else {
      ASSERT_TRUE(child.Write(deck.second));
    }
    const Outcome o = child.Wait();
    if (stopped) {
      EXPECT_EQ(o.signal, SIGTERM);
      EXPECT_EQ(ReadBytes(s.work() / report), "an earlier report\n");
      EXPECT_EQ(ReadBytes(s.work() / csv), "an earlier table\n");
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(ReadBytes(s.work() / report), expectedReport);
      EXPECT_EQ(ReadBytes(s.work() / csv), expectedCsv);
      // Replaced, not written over.
      EXPECT_NE(InodeOf(s.work() / report), inodes[0]);
      EXPECT_NE(InodeOf(s.work() / csv), inodes[1]);
    }
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

TEST(SafeReplace, FifoIsWrittenNotReplaced) {
  Scratch s;
  WriteBytes(s.work() / "deck.inp", SmallDeckWithoutDataFiles());
  const std::string expected = FullReport(SmallDeckWithoutDataFiles());
  const fs::path fifo = s.work() / "report.lst";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // Opened without waiting for a writer, so that the program's open does not block; the report fits
  // in the pipe, so that the run ends before anything is read.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_LT(expected.size(), static_cast<std::size_t>(fcntl(reader, F_GETPIPE_SZ)));
  const Outcome o = s.Run({"deck.inp", "report.lst"});
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
}

TEST(SafeReplace, ReadOnlyFolderIsWrittenInPlace) {
  if (!PermissionsHold()) GTEST_SKIP() << "no unprivileged user to run as";
  const struct {
    std::string deck;
    std::vector<std::string> names;  // the run's outputs, there before it, writable by anyone
  } CASES[] = {
      {SmallDeckWithoutDataFiles(), {"report.lst"}},
      {SMALL_DECK, {"report.lst", "QUAKE.020", "QUAKE.050"}},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.names.size());
    Scratch s;
    WriteBytes(s.work() / "deck.inp", c.deck);
    std::vector<ino_t> inodes;
    for (const auto& name : c.names) {
      WriteBytes(s.work() / name, "an older and longer file of this name\n" + std::string(10000, '#'));
      SetMode(s.work() / name, 0666);
      inodes.push_back(InodeOf(s.work() / name));
    }
    fs::permissions(s.work(), READ_ONLY_FOLDER);
    const std::vector<std::string> before = s.Files();
    const Outcome o = s.Run({"deck.inp", "report.lst"}, Limits{RLIM_INFINITY, true});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const std::string expected = c.names[i] == "report.lst" ? FullReport(c.deck) : ReferenceBytes(c.names[i]);
      EXPECT_EQ(ReadBytes(s.work() / c.names[i]), expected) << c.names[i];
      EXPECT_EQ(InodeOf(s.work() / c.names[i]), inodes[i]) << c.names[i];
    }
    EXPECT_EQ(s.Files(), before);
  }
}

// A deck of two motions: the first writes ELC2.050, the second reads its values from ELC2.050.
std::string DeckReadingAnEarlierDataFile(const std::string& secondFile) {
  std::string option = "EL CENTRO TWICE";
  option.resize(61, ' ');
  option += "U   W 6           2\n";
  return option +
         "1 0.05\n"
         "3 0.1 0.5 1.0\n"
         "IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)                   (8F10.5)\n"
         " 1560    0      0.02ELC2\n"
         "elcentro.dat\n"
         "THE SAME RECORD AGAIN                                       (8F10.5)\n"
         " 1560    0      0.02ELC2B\n" +
         secondFile + "\n";
}

TEST(SafeReplace, NoRunReplacesAFileItReads) {
  const struct {
    std::vector<std::string> args;
    const char* input;  // the file on standard input, or ""
    const char* kept;   // the file whose bytes the run must leave
    std::string err;
    bool reportKept;  // the report is put in place, with what was written up to the stop
    bool copy;        // ELC2.050 is there before the run, a copy of the record
  } CASES[] = {
      {{"elcentro.inp", "elcentro.dat"}, "", "elcentro.dat",
       "korvab: elcentro.dat: the data file of motion 1 is the report elcentro.dat, which the run replaces; name "
       "another report file\n",
       false, true},
      {{"elcentro.inp", "FREQ.DAT"}, "", "FREQ.DAT",
       "korvab: FREQ.DAT: the standard frequency file is the report FREQ.DAT, which the run replaces; name another "
       "report file\n",
       false, true},
      {{"CON", "elcentro.inp"}, "elcentro.inp", "elcentro.inp",
       "korvab: elcentro.inp: the report would overwrite the input deck CON (standard input); name another report "
       "file\n",
       false, true},
      {{"twice.inp", "r.lst"}, "", "ELC2.050",
       "korvab: ELC2.050: the data file of motion 2 is the spectral data file of motion 1 ELC2.050, which the run "
       "replaces; choose another stem on the data card\n",
       true, true},
      // Not there yet: the name is what motion 1 will put in place.
      {{"twice.inp", "r.lst"}, "", "ELC2.050",
       "korvab: ELC2.050: the data file of motion 2 is the spectral data file of motion 1 ELC2.050, which the run "
       "replaces; choose another stem on the data card\n",
       true, false},
  };
  // The report of the two motions when the second reads another copy of the record: the stopped run's
  // report is its beginning.
  std::string twiceReport;
  {
    Scratch s;
    s.CopyElCentro();
    fs::copy(ELCENTRO / "elcentro.dat", s.work() / "copy.dat");
    WriteBytes(s.work() / "twice.inp", DeckReadingAnEarlierDataFile("copy.dat"));
    const Outcome o = s.Run({"twice.inp", "r.lst"});
    ASSERT_EQ(o.status, 0) << o.err;
    twiceReport = ReadBytes(s.work() / "r.lst");
  }
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.copy ? "" : ", ELC2.050 absent"));
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "twice.inp", DeckReadingAnEarlierDataFile("ELC2.050"));
    if (c.copy) fs::copy(ELCENTRO / "elcentro.dat", s.work() / "ELC2.050");
    const bool existed = fs::exists(s.work() / c.kept);
    const std::string kept = ReadBytes(s.work() / c.kept);
    const std::vector<std::string> before = s.Files();
    Limits limits;
    limits.inputFile = c.input;
    const Outcome o = s.Run(c.args, limits);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(fs::exists(s.work() / c.kept), existed);
    EXPECT_EQ(ReadBytes(s.work() / c.kept), kept);
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
    if (!c.reportKept) {
      EXPECT_EQ(s.Files(), before);
      continue;
    }
    std::vector<std::string> after = before;
    after.push_back("r.lst");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(s.Files(), after);
    const std::string report = ReadBytes(s.work() / "r.lst");
    EXPECT_TRUE(Contains(report, "EARTHQUAKE NAME- THE SAME RECORD AGAIN"));
    EXPECT_EQ(report, twiceReport.substr(0, report.size()));
    EXPECT_LT(report.size(), twiceReport.size());
  }
}

TEST(DataFileFaults, SizeLimitLeavesTheEarlierDataFile) {
  // The data file of the first damping ratio outgrows the limit while the report is still buffered;
  // the report's own bytes then fail too as the run ends, and neither replaces its earlier file.
  std::string deck = LargeDeck();
  deck.replace(deck.find("U     0"), 7, "U   W 0");
  deck.replace(deck.find("   24    0      0.01\n"), 21, "   24    0      0.01QUAKE\n");
  const std::string confirmation = "THE ABOVE VALUES HAVE BEEN WRITTEN";
  const std::string full = FullReport(deck);
  ASSERT_TRUE(Contains(full, confirmation));
  constexpr rlim_t LIMIT = 10000;
  Scratch s;
  WriteBytes(s.work() / "deck.inp", deck);
  WriteBytes(s.work() / "QUAKE.000", "old\n");
  WriteBytes(s.work() / "report.lst", "old report\n");
  const Outcome o = s.Run({"deck.inp", "report.lst"}, Limits{LIMIT, false, true});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "korvab: QUAKE.000: WRITE: File too large; the earlier spectral data file is kept\n"
            "korvab: report.lst: the report could not be written: File too large; the earlier report is kept\n");
  EXPECT_EQ(ReadBytes(s.work() / "QUAKE.000"), "old\n");
  EXPECT_EQ(ReadBytes(s.work() / "report.lst"), "old report\n");
  EXPECT_EQ(s.Files(), (std::vector<std::string>{"QUAKE.000", "deck.inp", "report.lst"}));
  EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  // With no earlier files, the report is what was written of it, and the data file is not there.
  Scratch fresh;
  WriteBytes(fresh.work() / "deck.inp", deck);
  const Outcome first = fresh.Run({"deck.inp", "report.lst"}, Limits{LIMIT, false, true});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err,
            "korvab: QUAKE.000: WRITE: File too large\n"
            "korvab: report.lst: the report could not be written in full: File too large\n");
  EXPECT_EQ(fresh.Files(), (std::vector<std::string>{"deck.inp", "report.lst"}));
  const std::string report = ReadBytes(fresh.work() / "report.lst");
  EXPECT_FALSE(Contains(report, confirmation));
  EXPECT_LE(report.size(), LIMIT);
  EXPECT_EQ(report, full.substr(0, report.size()));
}

}  // namespace
