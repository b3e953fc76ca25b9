/*
 * Runs the whole plotting command in-process through RunPlot and checks what a user would see: the
 * exit status, the two output streams and the files left on disk. The tests that need data write
 * it into the fixture's temporary directory and send the pictures below the same directory, so
 * TearDown removes both. The statuses expected are 0 for success, 1 when a file or directory
 * cannot be used and 2 for bad usage or bad data. The last two tests depend on the machine and the
 * build: they skip when rsvg-convert or cairo is absent.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cairo_writer.h"
#include "plot_test_util.h"

namespace {

using namespace plot_test;

class Command : public PlotTest {};

TEST_F(Command, BadUsageExitsWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } CASES[] = {
      {{}, "korvab-plot: no spectral data file named\n"},
      {{"--colour", "X.050"}, "korvab-plot: unknown option '--colour'\n"},
      {{"X.050", "-o"}, "korvab-plot: option '-o' needs a directory\n"},
  };
  for (const auto& c : CASES) {
    CommandResult run = RunPlot(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    // The message is checked as a prefix because the hint that names --help follows it on the same
    // stream.
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Command, HelpDescribesTheCommand) {
  CommandResult run = RunPlot({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: korvab-plot [options] FILE...\n")) << run.out;
  for (const char* option : {"--output-dir", "_tripartite.svg", "_psa.svg", "_sd.svg", "_sa.svg"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

// Every file is read before anything is written, so one bad file leaves no pictures behind; an
// unreadable file outranks a file that is not a spectral data file.
TEST_F(Command, FileErrorsNameTheFileAndWriteNothing) {
  std::string good = Write("GOOD.050", KnownFile("RUN", "MOTION", " .050"));
  // NPER is read from the first five columns of the third record, so "attached." fails at its
  // first letter, which gives position 3:1.
  std::string letter = Write("letter.txt", "Dear engineer,\nplease find the spectra\nattached.\n");
  std::string missing = Path("MISSING.050");
  const struct {
    std::vector<std::string> files;
    int status;
    std::vector<std::string> messages;
  } CASES[] = {
      {{good, letter}, 2, {letter + ":3:1: not a spectral data file: NPER: bad character 'a' in I5 field"}},
      {{missing, good}, 1, {missing + ": cannot open: no such file"}},
      {{letter, missing},
       1,
       {letter + ":3:1: not a spectral data file", missing + ": cannot open: no such file"}},
  };
  for (const auto& c : CASES) {
    // The directory "out" is not made beforehand, so if it exists after the run the command got as
    // far as preparing its output.
    std::vector<std::string> args{"-o", Path("out")};
    args.insert(args.end(), c.files.begin(), c.files.end());
    CommandResult run = RunPlot(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // With both a letter and a missing file, both messages must appear: the command goes on to the
    // second file after the first fails, and the missing file decides the status, 1.
    for (const std::string& m : c.messages) EXPECT_NE(run.err.find("korvab-plot: " + m), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(Path("out"))) << "pictures were written despite the error";
  }
}

TEST_F(Command, OutputDirectoryIsCreatedOrItsFailureReported) {
  std::string data = Write("QUAKE1.050", KnownFile("RUN", "MOTION", " .050"));
  // Neither "new" nor "deeper" exists yet, so the command has to create both levels.
  CommandResult run = RunPlot({"--output-dir=" + Path("new/deeper"), data});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(Path("new/deeper/QUAKE1_tripartite.svg")));
  EXPECT_TRUE(std::filesystem::exists(Path("new/deeper/QUAKE1_psa.svg")));

  std::string blocker = Write("plainfile", "x");
  // A directory cannot be made below a plain file whatever the user's permissions, so this failure
  // also occurs when the tests run as root.
  run = RunPlot({"-o", blocker + "/sub", data});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("korvab-plot: " + blocker + "/sub: cannot create the output directory"), std::string::npos)
      << run.err;
}

bool OnPath(const char* program) {
  // std::system passes the text to the shell, whose built-in "command -v" exits with 0 when the
  // program is found; its output is thrown away.
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool StartsWith(const std::string& bytes, const std::string& signature) {
  // compare cuts the range to the bytes there are, so an empty or short string gives false.
  // ReadFile returns an empty string for a file it cannot open, so a missing picture fails the
  // check without an exception.
  return bytes.compare(0, signature.size(), signature) == 0;
}

const std::string PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// An independent SVG renderer accepts both pictures, the escaped title included.
TEST_F(Command, SvgRendersToPngWithAnotherRenderer) {
  if (!OnPath("rsvg-convert")) {
    GTEST_SKIP() << "rsvg-convert is not on PATH: needs the Debian package librsvg2-bin (tools/install-deps)";
  }
  // Copied raw into the SVG, the "&" and "<" would be read as markup, and a lone byte 0xC9 is not
  // valid UTF-8, so an XML parser would reject the file.
  std::string data = Write("QUAKE1.050", KnownFile("A&B <TEST> \"RUN\"", "MOTION \xc9TE", " .050"));
  ASSERT_EQ(RunPlot({"-o", Path("out"), data}).status, 0);
  for (const char* picture : {"QUAKE1_tripartite", "QUAKE1_psa"}) {
    std::string svg = Path("out/") + picture + ".svg";
    // The name ends in ".rsvg.png" to keep this picture apart from the ".png" that the command
    // itself writes with --png.
    std::string png = Path("out/") + picture + ".rsvg.png";
    std::string command = "rsvg-convert -o '" + png + "' '" + svg + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(StartsWith(ReadFile(png), PNG_SIGNATURE)) << png;
  }
}

TEST_F(Command, PngAndPdfComeFromCairo) {
  std::string data = Write("QUAKE1.050", KnownFile("RUN", "MOTION", " .050"));
  CommandResult run = RunPlot({"-o", Path("out"), "--png", "--pdf", data});
  // Without cairo the refusal is checked first and the test skipped after that, so such a build
  // still has its status and message tested.
  if (!CairoOutputAvailable()) {
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("this build writes SVG only"), std::string::npos) << run.err;
    GTEST_SKIP() << "built without cairo: needs the Debian package libcairo2-dev (tools/install-deps), then a new "
                    "cmake configuration";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* picture : {"QUAKE1_tripartite", "QUAKE1_psa"}) {
    std::string base = Path("out/") + picture;
    EXPECT_TRUE(StartsWith(ReadFile(base + ".png"), PNG_SIGNATURE)) << base;
    EXPECT_TRUE(StartsWith(ReadFile(base + ".pdf"), "%PDF-")) << base;
    // Standard output lists each written path on a line of its own, hence the newline in the
    // searched text.
    EXPECT_NE(run.out.find(base + ".png\n"), std::string::npos);
    EXPECT_NE(run.out.find(base + ".pdf\n"), std::string::npos);
  }
}

}  // namespace
