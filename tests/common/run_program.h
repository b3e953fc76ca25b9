// Runs of the built program in a scratch folder of their own: a child process with its standard
// descriptors, signal dispositions, umask, file size limit and user chosen by the test. Shared by the
// tests that run the real program (tests/driver, tests/faults).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace program_runs {

namespace fs = std::filesystem;

inline const std::string PROGRAM = KORVAB_BINARY_DIR "/korvab";
inline const std::string FREQ_DAT = KORVAB_SOURCE_DIR "/data/FREQ.DAT";
inline const fs::path ELCENTRO = KORVAB_SOURCE_DIR "/examples/elcentro";
constexpr uid_t NOBODY = 65534;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit (a signal)
  int signal = 0;   // the signal that ended it; 0 when it exited
  std::string out, err;
};

// The conditions a run starts under.
struct Limits {
  rlim_t fileSize = RLIM_INFINITY;  // RLIMIT_FSIZE; a write beyond it fails with EFBIG
  bool unprivileged = false;        // run as nobody when the tests run as root, so permissions hold
  bool discardOutput = false;       // standard output to /dev/null, which no file size limit reaches
  bool exactKernel = false;         // KORVAB_KERNEL=exact
  std::string threads{};            // KORVAB_THREADS, when not empty
  std::string input{};              // standard input holds these bytes (none: /dev/null)
  std::string inputFile{};          // standard input is this file of the working directory
  bool closeOutput = false;         // descriptor 1 closed, as by >&-
  bool closeError = false;          // descriptor 2 closed, as by 2>&-
  int ignoredSignal = 0;            // started with this signal ignored; every stop signal else default
  int umask = -1;                   // the umask of the run; -1: the test's own
  std::string program{};            // the program to run; empty: korvab
  bool emptyThreads = false;        // KORVAB_THREADS set to the empty string
  std::string threadSteps{};        // KORVAB_THREAD_STEPS, when not empty
  // RLIMIT_NPROC, which counts the processes and threads of the run's user: a user of the run's own
  // (uid 40000 plus the test's pid, which no other process has), when the tests run as root.
  rlim_t processes = RLIM_INFINITY;
};

inline bool IsRoot() { return geteuid() == 0; }

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Polls `ready` every 10 ms for up to 10 s: the bound only keeps a broken run from hanging the test.
inline bool PollUntil(const std::function<bool()>& ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  return ready();
}

// A program started with its standard input on a pipe that the test writes, to catch it mid-run.
class Child {
 public:
  Child(pid_t pid, int input, fs::path root) : pid_(pid), input_(input), root_(std::move(root)) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    CloseInput();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);  // a test that failed half way leaves no process behind
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  bool Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // Waits until `ready` holds and the program sleeps in a read of its standard input, having used
  // all it was given. False when that does not come about within the bound, or the program ended.
  bool WaitUntilBlocked(const std::function<bool()>& ready = [] { return true; }) {
    return PollUntil([&] { return Finished() || (ready() && ReadingInput()); }) && !Finished();
  }

  // Whether the program has ended (it is then reaped).
  bool Finished() {
    if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }

  Outcome Wait() {
    CloseInput();
    if (!reaped_) waitpid(pid_, &wstatus_, 0);
    reaped_ = true;
    Outcome o;
    o.status = WIFEXITED(wstatus_) ? WEXITSTATUS(wstatus_) : -1;
    o.signal = WIFSIGNALED(wstatus_) ? WTERMSIG(wstatus_) : 0;
    o.out = ReadBytes(root_ / "stdout");
    o.err = ReadBytes(root_ / "stderr");
    return o;
  }

 private:
  // Asleep (not just woken by a write) in a read of descriptor 0.
  bool ReadingInput() const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    const std::string stat = ReadBytes(proc + "/stat");
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos || stat.compare(paren, 3, ") S") != 0) return false;
    std::ifstream call(proc + "/syscall");
    std::string number, fd;
    if (call >> number >> fd) return number == std::to_string(SYS_read) && fd == "0x0";
    return true;  // the system call cannot be seen (not permitted): asleep is taken as waiting for input
  }

  pid_t pid_;
  int input_;
  fs::path root_;
  bool reaped_ = false;
  int wstatus_ = 0;
};

// A working directory of its own; standard input and output are kept beside it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "korvab-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    fs::create_directory(work());
    // Open to nobody, for the runs that drop root.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(work(), fs::perms::all);
  }
  ~Scratch() {
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(root_, ignored)) {
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path root() const { return root_; }
  fs::path work() const { return root_ / "work"; }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The temporary files of the program anywhere in the scratch folder, as paths below it.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(root_, ignored)) {
      if (Contains(e.path().filename().string(), ".korvab-")) {
        names.push_back(fs::relative(e.path(), root_).string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The example deck of El Centro with its data file and FREQ.DAT.
  void CopyElCentro() const {
    for (const char* f : {"elcentro.inp", "elcentro.dat", "FREQ.DAT"}) fs::copy(ELCENTRO / f, work() / f);
  }

  Outcome Run(const std::vector<std::string>& args, const Limits& limits = {}) const {
    Child child(Spawn(args, limits, -1), -1, root_);
    return child.Wait();
  }

  // A run whose standard input holds `input`.
  Outcome Run(const std::vector<std::string>& args, const std::string& input) const {
    Limits limits;
    limits.input = input;
    return Run(args, limits);
  }

  // Copies the files of a deck folder (not its about, args, stdin and expected) into the working
  // directory and runs the program with the folder's arguments and standard input.
  Outcome RunCase(const fs::path& folder) const {
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string f = e.path().filename().string();
      if (f != "about" && f != "args" && f != "stdin" && f != "expected") fs::copy(e.path(), work() / f);
    }
    std::vector<std::string> args;
    std::string line;
    std::ifstream in(folder / "args");
    while (std::getline(in, line)) args.push_back(line);
    return Run(args, fs::exists(folder / "stdin") ? ReadBytes(folder / "stdin") : std::string());
  }

  // Starts the program with its standard input on a pipe (limits.input and inputFile aside).
  Child Start(const std::vector<std::string>& args, const Limits& limits = {}) const {
    signal(SIGPIPE, SIG_IGN);  // a write to a program that ended fails instead of ending the test
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = Spawn(args, limits, ends[0]);
    close(ends[0]);
    return Child(pid, ends[1], root_);
  }

 private:
  // Forks the program; its standard input is `input` when that is a descriptor.
  pid_t Spawn(const std::vector<std::string>& args, const Limits& limits, int input) const {
    if (!limits.input.empty()) WriteBytes(root_ / "stdin", limits.input);
    const std::string stdinPath = !limits.inputFile.empty() ? (work() / limits.inputFile).string()
                                  : !limits.input.empty()   ? (root_ / "stdin").string()
                                                            : "/dev/null";
    const std::string outPath = limits.discardOutput ? "/dev/null" : (root_ / "stdout").string();
    const std::string errPath = (root_ / "stderr").string();
    const std::string workPath = work().string();
    const std::string& program = limits.program.empty() ? PROGRAM : limits.program;
    const uid_t own = static_cast<uid_t>(40000 + getpid());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid > 0) return pid;
    const int in = input >= 0 ? input : open(stdinPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(workPath.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limits.closeOutput) close(1);
    if (limits.closeError) close(2);
    // Dispositions as a shell gives a job in the foreground, whatever the test runner was given.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(s, SIG_DFL);
    if (limits.ignoredSignal != 0) signal(limits.ignoredSignal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (limits.umask >= 0) umask(static_cast<mode_t>(limits.umask));
    if (limits.fileSize != RLIM_INFINITY) {
      const rlimit r{limits.fileSize, limits.fileSize};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
    }
    if (limits.unprivileged && IsRoot()) {
      if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(126);
    }
    if (limits.processes != RLIM_INFINITY && IsRoot()) {
      const rlimit r{limits.processes, limits.processes};
      if (setgroups(0, nullptr) != 0 || setgid(own) != 0 || setrlimit(RLIMIT_NPROC, &r) != 0 || setuid(own) != 0) {
        _exit(126);
      }
    }
    if (limits.exactKernel) setenv("KORVAB_KERNEL", "exact", 1);
    if (!limits.threads.empty()) setenv("KORVAB_THREADS", limits.threads.c_str(), 1);
    if (limits.emptyThreads) setenv("KORVAB_THREADS", "", 1);
    if (!limits.threadSteps.empty()) setenv("KORVAB_THREAD_STEPS", limits.threadSteps.c_str(), 1);
    alarm(120);  // a run that hangs fails the test instead of stopping the suite
    execv(program.c_str(), argv.data());
    _exit(126);
  }

  fs::path root_;
};

}  // namespace program_runs
