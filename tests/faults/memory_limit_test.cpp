// The programs under a limit on their address space (RLIMIT_AS, as ulimit -v sets it): at each limit
// a run either does all it does without the limit, byte for byte, or says that it is out of memory
// and ends with status 1, leaving no temporary file; never a signal, never an exception that escapes.

#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

constexpr rlim_t MB = rlim_t{1} << 20;

const std::string OUT_OF_MEMORY =
    ": out of memory: the system refused the memory asked for (a limit such as ulimit -v, or too little free "
    "memory)\n";

// `program` in the working directory of `s`, its address space limited to `limit` bytes (none for
// RLIM_INFINITY), standard input empty, standard output and error to files beside the directory.
Outcome RunLimited(const Scratch& s, const std::string& program, const std::vector<std::string>& args, rlim_t limit) {
  const std::string out = (s.root() / "stdout").string(), err = (s.root() / "stderr").string();
  const std::string work = s.work().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(work.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGSEGV, SIGABRT}) signal(sig, SIG_DFL);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
    alarm(120);
    execv(program.c_str(), argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  o.out = ReadBytes(out);
  o.err = ReadBytes(err);
  return o;
}

// Every file below the working directory with its bytes.
std::map<std::string, std::string> Contents(const Scratch& s) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(s.work())) {
    if (e.is_regular_file()) files[fs::relative(e.path(), s.work()).string()] = ReadBytes(e.path());
  }
  return files;
}

void CopyInto(const Scratch& s, const std::vector<fs::path>& files) {
  for (const fs::path& f : files) fs::copy(f, s.work() / f.filename());
}

const fs::path FORMATS_DATA = KORVAB_SOURCE_DIR "/tests/formats/data";
const fs::path REFERENCE = KORVAB_SOURCE_DIR "/tests/decks/reference/elcentro_as_it_stands/expected";

TEST(MemoryLimit, WorksOrSaysSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes reserve terabytes of address space: no limit tested here lets them start";
#endif
  const struct {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::vector<fs::path> inputs;
    bool dynamic;  // linked to shared libraries, which the system may fail to map before it starts
  } CASES[] = {
      {"korvab --version", "korvab", {"--version"}, {}, false},
      {"El Centro, 1 thread", "korvab", {"--threads", "1", "elcentro.inp", "elcentro.lst"},
       {ELCENTRO / "elcentro.inp", ELCENTRO / "elcentro.dat", ELCENTRO / "FREQ.DAT"}, false},
      {"El Centro, 2 threads", "korvab", {"--threads", "2", "--csv", "elcentro.csv", "elcentro.inp", "elcentro.lst"},
       {ELCENTRO / "elcentro.inp", ELCENTRO / "elcentro.dat", ELCENTRO / "FREQ.DAT"}, false},
      {"korvab-deck", "korvab-deck", {"-o", "deck.inp", "nga_west2.AT2"}, {FORMATS_DATA / "nga_west2.AT2"}, true},
      {"korvab-plot", "korvab-plot", {"-o", "pictures", "ELCNS.050"}, {REFERENCE / "ELCNS.050"}, true},
  };
  // From a few megabytes, where the static program starts and little more, to well past what a run
  // of El Centro takes (some 55 MB, the run's files and units 50 of them).
  const rlim_t LIMITS[] = {4 * MB,  8 * MB,  16 * MB, 24 * MB, 32 * MB, 40 * MB,  48 * MB,
                           52 * MB, 56 * MB, 60 * MB, 64 * MB, 72 * MB, 96 * MB, 256 * MB};
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    const std::string program = KORVAB_BINARY_DIR "/" + std::string(c.program);
    Outcome expected;
    std::map<std::string, std::string> files;
    {
      Scratch s;
      CopyInto(s, c.inputs);
      expected = RunLimited(s, program, c.args, RLIM_INFINITY);
      ASSERT_EQ(expected.status, 0) << expected.err;
      files = Contents(s);
    }
    int worked = 0, refused = 0;
    for (const rlim_t limit : LIMITS) {
      SCOPED_TRACE(std::to_string(limit / MB) + " MB");
      Scratch s;
      CopyInto(s, c.inputs);
      const Outcome o = RunLimited(s, program, c.args, limit);
      EXPECT_EQ(o.signal, 0) << o.err;
      EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
      if (o.status == 0) {
        ++worked;
        EXPECT_EQ(o.out, expected.out);
        EXPECT_EQ(o.err, expected.err);
        EXPECT_EQ(Contents(s), files);
      } else if (c.dynamic && o.status == 127 && Contains(o.err, "error while loading shared libraries")) {
        // The dynamic loader could not map a library: nothing of the program ran.
      } else {
        ++refused;
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.program + OUT_OF_MEMORY);
      }
    }
    // The limits reach both sides: the last works, and a run of El Centro does not fit in the first.
    EXPECT_GT(worked, 0);
    if (c.inputs.size() == 3) {
      EXPECT_GT(refused, 0);
    }
    // The program alone fits in every limit.
    if (c.args[0] == "--version") {
      EXPECT_EQ(worked, static_cast<int>(std::size(LIMITS)));
    }
  }
}

}  // namespace
