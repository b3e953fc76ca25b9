// A fault of the program itself (here a store to a page it may not write, on the run's thread or on
// another one) while outputs are being written: the handler removes the temporary files the run's
// table holds, says so, and the fault then ends the process as it would have (by its signal, or
// through a sanitizer's report of it).

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>

#include "records_test_util.h"
#include "run_files.h"

namespace {

using namespace records_test;
namespace fs = std::filesystem;

// A store to a page mapped without access: a fault the hardware raises, not a signal sent.
void Fault() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  *static_cast<volatile int*>(page) = 1;
}

bool EndedByTheFault(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

std::size_t TemporariesIn(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    n += e.path().filename().string().find(".korvab-") != std::string::npos;
  }
  return n;
}

TEST(FaultSignal, TemporaryFilesAreRemoved) {
  for (const bool onAnotherThread : {false, true}) {
    SCOPED_TRACE(onAnotherThread ? "on another thread" : "on the run's thread");
    const fs::path dir = TempPath(onAnotherThread ? "fault-thread" : "fault-run");
    fs::create_directory(dir);
    const std::string name = (dir / "OUT.050").string();
    const auto run = [&] {
      HandleStopSignals();
      const FileUse use{"the spectral data file of motion 1", true, true, "", "", "spectral data file", 1};
      Unit& unit = LookUpUnit(OUT_UNIT);
      char cause[200];
      if (!OpenUnit(unit, name.c_str(), false, OpenStatus::Unknown, cause, sizeof cause, &use)) {
        std::exit(3);
      }
      if (TemporariesIn(dir) != 1) std::exit(4);
      if (onAnotherThread) {
        std::thread(Fault).join();
      } else {
        Fault();
      }
      std::exit(5);
    };
    EXPECT_EXIT(run(), EndedByTheFault,
                "korvab: stopped by SIGSEGV: the new report and data files were removed; the files they were to "
                "replace are as they were");
    EXPECT_EQ(TemporariesIn(dir), 0u);
    EXPECT_FALSE(fs::exists(name));
  }
}

}  // namespace
