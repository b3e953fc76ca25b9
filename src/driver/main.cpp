#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "fatal.h"
#include "run.h"
#include "static_storage.h"
#include "thread_pool.h"
#include "unit.h"

#ifndef KORVAB_VERSION
#define KORVAB_VERSION "unknown"
#endif
#ifndef KORVAB_GUIDE
#define KORVAB_GUIDE "docs/guide.md"
#endif
#ifndef KORVAB_GUIDE_FROM_BINDIR
#define KORVAB_GUIDE_FROM_BINDIR "../share/doc/korvab/guide.md"
#endif
#ifndef KORVAB_GUIDE_SOURCE
#define KORVAB_GUIDE_SOURCE ""
#endif
#ifndef KORVAB_EXAMPLES
#define KORVAB_EXAMPLES "examples"
#endif
#ifndef KORVAB_EXAMPLES_FROM_BINDIR
#define KORVAB_EXAMPLES_FROM_BINDIR "../share/doc/korvab/examples"
#endif
#ifndef KORVAB_EXAMPLES_SOURCE
#define KORVAB_EXAMPLES_SOURCE ""
#endif

namespace {

// A file or folder that comes with the program: beside an installed program first (so that a moved
// installation still finds its own), then where the build installs it, then in the source tree the
// program was built from; the installed place when none is there.
std::string ShippedPath(const char* fromBindir, const char* installed, const char* source) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    if (char* slash = std::strrchr(self, '/')) {
      *slash = '\0';
      const std::string beside = std::string(self) + "/" + fromBindir;
      char path[PATH_MAX];
      if (realpath(beside.c_str(), path)) return path;
    }
  }
  if (access(installed, R_OK) == 0) return installed;
  if (source[0] && access(source, R_OK) == 0) return source;
  return installed;
}

// A word of a shell command: quoted unless it is made of characters no shell treats specially.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                           std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program as a command: the name it was called by, or its own path when that name has a
// directory in it (which a change of directory would make wrong).
std::string ProgramCommand(const char* argv0) {
  if (argv0 && *argv0 && !std::strchr(argv0, '/')) return argv0;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "korvab";
  self[n] = '\0';
  return self;
}

constexpr char USAGE_LINE[] =
    "usage: korvab [--threads N] [--csv FILE] [--help] [--version] [--] [DECK [REPORT]]";

void Usage(const char* argv0) {
  const std::string example =
      ShippedPath(KORVAB_EXAMPLES_FROM_BINDIR, KORVAB_EXAMPLES, KORVAB_EXAMPLES_SOURCE) + "/elcentro";
  std::printf("%s\n", USAGE_LINE);
  // The shipped example, run on a copy in the current directory (an installed one may not be writable).
  std::printf("example: cp -R %s . && cd elcentro && %s elcentro.inp elcentro.lst\n", ShellWord(example).c_str(),
              ShellWord(ProgramCommand(argv0)).c_str());
  std::printf(
      "\n"
      "Computes the elastic response spectra (relative displacement, relative and pseudo velocity,\n"
      "absolute and pseudo acceleration) of the strong-motion accelerograms that the input deck DECK\n"
      "describes, and writes the paged report to REPORT. The report and the spectral data files are\n"
      "written beside their names and replace existing files only when the run ends.\n"
      "\n"
      "  DECK      the input deck of 80-column cards; it must exist\n"
      "  REPORT    the report file; it must not be a file the run reads\n"
      "\n"
      "Options, wherever they stand (after a lone -- every argument is a name):\n"
      "  --threads N   compute with N threads, 1 to 1024 (default: the processors the process may use,\n"
      "                or KORVAB_THREADS=N from the environment); 1 computes on the program's own thread\n"
      "  --csv FILE    also write every spectral value of the run to FILE, one CSV row (RFC 4180) per\n"
      "                motion, damping ratio and period, each real the shortest decimal that reads back\n"
      "                to the program's value; put in place at the end like the report, with the\n"
      "                motions that completed\n"
      "  --help        this text\n"
      "  --version     the version\n"
      "A name that is missing or blank is asked for on the console (\"UNIT 5? \", \"UNIT 6? \").\n"
      "CON names the console (standard input for the deck, standard output for the report) and NUL\n"
      "discards the report.\n"
      "\n"
      "Files are looked for in the current directory: FREQ.DAT (the standard periods, unless the deck\n"
      "gives its own) and the data files the deck names. With option W the spectral data files\n"
      "STEM.nnn (nnn: the damping ratio in thousandths) are written there too. When the current\n"
      "directory holds no FREQ.DAT, the one that comes with the program is read (a note on standard\n"
      "error names it): DIR/../share/korvab/FREQ.DAT, or DIR/share/korvab/FREQ.DAT in a build tree,\n"
      "DIR being the directory of the program itself.\n"
      "\n"
      "KORVAB_KERNEL=exact in the environment computes with the reference extended-precision routines\n"
      "only (the results are the same bit for bit; the default kernel, fast, is several times faster);\n"
      "KORVAB_KERNEL=sse2, avx2, ... chooses the fast kernel's instruction set (--version names the kernel\n"
      "in use).\n"
      "\n"
      "Exit status: 0 normal end; 1 the run could not go on (a file that cannot be opened, read or\n"
      "written; the message on standard error says which); 2 an error in the input deck, or a value\n"
      "the program refuses (the report and standard error say which); 128+n stopped by signal n\n"
      "(SIGINT, SIGTERM, SIGHUP: the files the run was replacing are left as they were).\n"
      "\n"
      "A deck from accelerogram files (PEER .AT2, COSMOS, SMC, plain columns): korvab-deck --help\n"
      "\n"
      "User guide (the deck card by card, the report, every message and what to do):\n"
      "  %s\n",
      ShippedPath(KORVAB_GUIDE_FROM_BINDIR, KORVAB_GUIDE, KORVAB_GUIDE_SOURCE).c_str());
}

// A thread count from 1 to 1024, with blanks (spaces, tabs) before and after it allowed, or 0 when
// the text is not one.
int ThreadCount(const char* text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (blank(*text)) ++text;
  if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text))) return 0;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end == text) return 0;
  while (blank(*end)) ++end;
  if (errno != 0 || *end != '\0' || n < 1 || n > 1024) return 0;
  return static_cast<int>(n);
}

int BadUsage(const char* what, const char* value) {
  std::fprintf(stderr, "korvab: %s%s%s%s\n%s\n", what, value ? " '" : "", value ? value : "", value ? "'" : "",
               USAGE_LINE);
  return 2;
}

// The kernel KORVAB_KERNEL names (unset or empty: fast); none for a name this processor runs no kernel of.
std::optional<KernelChoice> KernelOfEnvironment() {
  const char* name = std::getenv("KORVAB_KERNEL");
  return name && *name ? KernelNamed(name) : FastKernel();
}

int BadKernel() {
  const std::string what =
      std::string("KORVAB_KERNEL=") + std::getenv("KORVAB_KERNEL") + ": this processor runs " + KernelNames();
  return BadUsage(what.c_str(), nullptr);
}

}  // namespace

// A run may need more memory than the process may have: a failed allocation, wherever it was asked
// for, ends the run through the fatal stop.
int main(int argc, char** argv) try {
  // Before any thread starts: see PrefaultStaticStorage and GrowStack.
  PrefaultStaticStorage();
  GrowStack();
  // A standard descriptor closed at start would be taken by the first file opened, and the progress
  // lines or a message would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) return 1;
  }
  // The options, wherever they stand until a lone "--"; every other argument is a name.
  std::vector<const char*> names{argv[0]};
  int threads = 0;
  const char* csv = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options || std::strncmp(arg, "--", 2) != 0) {
      names.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (std::strcmp(arg, "--help") == 0) {
      Usage(argv[0]);
      return 0;
    } else if (std::strcmp(arg, "--version") == 0) {
      const std::optional<KernelChoice> kernel = KernelOfEnvironment();
      if (!kernel) return BadKernel();
      std::printf("korvab %s\nkernel %s\n", KORVAB_VERSION, KernelName(*kernel));
      return 0;
    } else if (std::strcmp(arg, "--threads") == 0 || std::strncmp(arg, "--threads=", 10) == 0) {
      const char* value = arg[9] == '=' ? arg + 10 : (i + 1 < argc ? argv[++i] : nullptr);
      if (!value) return BadUsage("--threads needs a number of threads", nullptr);
      threads = ThreadCount(value);
      if (!threads) return BadUsage("--threads wants a whole number from 1 to 1024, not", value);
    } else if (std::strcmp(arg, "--csv") == 0 || std::strncmp(arg, "--csv=", 6) == 0) {
      const char* value = arg[5] == '=' ? arg + 6 : (i + 1 < argc ? argv[++i] : nullptr);
      if (!value || TrimmedName(value, std::strlen(value)).empty()) return BadUsage("--csv needs a file name", nullptr);
      csv = value;
    } else {
      return BadUsage("unknown option", arg);
    }
  }
  if (threads == 0) {
    // An empty value counts as unset.
    if (const char* env = std::getenv("KORVAB_THREADS"); env && *env) {
      threads = ThreadCount(env);
      if (!threads) return BadUsage("KORVAB_THREADS wants a whole number from 1 to 1024, not", env);
    }
  }
  const std::optional<KernelChoice> kernel = KernelOfEnvironment();
  if (!kernel) return BadKernel();
  // The pool lives until the process ends: EndRun exits without joining its workers, idle by then,
  // which the end of the process takes with it (a run's end waits for no thread), so that not even a
  // failed allocation's unwinding destroys it. The end first closes the pool, wherever EndRun is
  // called from, so that no worker is being made as the process ends.
  static ThreadPool& pool = *new ThreadPool(threads ? threads : std::min(AvailableProcessors(), 1024));
  std::atexit([] { pool.Close(); });
  // The workers start making one another now, while the run sets itself up and reads the deck.
  pool.Start();
  RunSettings settings;
  settings.pool = &pool;
  settings.csv = csv;
  settings.kernel = *kernel;
  // A closed pipe on standard output is a write error like any other, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  HandleStopSignals();
  int status = RunKorvab(static_cast<int>(names.size()), names.data(), settings);
  EndRun(status);
} catch (const std::bad_alloc&) {
  FatalStop("%s", OUT_OF_MEMORY);
}
