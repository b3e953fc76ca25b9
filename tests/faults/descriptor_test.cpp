// Runs of the built program with its standard descriptors closed, or with the report named as the
// file that standard output or standard error already is.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_decks.h"

namespace {

using namespace faults;

// The text without the progress records: "\r Currently processing ..." of `length` bytes each.
std::string WithoutProgress(const std::string& text, std::size_t length) {
  const std::string mark = "\r Currently processing";
  std::string rest;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(mark, at)) != std::string::npos; at = found + length) {
    rest.append(text, at, found - at);
  }
  rest.append(text, std::min(at, text.size()), std::string::npos);
  return rest;
}

// Whether every line of the report comes in `text` in its order, each where the one before ended or later.
bool HoldsEveryLineInOrder(const std::string& text, const std::string& report) {
  std::size_t at = 0, from = 0;
  while (from < report.size()) {
    std::size_t end = report.find("\r\n", from);
    end = end == std::string::npos ? report.size() : end + 2;
    const std::size_t found = text.find(report.substr(from, end - from), at);
    if (found == std::string::npos) return false;
    at = found + (end - from);
    from = end;
  }
  return true;
}

TEST(Descriptors, ClosedStandardDescriptors) {
  // Each case run twice, with the descriptor closed and open: the same status, files and bytes; with
  // it closed, what it would have carried goes nowhere.
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool closeOutput, closeError;
    int status;
  } CASES[] = {
      {"progress lines", {"elcentro.inp", "r.lst"}, true, false, 0},
      {"a missing deck", {"absent.inp", "r.lst"}, false, true, 1},
      {"a missing data file", {"deck.inp", "r.lst"}, false, true, 1},
      {"both", {"deck.inp", "r.lst"}, true, true, 1},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    Outcome outcome[2];
    std::vector<std::string> files[2];
    std::string report[2];
    for (int closed = 0; closed < 2; ++closed) {
      Scratch s;
      s.CopyElCentro();
      WriteBytes(s.work() / "deck.inp", DataFileDeck("absent.dat"));
      Limits limits;
      limits.closeOutput = closed && c.closeOutput;
      limits.closeError = closed && c.closeError;
      outcome[closed] = s.Run(c.args, limits);
      files[closed] = s.Files();
      report[closed] = ReadBytes(s.work() / "r.lst");
      EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
    }
    EXPECT_EQ(outcome[0].status, c.status) << outcome[0].err;
    EXPECT_EQ(outcome[1].status, c.status);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(report[1], report[0]);
    EXPECT_FALSE(Contains(report[1], "Currently processing"));
    EXPECT_FALSE(Contains(report[1], "korvab:"));
    if (c.closeOutput) {
      EXPECT_EQ(outcome[1].out, "");
    }
    if (c.closeError) {
      EXPECT_EQ(outcome[1].err, "");
      EXPECT_NE(outcome[0].err, "");
    }
  }
}

TEST(Descriptors, ReportThroughStandardOutputOrError) {
  // The report named as the open file of descriptor 1 or 2 is written through that descriptor, after
  // what it already carries, instead of over it.
  Scratch ref;
  ref.CopyElCentro();
  const Outcome plain = ref.Run({"elcentro.inp", "r.lst"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string report = ReadBytes(ref.work() / "r.lst");
  // The progress records are all of one length: that of the first.
  ASSERT_TRUE(StartsWith(plain.out, "\r Currently processing"));
  const std::size_t record = plain.out.find('\r', 1);
  ASSERT_NE(record, std::string::npos);
  std::vector<std::string> files = ref.Files();
  files.erase(std::find(files.begin(), files.end(), "r.lst"));
  const struct {
    const char* name;  // "../stdout" is the file standard output goes to, beside the working directory
    int fd;
  } CASES[] = {
      {"/dev/stdout", 1}, {"/dev/fd/1", 1}, {"../stdout", 1}, {"/dev/stderr", 2}, {"../stderr", 2},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.CopyElCentro();
    const Outcome o = s.Run({"elcentro.inp", c.name});
    EXPECT_EQ(o.status, 0);
    if (c.fd == 1) {
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(o.out.size(), report.size() + plain.out.size());
      EXPECT_TRUE(HoldsEveryLineInOrder(WithoutProgress(o.out, record), report));
    } else {
      EXPECT_EQ(o.err, report);
      EXPECT_EQ(o.out, plain.out);
    }
    EXPECT_EQ(s.Files(), files);
    EXPECT_EQ(s.Temporaries(), std::vector<std::string>{});
  }
}

// Standard output's bytes are held while it is not a terminal: with both streams in one file they
// still come in the order of writing, and a console that cannot be written still stops the run at
// once, before the data files, with the console's message.
TEST(Descriptors, ConsoleBytesKeepTheirPlace) {
  const TwoMotions two = ElCentroTwice();
  std::string second = two.second;
  second.replace(second.find("elcentro.dat"), 12, "absent.dat  ");
  const struct {
    const char* what;
    std::string deck;
    const char* redirect;
  } CASES[] = {
      {"both streams in one file", two.first + second, ">both 2>&1"},
      {"a full device", two.first + two.second, ">/dev/full 2>err"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    if (std::string(c.redirect).find("/dev/full") != std::string::npos && !fs::exists("/dev/full")) continue;
    Scratch apart, together;
    for (Scratch* s : {&apart, &together}) {
      s->CopyElCentro();
      WriteBytes(s->work() / "two.inp", c.deck);
    }
    const Outcome o = apart.Run({"two.inp", "r.lst"});
    const std::string command = "cd '" + together.work().string() + "' && exec '" + PROGRAM + "' two.inp r.lst " +
                                c.redirect + " </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (std::string(c.what) == "both streams in one file") {
      EXPECT_EQ(WEXITSTATUS(status), o.status);
      EXPECT_EQ(o.status, 1) << o.err;
      // The message comes before the console's open line is ended, at the end of the run.
      ASSERT_TRUE(EndsWithCrLf(o.out));
      const std::string both = ReadBytes(together.work() / "both");
      EXPECT_EQ(both, o.out.substr(0, o.out.size() - 2) + o.err + "\r\n");
      fs::remove(together.work() / "both");
      EXPECT_EQ(together.Files(), apart.Files());
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(ReadBytes(together.work() / "err"), "korvab: the console: WRITE: No space left on device\n");
      for (const std::string& f : together.Files()) EXPECT_EQ(f.find("ELCNS."), std::string::npos) << f;
    }
  }
}

}  // namespace
