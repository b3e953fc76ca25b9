// KORVAB_KERNEL: the program takes exact, fast and the name of every row of lane kernels this
// processor runs, each with the same bytes, and refuses any other name as bad usage.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel.h"
#include "kernel_testing.h"
#include "run_program.h"

namespace {

using namespace program_runs;

// KORVAB_KERNEL set (or, with none, unset) for the runs of a scope, as it was after.
class KernelVariable {
 public:
  explicit KernelVariable(const char* value) {
    if (const char* was = std::getenv("KORVAB_KERNEL")) was_ = was;
    if (value) {
      setenv("KORVAB_KERNEL", value, 1);
    } else {
      unsetenv("KORVAB_KERNEL");
    }
  }
  ~KernelVariable() {
    if (was_) {
      setenv("KORVAB_KERNEL", was_->c_str(), 1);
    } else {
      unsetenv("KORVAB_KERNEL");
    }
  }

 private:
  std::optional<std::string> was_;
};

TEST(KernelVariable, OtherNamesAreBadUsage) {
  std::vector<std::string> refused = {"avx1024", "FAST", "avx2 ", " exact", "2"};
  for (const char* row : LaneKernelNames()) {
    if (!KernelNamed(row)) refused.push_back(row);
  }
  for (const std::string& name : refused) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"deck.inp", "r.lst"}, {"--version"}}) {
      Scratch s;
      WriteBytes(s.work() / "deck.inp", "TITLE\n");
      const KernelVariable variable(name.c_str());
      const Outcome o = s.Run(args);
      EXPECT_EQ(o.status, 2) << name;
      EXPECT_EQ(o.out, "") << name;
      const std::string message = "korvab: KORVAB_KERNEL=" + name + ": this processor runs " + KernelNames() + "\n";
      EXPECT_EQ(o.err.substr(0, message.size()), message) << name;
      EXPECT_EQ(s.Files(), std::vector<std::string>{"deck.inp"}) << name;
    }
  }
}

// Unset, empty, exact, fast and every row this processor runs: the same report, data file and
// console bytes of the El Centro example, and --version names the kernel in use.
TEST(KernelVariable, EveryKernelGivesTheSameBytes) {
  struct Case {
    const char* value;  // none: unset
    std::string named;
  };
  std::vector<Case> cases = {{nullptr, KernelName(FastKernel())}, {"", KernelName(FastKernel())},
                             {"fast", KernelName(FastKernel())}, {"exact", "exact"}};
  for (const KernelChoice kernel : KernelsRun()) {
    if (kernel.lanes) cases.push_back({KernelName(kernel), KernelName(kernel)});
  }
  std::string report, data, console;
  for (const Case& c : cases) {
    const std::string label = c.value ? c.value : "(unset)";
    const KernelVariable variable(c.value);
    Scratch s;
    const Outcome version = s.Run({"--version"});
    ASSERT_EQ(version.status, 0) << label;
    EXPECT_EQ(version.out.substr(version.out.find('\n') + 1), "kernel " + c.named + "\n") << label;
    for (const char* f : {"elcentro.inp", "elcentro.dat", "FREQ.DAT"}) {
      fs::copy(fs::path(KORVAB_SOURCE_DIR "/examples/elcentro") / f, s.work() / f);
    }
    const Outcome o = s.Run({"elcentro.inp", "r.lst"});
    ASSERT_EQ(o.status, 0) << label << ": " << o.err;
    if (report.empty()) {
      report = ReadBytes(s.work() / "r.lst");
      data = ReadBytes(s.work() / "ELCNS.050");
      console = o.out;
      ASSERT_FALSE(report.empty());
      continue;
    }
    EXPECT_EQ(ReadBytes(s.work() / "r.lst"), report) << label;
    EXPECT_EQ(ReadBytes(s.work() / "ELCNS.050"), data) << label;
    EXPECT_EQ(o.out, console) << label;
  }
}

}  // namespace
