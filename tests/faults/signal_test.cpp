// Runs of the built program stopped by a signal in the middle: the deck comes through a pipe, and
// the program is caught waiting for its second motion with the report and the five data files of the
// first one written as temporary files.

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::string SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP"; }

// What a caught run is working on: the report and the data files of motion 1.
constexpr std::size_t TEMPORARIES = 6;

TEST(StopSignal, NewFilesRemovedEarlierOnesKept) {
  const TwoMotions deck = ElCentroTwice();
  for (int sig : STOP_SIGNALS) {
    SCOPED_TRACE(SignalName(sig));
    Scratch s;
    s.CopyElCentro();
    WriteBytes(s.work() / "r.lst", "an earlier report\n");
    WriteBytes(s.work() / "ELCNS.050", "an earlier data file\n");
    const std::vector<std::string> before = s.Files();
    Child child = s.Start({"CON", "r.lst"});
    ASSERT_TRUE(child.Write(deck.first));
    ASSERT_TRUE(child.WaitUntilBlocked([&] { return s.Temporaries().size() == TEMPORARIES; }))
        << "the run was not caught between its motions";
    // Each beside the file it is to replace: work/.NAME.korvab-XXXXXX.
    const std::vector<std::string> temporaries = s.Temporaries();
    const char* NAMES[] = {"ELCNS.000", "ELCNS.020", "ELCNS.050", "ELCNS.100", "ELCNS.200", "r.lst"};
    for (std::size_t i = 0; i < TEMPORARIES; ++i) {
      const std::string start = std::string("work/.") + NAMES[i] + ".korvab-";
      EXPECT_TRUE(StartsWith(temporaries[i], start) && temporaries[i].size() == start.size() + 6) << temporaries[i];
    }
    ASSERT_EQ(kill(child.pid(), sig), 0);
    const Outcome o = child.Wait();
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.signal, sig);
    EXPECT_EQ(o.err, "korvab: stopped by " + SignalName(sig) +
                         ": the new report and data files were removed; the files they were to replace are as they "
                         "were\n");
    EXPECT_EQ(ReadBytes(s.work() / "r.lst"), "an earlier report\n");
    EXPECT_EQ(ReadBytes(s.work() / "ELCNS.050"), "an earlier data file\n");
    EXPECT_EQ(s.Files(), before);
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
  for (int sig : STOP_SIGNALS) {
    SCOPED_TRACE(SignalName(sig));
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
