// Runs under a limit on the user's processes, which threads count against: fewer workers than asked
// are made, and the run is the same.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using namespace program_runs;

// With room for 0, 2 or 7 workers of the 63 asked for, the El Centro run gives the bytes and status of
// a run on one thread, and writes nothing to standard error. A run that ends at once (no deck) ends as
// a normal one does, also while the workers are still being made and failing to be made; it is run
// several times, since the end meets the making at a different point each time.
TEST(ThreadLimit, FewerWorkersThanAskedChangeNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under RLIMIT_NPROC LeakSanitizer cannot make the thread it stops the others with; the normal build runs it";
#endif
  if (!IsRoot()) GTEST_SKIP() << "needs root, to run under a user of its own with RLIMIT_NPROC";
  Scratch normal;
  normal.CopyElCentro();
  const Outcome expected = normal.Run({"--threads", "1", "elcentro.inp", "r.lst"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  const std::string report = ReadBytes(normal.work() / "r.lst");
  for (const rlim_t processes : {1, 3, 8}) {
    SCOPED_TRACE(processes);
    Limits limits;
    limits.processes = processes;
    {
      Scratch s;
      s.CopyElCentro();
      const Outcome o = s.Run({"--threads", "64", "elcentro.inp", "r.lst"}, limits);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.signal, 0);
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(o.out, expected.out);
      EXPECT_EQ(ReadBytes(s.work() / "r.lst"), report);
      EXPECT_EQ(s.Files(), normal.Files());
      for (const std::string& f : normal.Files()) {
        EXPECT_EQ(ReadBytes(s.work() / f), ReadBytes(normal.work() / f)) << f;
      }
    }
    for (int run = 0; run < 20; ++run) {
      Scratch s;
      const Outcome o = s.Run({"--threads", "64", "absent.inp", "r.lst"}, limits);
      ASSERT_EQ(o.status, 1) << o.err;
      ASSERT_EQ(o.err, "korvab: absent.inp: cannot open the input deck: no such file\n");
    }
  }
}

}  // namespace
