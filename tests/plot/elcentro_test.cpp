/*
 * Runs the korvab program on its El Centro example in the test's directory, then plots the
 * spectral files it wrote and compares each curve with its file. The steps depend on each other,
 * so most are asserted and the test stops at the first that fails. It skips if the program has not
 * been built.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plot_test_util.h"

namespace {

using namespace plot_test;
namespace fs = std::filesystem;

class ElCentro : public PlotTest {};

// The program's own data files of the El Centro example plot as one motion with a curve per file
// and a point per period record.
TEST_F(ElCentro, DataFilesOfTheProgramPlotAsOneMotion) {
  const fs::path program = fs::path(KORVAB_BINARY_DIR) / "korvab";
  const fs::path example = fs::path(KORVAB_SOURCE_DIR) / "examples" / "elcentro";
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  // The inputs are copied because the program runs inside the test directory and leaves its output
  // there, not in the source tree.
  for (const char* name : {"elcentro.inp", "elcentro.dat", "FREQ.DAT"}) {
    fs::copy_file(example / name, fs::path(dir) / name);
  }
  std::string command = "cd '" + dir + "' && '" + program.string() +
                        "' elcentro.inp elcentro.lst < /dev/null > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("ELCNS.")) files.push_back(entry.path().string());
  }
  // Directory order is unspecified. Sorting by name fixes the order of the arguments and lets
  // curve c be compared with files[c] below.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "the example wrote no spectral data file";

  std::vector<std::string> args{"-o", Path("out")};
  args.insert(args.end(), files.begin(), files.end());
  CommandResult run = RunPlot(args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Path("out/ELCNS_tripartite.svg") + "\n" + Path("out/ELCNS_psa.svg") + "\n");

  for (const char* picture : {"out/ELCNS_tripartite.svg", "out/ELCNS_psa.svg"}) {
    std::vector<Element> curves = WithClass(ParseSvg(ReadFile(Path(picture))), "curve");
    ASSERT_EQ(curves.size(), files.size()) << picture;
    for (std::size_t c = 0; c < files.size(); ++c) {
      std::string text = ReadFile(files[c]);
      std::size_t records = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      // Each newline ends one record, and three of them are headers: a file of 10 lines must give
      // 7 points.
      EXPECT_EQ(Points(curves[c]).size(), records - 3) << picture << ", " << files[c];
    }
  }
}

}  // namespace
