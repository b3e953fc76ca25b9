// Peak memory of korvab-deck, run by hand (never by ctest): build/deck_memory
//
// For each layout's largest fixture of tests/formats/data, and for larger records written here in a
// temporary folder (under TMPDIR, removed after), runs korvab-deck once and reads the peak resident
// set of the process (ru_maxrss of wait4). The bound is 3 x the file's size + 8 MB; the run on a file
// of no lines shows what the process takes before it reads anything. This program stays small, since
// a process started from it counts its pages at the start as its own. Exit status 1 when a fixture's
// run is over the bound.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double MB = 1 << 20;

struct Run {
  std::string name;
  fs::path file;
  std::vector<std::string> options;
  bool fixture;
};

// The peak resident set in bytes and the status of one run of korvab-deck.
bool PeakRss(const Run& run, long& rss, int& status) {
  std::vector<std::string> args = {KORVAB_DECK};
  args.insert(args.end(), run.options.begin(), run.options.end());
  args.push_back(run.file.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, KORVAB_DECK, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int wstatus = 0;
  rusage usage {};
  if (wait4(pid, &wstatus, 0, &usage) != pid) return false;
  rss = usage.ru_maxrss * 1024L;
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return true;
}

fs::path Largest(const std::vector<std::string>& extensions) {
  fs::path best;
  for (const auto& e : fs::directory_iterator(fs::path(KORVAB_SOURCE_DIR) / "tests/formats/data")) {
    for (const std::string& x : extensions) {
      if (e.path().extension() == x && (best.empty() || e.file_size() > fs::file_size(best))) best = e.path();
    }
  }
  return best;
}

// A PEER file of the deck's 20,000 points, and a column file of a million values one a line (a deck
// takes the first 20,000 with --truncate); written a line at a time.
void WriteSynthetic(const fs::path& peer, const fs::path& columns) {
  FILE* out = std::fopen(peer.c_str(), "w");
  std::fprintf(out, "PEER NGA STRONG MOTION DATABASE RECORD\nSynthetic, 1/1/2000, Bench, 000\n"
                    "ACCELERATION TIME SERIES IN UNITS OF G\nNPTS= 20000, DT=   .0100 SEC\n");
  for (int k = 0; k < 20000; ++k) std::fprintf(out, "%15.7E%s", 0.1 * (k % 17 - 8) / 8, k % 5 == 4 ? "\n" : "");
  std::fclose(out);
  out = std::fopen(columns.c_str(), "w");
  for (long k = 0; k < 1000000; ++k) std::fprintf(out, "%.4f\n", static_cast<double>((k * 7919) % 2001 - 1000) / 10000);
  std::fclose(out);
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "korvab-deck-memory-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("deck_memory: mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  WriteSynthetic(dir / "synthetic_20000.AT2", dir / "synthetic_1000000.txt");
  std::fclose(std::fopen((dir / "empty.txt").c_str(), "w"));
  const std::vector<Run> runs = {
      {"PEER AT2 fixture", Largest({".AT2"}), {}, true},
      {"COSMOS fixture", Largest({".v1", ".v2"}), {}, true},
      {"SMC fixture", Largest({".smc"}), {}, true},
      {"columns fixture", Largest({".txt", ".csv"}), {"--units", "g", "--dt", "0.01"}, true},
      {"PEER AT2, 20,000 points", dir / "synthetic_20000.AT2", {}, false},
      {"columns, 1,000,000 values", dir / "synthetic_1000000.txt", {"--dt", "0.01", "--units", "g", "--truncate"}, false},
      {"no lines (the program alone)", dir / "empty.txt", {"--units", "g"}, false},
  };
  bool over = false;
  std::printf("%-30s %-38s %10s %10s %10s  status\n", "record", "file", "size MB", "peak MB", "bound MB");
  for (const Run& run : runs) {
    long rss = 0;
    int status = 0;
    if (!PeakRss(run, rss, status)) {
      std::perror("deck_memory: korvab-deck");
      over = true;
      continue;
    }
    const double size = static_cast<double>(fs::file_size(run.file));
    const double bound = 3 * size + 8 * MB;
    const bool within = static_cast<double>(rss) <= bound;
    over = over || (run.fixture && !within);
    std::printf("%-30s %-38s %10.3f %10.3f %10.3f  %d%s\n", run.name.c_str(), run.file.filename().c_str(), size / MB,
                static_cast<double>(rss) / MB, bound / MB, status, within ? "" : "  over the bound");
  }
  fs::remove_all(dir);
  return over ? 1 : 0;
}
