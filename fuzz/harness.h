#pragma once

// What the fuzz targets share: a run that ends through EndRun comes back to the target as an
// exception instead of ending the process; a scratch directory of the process; a file of the
// fuzzer's bytes there that a unit can be connected to; and the checks that stop at a fault.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fatal.h"
#include "unit.h"

namespace fuzz {

// Thrown by the exit handler: the status the run would have ended the process with.
struct RunEnded {
  int status;
};

[[noreturn]] inline void ThrowRunEnded(int status) { throw RunEnded{status}; }

// A fault of the program that no sanitizer sees: stops the fuzzer with the reason.
[[noreturn]] inline void Fault(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fault(what);
}

// The fuzzer's bytes cut at each NUL: the arguments of a command line.
inline std::vector<std::string> NulSeparated(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t nul = bytes.find('\0', at);
    const std::size_t end = nul == std::string_view::npos ? bytes.size() : nul;
    pieces.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

// argv of the arguments, ended by a null pointer as main's is.
inline std::vector<const char*> ArgvOf(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return argv;
}

// A directory of this process under $TMPDIR (or /tmp), made on first use and removed at exit.
// Kept until the very end of the process (never destroyed), for the removal at exit.
inline const std::string& ScratchDirectory() {
  static const std::string& dir = *[] {
    const char* tmp = std::getenv("TMPDIR");
    auto* pattern = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/korvab-fuzz-XXXXXX");
    if (!mkdtemp(pattern->data())) Fault("cannot make the scratch directory");
    std::atexit([] {
      if (chdir("/") != 0) return;
      std::string command = "rm -rf '" + ScratchDirectory() + "'";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "fuzz: could not remove %s\n", command.c_str());
    });
    return pattern;
  }();
  return dir;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fault("cannot write a scratch file");
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fault("cannot write a scratch file");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
}

// Once per process: the run's exits come back as RunEnded; standard input is empty, so a unit on
// CON reads an empty file and never waits for a terminal.
inline void SetUp() {
  static bool done = false;
  if (done) return;
  done = true;
  SetExitHandler(ThrowRunEnded);
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, 0) < 0) Fault("cannot redirect standard input");
  close(null);
}

// Connects `number` for reading to a file holding `bytes`.
inline Unit& ConnectInput(int number, std::string_view bytes) {
  const std::string path = ScratchDirectory() + "/input";
  WriteFile(path, bytes);
  Unit& unit = LookUpUnit(number);
  char cause[200];
  if (!OpenUnit(unit, path.c_str(), true, OpenStatus::Old, cause, sizeof cause)) Fault(cause);
  return unit;
}

// The first line of `data` (without its LF), and the rest after it.
inline std::string_view TakeLine(std::string_view& data) {
  std::size_t lf = data.find('\n');
  std::string_view line = data.substr(0, lf);
  data.remove_prefix(lf == std::string_view::npos ? data.size() : lf + 1);
  return line;
}

// What must hold of a statement and its unit after every item: a latched status carries its
// message, and the position stays within what the record layer can address.
inline void CheckStatement(const Statement& st) {
  Check(st.status == IoStatus::Ok || st.status == IoStatus::End || st.status == IoStatus::Error,
        "status out of range");
  Check(st.status == IoStatus::Ok || st.message[0] != '\0', "failed statement without a message");
  Check(std::memchr(st.message, '\0', sizeof st.message) != nullptr, "message not terminated");
  const Unit& u = *st.unit;
  Check(u.position >= 0 && u.position <= MAXRECORD_IN + 1, "position out of range");
  Check(u.inLength >= 0 && u.inLength <= MAXRECORD_IN, "record length out of range");
  if (st.format) {
    Check(st.pc >= 0 && st.pc < st.format->count, "format control beyond the format");
    Check(st.depth >= 0 && st.depth <= MAXGROUPDEPTH, "group depth out of range");
  }
}

// Runs the read statements that `script` describes on `unit`, under `format` (null: list-directed).
// Items: i an integer, f a real, l a logical, a<n> a character item of n characters (1 to 99, 6 when
// no digits follow), n an integer that sizes an array of reals read by the same statement (clamped
// to 0..64, as the damping list is read). '|' ends the statement and begins another on the unit, up
// to MAXSTATEMENTS (format control may take a million idle steps in each); a script that begins with
// '!' makes every statement fatal. Every item lives in a heap block of its
// own size, so that a write beyond it is seen. Returns the status of the last statement, or the exit
// status of a fatal one as 100 + status.
constexpr int MAXSTATEMENTS = 3;

inline int RunStatements(Unit& unit, const Format* format, std::string_view script) {
  const Guard guard = !script.empty() && script[0] == '!' ? Guard::Fatal : Guard::Status;
  if (guard == Guard::Fatal) script.remove_prefix(1);
  int last = 0;
  try {
    std::size_t i = 0;
    for (int statements = 0; statements < MAXSTATEMENTS; ++statements) {
      if (unit.kind == UnitKind::Closed) break;
      Statement st = format ? BeginRead(unit, *format, guard) : BeginListRead(unit, guard);
      CheckStatement(st);
      for (; i < script.size() && script[i] != '|'; ++i) {
        switch (script[i]) {
          case 'i': {
            auto v = std::make_unique<std::int32_t>(-7);
            Read(st, *v);
            break;
          }
          case 'f': {
            auto v = std::make_unique<float>(-7.0f);
            Read(st, *v);
            break;
          }
          case 'l': {
            auto v = std::make_unique<bool>(false);
            Read(st, *v);
            break;
          }
          case 'a': {
            int n = 0;
            while (i + 1 < script.size() && script[i + 1] >= '0' && script[i + 1] <= '9' && n < 10) {
              n = n * 10 + (script[++i] - '0');
            }
            if (n == 0) n = 6;
            std::vector<char> v(static_cast<std::size_t>(n), '#');
            ReadChars(st, v.data(), n);
            if (format && st.status == IoStatus::Ok && !st.done) {
              for (char c : v) Check(c != '#' || std::memchr(unit.in, '#', static_cast<std::size_t>(unit.inLength)),
                                     "character item not filled");
            }
            break;
          }
          case 'n': {
            std::int32_t count = 0;
            Read(st, count);
            if (count < 0) count = 0;
            if (count > 64) count = 64;
            std::vector<float> v(static_cast<std::size_t>(count), -7.0f);
            Read(st, v.data(), count);
            break;
          }
          default:
            break;
        }
        CheckStatement(st);
      }
      last = static_cast<int>(EndStatement(st));
      CheckStatement(st);
      if (i >= script.size()) break;
      ++i;  // past the '|'
    }
  } catch (const RunEnded& e) {
    Check(guard == Guard::Fatal && e.status == 1, "a read ended the run other than as a fatal failure");
    return 100 + e.status;
  }
  return last;
}

}  // namespace fuzz
