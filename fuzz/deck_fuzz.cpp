// The whole program on arbitrary decks.
//
// The input is the deck, optionally followed by further files of the working directory, each after a
// line "%%FILE NAME" (NAME of letters, digits, '.', '_' and '-'); a FREQ.DAT given so replaces the
// standard one. Every run has a fresh directory of its own holding DECK.INP, FREQ.DAT and those files,
// with the report REPORT.LST. A '/' in the columns of the deck that can hold a name becomes a '\', so
// that every name the deck gives (data files, spectral data file stems) stays in that directory;
// standard input is empty. The run's
// oscillator steps are bounded (the work limit of RunKorvab): a valid deck can ask for days of computing.
//
// After the run: the status is 0, 1 or 2, no unit is left connected, the report is whole lines of at
// most 114 columns, and the deck and FREQ.DAT are as they were.

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "harness.h"
#include "run.h"

namespace {

constexpr double WORK_LIMIT = 4e6;
constexpr std::string_view FILE_MARK = "%%FILE ";
// Names come from the deck only: the data-file card (A40) and the stem of the data card (A20 after
// 2I5 and F10.0, or earlier when commas end those fields), both within the first 40 columns of a
// line, since both statements begin at the start of their line.
constexpr std::size_t NAME_COLUMNS = 40;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string& StandardFreq() {
  static const std::string text = ReadWhole(KORVAB_SOURCE_DIR "/data/FREQ.DAT");
  return text;
}

bool SafeName(std::string_view name) {
  if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

struct Files {
  std::string deck;
  std::string freq;
  std::vector<std::pair<std::string, std::string>> others;
};

Files Split(std::string_view data) {
  Files files;
  files.freq = StandardFreq();
  std::string* current = &files.deck;
  bool isDeck = true;
  while (!data.empty()) {
    std::string_view line = fuzz::TakeLine(data);
    if (line.substr(0, FILE_MARK.size()) == FILE_MARK) {
      std::string name(line.substr(FILE_MARK.size()));
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (SafeName(name) && name != "DECK.INP" && name != "REPORT.LST") {
        if (name == "FREQ.DAT") {
          files.freq.clear();
          current = &files.freq;
        } else {
          files.others.emplace_back(name, "");
          current = &files.others.back().second;
        }
        isDeck = false;
        continue;
      }
    }
    std::string text(line);
    if (isDeck) {
      for (std::size_t k = 0; k < text.size() && k < NAME_COLUMNS; ++k) {
        if (text[k] == '/') text[k] = '\\';
      }
    }
    current->append(text);
    if (line.data() + line.size() < data.data()) current->push_back('\n');
  }
  return files;
}

void Empty(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) fuzz::Fault("cannot list the run directory");
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) fuzz::Fault("the run left something not a file");
    if (unlink(path.c_str()) != 0) fuzz::Fault("cannot remove a file of the run");
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUp();
  const Files files = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  static const std::string dir = [] {
    std::string d = fuzz::ScratchDirectory() + "/run";
    if (mkdir(d.c_str(), 0755) != 0) fuzz::Fault("cannot make the run directory");
    return d;
  }();
  fuzz::WriteFile(dir + "/DECK.INP", files.deck);
  fuzz::WriteFile(dir + "/FREQ.DAT", files.freq);
  for (const auto& [name, text] : files.others) fuzz::WriteFile(dir + "/" + name, text);
  // The fuzzer reads and writes its corpus relative to the directory it was started in.
  static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || chdir(dir.c_str()) != 0) fuzz::Fault("cannot enter the run directory");

  const char* argv[] = {"korvab", "DECK.INP", "REPORT.LST", nullptr};
  int status = -1;
  try {
    RunSettings settings;
    settings.workLimit = WORK_LIMIT;
    EndRun(RunKorvab(3, argv, settings));
  } catch (const fuzz::RunEnded& e) {
    status = e.status;
  }
  fuzz::Check(status == 0 || status == 1 || status == 2, "exit status other than 0, 1 or 2");
  for (int number : {5, 6, 7, 8, 15}) {
    fuzz::Check(LookUpUnit(number).kind == UnitKind::Closed, "a unit is still connected after the run");
  }
  // The report is whole records: lines of at most 114 columns, each ended with CR LF.
  const std::string report = ReadWhole(dir + "/REPORT.LST");
  fuzz::Check(report.empty() || report.compare(report.size() - 2, 2, "\r\n") == 0, "the report ends inside a record");
  for (std::size_t at = 0, end; at < report.size(); at = end + 2) {
    end = report.find("\r\n", at);
    fuzz::Check(end - at <= 114, "a report line longer than 114 columns");
  }
  fuzz::Check(ReadWhole(dir + "/DECK.INP") == files.deck, "the run changed the deck");
  fuzz::Check(ReadWhole(dir + "/FREQ.DAT") == files.freq, "the run changed FREQ.DAT");

  if (fchdir(home) != 0) fuzz::Fault("cannot leave the run directory");
  Empty(dir);
  return 0;
}
