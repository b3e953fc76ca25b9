// How a run's outputs reach their names at the end, when that goes wrong: a name taken by a directory
// while the run went on, a file written in place that turns out to be a file the run reads, an output
// whose open waits (a FIFO without a reader) when a signal comes.

#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

TEST(Placement, RenameThatFailsIsReportedAndTheOthersAreMade) {
  // Caught between its motions (the five data files in temporary files, the report in an unnamed one),
  // the run finds ELCNS.050 and r.lst taken by directories when it ends.
  // The second motion writes data files of another stem.
  TwoMotions deck = ElCentroTwice();
  deck.second.replace(deck.second.find("ELCNS"), 5, "OTHER");
  Scratch s;
  s.CopyElCentro();
  Child child = s.Start({"CON", "r.lst"});
  ASSERT_TRUE(child.Write(deck.first));
  ASSERT_TRUE(child.WaitUntilBlocked([&] { return s.Temporaries().size() == 5; }));
  for (const char* taken : {"ELCNS.050", "r.lst"}) {
    fs::create_directory(s.work() / taken);
    WriteBytes(s.work() / taken / "inside", "x");
  }
  ASSERT_TRUE(child.Write(deck.second));
  const Outcome o = child.Wait();
  EXPECT_EQ(o.status, 1);
  const std::string lost =
      "korvab: ELCNS.050: the spectral data file of motion 1 could not be put in place: Is a directory; the report's "
      "confirmation line names a file that was not written\n";
  ASSERT_TRUE(StartsWith(o.err, lost)) << o.err;
  const std::string report = o.err.substr(lost.size());
  const std::string kept = "korvab: r.lst: the report could not be put in place: Is a directory; it is kept as ";
  ASSERT_TRUE(StartsWith(report, kept)) << o.err;
  // The report waits in the temporary file the message names; every other data file is in place.
  const std::string temp = report.substr(kept.size(), report.size() - kept.size() - 1);
  EXPECT_TRUE(Contains(ReadBytes(temp), "MAXIMUM VALUES"));
  for (const char* placed : {"ELCNS.000", "ELCNS.020", "ELCNS.100", "ELCNS.200"}) {
    EXPECT_TRUE(StartsWith(ReadBytes(s.work() / placed), "EL CENTRO")) << placed;
  }
  EXPECT_EQ(s.Temporaries(), std::vector<std::string>{temp.substr(temp.find("work/"))});
}

TEST(Placement, FileWrittenInPlaceIsLeftWhenItTurnsOutToBeAnInput) {
  // Another name of FREQ.DAT is written in place, and the run reads FREQ.DAT only after the option
  // listing: nothing written before the collision reaches the file.
  Scratch s;
  s.CopyElCentro();
  const std::string freq = ReadBytes(s.work() / "FREQ.DAT");
  fs::create_hard_link(s.work() / "FREQ.DAT", s.work() / "r.lst");
  const Outcome o = s.Run({"elcentro.inp", "r.lst"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "korvab: FREQ.DAT: the standard frequency file is the report r.lst, which the run replaces; name another "
            "report file\n");
  EXPECT_EQ(ReadBytes(s.work() / "FREQ.DAT"), freq);
}

TEST(Placement, SignalEndsARunWaitingToOpenItsReport) {
  // A FIFO without a reader: the open waits, and a stop signal must still end the run.
  Scratch s;
  s.CopyElCentro();
  ASSERT_EQ(mkfifo((s.work() / "r.lst").c_str(), 0644), 0);
  Child child = s.Start({"elcentro.inp", "r.lst"});
  ASSERT_TRUE(PollUntil([&] {
    const std::string wchan = ReadBytes("/proc/" + std::to_string(child.pid()) + "/wchan");
    return Contains(wchan, "partner") || Contains(wchan, "fifo");
  })) << "the run did not wait for a reader of the FIFO";
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  const Outcome o = child.Wait();
  EXPECT_EQ(o.signal, SIGTERM);
  EXPECT_TRUE(fs::is_fifo(s.work() / "r.lst"));
}

}  // namespace
