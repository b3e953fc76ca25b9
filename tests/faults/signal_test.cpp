// Runs of the built program stopped by a signal in the middle: the deck comes through a pipe, and
// the program is caught waiting for its second motion with the five data files of the first one
// written as temporary files and the report as an unnamed one.

#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

// The stop signals and the faults, each ending a run alike, with the names the program gives them.
struct Ending {
  int signal;
  std::string name;
};

std::vector<Ending> EndingSignals() {
  std::vector<Ending> signals = {
      {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"},     {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
      {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"}, {SIGVTALRM, "SIGVTALRM"},
      {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"},     {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
      {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"},     {SIGSTKFLT, "SIGSTKFLT"},
      {SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"},     {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGILL, "SIGILL"},   {SIGRTMIN, "SIGRTMIN"},   {SIGRTMIN + 1, "SIGRTMIN+1"},
      {SIGRTMIN + 12, "SIGRTMIN+12"},                 {SIGRTMAX, "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)},
  };
  return signals;
}

const std::string REMOVED =
    "the new report and data files were removed; the files they were to replace are as they were\n";

// What a caught run is working on: the data files of motion 1, in temporary files; the report has none.
const char* const DATA_FILES[] = {"ELCNS.000", "ELCNS.020", "ELCNS.050", "ELCNS.100", "ELCNS.200"};
constexpr std::size_t TEMPORARIES = 5;

// The files without a name the process holds open in `dir`: "/path/dir/#12345 (deleted)".
std::size_t UnnamedFilesOpenIn(pid_t pid, const fs::path& dir) {
  std::set<std::string> files;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    const std::string target = fs::read_symlink(e.path(), ignored).string();
    if (StartsWith(target, dir.string() + "/#") && Contains(target, "(deleted)")) files.insert(target);
  }
  return files.size();
}

// A thread of the process other than its first that does not block `signal`; 0 when there is none.
pid_t WorkerTakingSignal(pid_t pid, int signal) {
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    const pid_t tid = static_cast<pid_t>(std::stol(e.path().filename().string()));
    if (tid == pid) continue;
    std::ifstream status(e.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (StartsWith(line, "SigBlk:") && !((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)) return tid;
    }
  }
  return 0;
}

// A fault ends the process by its signal; no core file is left in the working directory.
void NoCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(StopSignal, NewFilesRemovedEarlierOnesKept) {
  NoCoreFiles();
  const TwoMotions deck = ElCentroTwice();
  for (const auto& [sig, name] : EndingSignals()) {
    for (const bool toAWorker : {false, true}) {
      // A worker that does not block the signal hands it to the run's thread.
      if (toAWorker && sig != SIGUSR1 && sig != SIGRTMIN + 1) continue;
      SCOPED_TRACE(name + (toAWorker ? " sent to a worker thread" : ""));
      Scratch s;
      s.CopyElCentro();
      WriteBytes(s.work() / "r.lst", "an earlier report\n");
      WriteBytes(s.work() / "ELCNS.050", "an earlier data file\n");
      const std::vector<std::string> before = s.Files();
      Limits limits;
      limits.threads = "3";
      Child child = s.Start({"CON", "r.lst"}, limits);
      ASSERT_TRUE(child.Write(deck.first));
      ASSERT_TRUE(child.WaitUntilBlocked([&] { return s.Temporaries().size() == TEMPORARIES; }))
          << "the run was not caught between its motions";
      // Each beside the file it is to replace: work/.NAME.korvab-XXXXXX.
      const std::vector<std::string> temporaries = s.Temporaries();
      for (std::size_t i = 0; i < TEMPORARIES; ++i) {
        const std::string start = std::string("work/.") + DATA_FILES[i] + ".korvab-";
        EXPECT_TRUE(StartsWith(temporaries[i], start) && temporaries[i].size() == start.size() + 6)
            << temporaries[i];
      }
      EXPECT_EQ(UnnamedFilesOpenIn(child.pid(), s.work()), 1u) << "the report is not an unnamed file";
      if (toAWorker) {
        const pid_t worker = WorkerTakingSignal(child.pid(), sig);
        if (worker == 0) continue;  // every worker blocks it: sent to one, it would never arrive
        ASSERT_EQ(syscall(SYS_tgkill, child.pid(), worker, sig), 0);
      } else {
        ASSERT_EQ(kill(child.pid(), sig), 0);
      }
      // The signal alone ends the run: its standard input stays open until it has.
      EXPECT_TRUE(PollUntil([&] { return child.Finished(); }));
      const Outcome o = child.Wait();
      EXPECT_EQ(o.status, -1);
      EXPECT_EQ(o.signal, sig);
      EXPECT_EQ(o.err, "korvab: stopped by " + name + ": " + REMOVED);
      EXPECT_EQ(ReadBytes(s.work() / "r.lst"), "an earlier report\n");
      EXPECT_EQ(ReadBytes(s.work() / "ELCNS.050"), "an earlier data file\n");
      EXPECT_EQ(s.Files(), before);
      EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
    }
  }
}

TEST(StopSignal, KillLeavesNoTemporaryFileOfTheReport) {
  // Nothing can remove a file after SIGKILL: the report, written without a name, leaves none behind.
  const TwoMotions deck = ElCentroTwice();
  for (const char* csv : {"", "t.csv"}) {
    SCOPED_TRACE(csv);
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "r.lst", "an earlier report\n");
    std::vector<std::string> args = {"CON", "r.lst"};
    if (*csv) args.insert(args.begin(), {"--csv", csv});
    Child child = s.Start(args);
    ASSERT_TRUE(child.Write(deck.first));
    ASSERT_TRUE(child.WaitUntilBlocked([&] { return s.Temporaries().size() == TEMPORARIES; }));
    ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
    const Outcome o = child.Wait();
    EXPECT_EQ(o.signal, SIGKILL);
    EXPECT_EQ(ReadBytes(s.work() / "r.lst"), "an earlier report\n");
    for (const auto& temporary : s.Temporaries()) {
      EXPECT_FALSE(Contains(temporary, "r.lst") || Contains(temporary, "t.csv")) << temporary;
    }
  }
}

TEST(StopSignal, OutputsWrittenInPlaceAreNamedIncomplete) {
  // A report with a second name, and a CSV table that is a FIFO, are written where they are: a stop
  // cannot leave them as they were, and says so.
  const TwoMotions deck = ElCentroTwice();
  const struct {
    const char* what;
    bool csv;
    std::string err;
  } CASES[] = {
      {"report", false,
       "korvab: stopped by SIGTERM: the report r.lst was written in place and is incomplete; the other new files "
       "were removed, and the files they were to replace are as they were\n"},
      {"report and CSV table", true,
       "korvab: stopped by SIGTERM: the report r.lst and the CSV table t.csv were written in place and are "
       "incomplete; the other new files were removed, and the files they were to replace are as they were\n"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "r.lst", "an earlier report\n");
    fs::create_hard_link(s.work() / "r.lst", s.work() / "r.link");
    std::vector<std::string> args = {"CON", "r.lst"};
    const fs::path fifo = s.work() / "t.csv";
    if (c.csv) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      args.insert(args.begin(), {"--csv", "t.csv"});
    }
    Child child = s.Start(args);
    // The FIFO's reader takes all the table until the program ends.
    std::thread reader([&] {
      if (!c.csv) return;
      const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char buffer[1 << 16];
      while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
      }
      if (fd >= 0) close(fd);
    });
    const bool caught = child.Write(deck.first) &&
                        child.WaitUntilBlocked([&] { return s.Temporaries().size() == TEMPORARIES; });
    if (caught) kill(child.pid(), SIGTERM);
    const Outcome o = child.Wait();
    reader.join();
    ASSERT_TRUE(caught) << "the run was not caught between its motions";
    EXPECT_EQ(o.signal, SIGTERM);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(ReadBytes(s.work() / "r.link"), ReadBytes(s.work() / "r.lst"));
    EXPECT_TRUE(Contains(ReadBytes(s.work() / "r.lst"), "MAXIMUM VALUES"));
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

TEST(StopSignal, IgnoredAtStartStaysIgnored) {
  // As under nohup, or a background job of a script (SIGINT): the signal does not stop the run.
  const TwoMotions deck = ElCentroTwice();
  std::string expected;
  {
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "twice.inp", deck.first + deck.second);
    const Outcome o = s.Run({"twice.inp", "r.lst"});
    ASSERT_EQ(o.status, 0) << o.err;
    expected = ReadBytes(s.work() / "r.lst");
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN + 2}) {
    SCOPED_TRACE(sig);
    Scratch s;
    s.CopyElCentro();
    Limits limits;
    limits.ignoredSignal = sig;
    Child child = s.Start({"CON", "r.lst"}, limits);
    ASSERT_TRUE(child.Write(deck.first));
    ASSERT_TRUE(child.WaitUntilBlocked([&] { return s.Temporaries().size() == TEMPORARIES; }));
    ASSERT_EQ(kill(child.pid(), sig), 0);
    // A signal the program caught would end it before it reads on; it reads the second motion instead.
    ASSERT_TRUE(child.Write(deck.second));
    const Outcome o = child.Wait();
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(ReadBytes(s.work() / "r.lst"), expected);
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

}  // namespace
