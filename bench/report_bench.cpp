// Speed of writing El Centro's report (examples/elcentro: 143 periods, 5 damping ratios): the deck
// read and the responses computed once, then the report written from them, block by block as the run
// writes it, with its 5 spectral data files (option W) and without them (the same deck with column
// 66 blank). Each iteration ends as a run does: the report closed and the outputs put in place.
// The bytes are checked first against those the program itself writes for the same deck.
//
//   build/report_bench
//
// Counters, in microseconds of the median iteration: front (option listing, title page, header
// cards, summary), times (the times pages, with the console's progress lines), tables (the spectral
// tables), data_files (the 5 files and their confirmation lines), close (the report written out and
// the outputs renamed into place). BM_ProgressLines: the 715 progress lines alone, each a record sent
// to standard output (here /dev/null).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "deck.h"
#include "kernel.h"
#include "motion_prep.h"
#include "period_set.h"
#include "report.h"
#include "run_files.h"
#include "run_options.h"
#include "spectrum.h"
#include "unit.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory with the example's files, and the deck without option W beside it.
std::string PrepareDirectory() {
  char dir[] = "/tmp/korvab-report-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  const std::string d = dir;
  const std::string copy = "cp " KORVAB_SOURCE_DIR "/examples/elcentro/* " + d + "/";
  if (std::system(copy.c_str()) != 0) std::abort();
  std::string deck = Slurp(d + "/elcentro.inp");
  if (deck.size() < 66 || deck[65] != 'W') std::abort();
  deck[65] = ' ';
  std::ofstream(d + "/nofiles.inp", std::ios::binary) << deck;
  // What the program writes for each deck.
  for (const char* name : {"elcentro", "nofiles"}) {
    const std::string run = "cd " + d + " && mkdir -p program-" + name + " && cp FREQ.DAT elcentro.dat " + name +
                            ".inp program-" + name + "/ && cd program-" + name + " && " KORVAB_PROGRAM " " + name +
                            ".inp report.lst >/dev/null 2>&1";
    if (std::system(run.c_str()) != 0) std::abort();
  }
  return d;
}

const std::string& Directory() {
  static const std::string dir = PrepareDirectory();
  return dir;
}

// The run's values, as the driver holds them when the motion's responses are computed.
struct ElCentro {
  RunOptions run{};
  PeriodSet listed{};   // the period set as the option listing shows it
  PeriodSet periods{};
  Motion motion{};
  char cards[99][CARDLENGTH];
  float ACCCM[MAXPTS + 1];
  float TIMES[MAXPTS + 1];
  PreparedMotion prepared;
  MotionResponses responses;
  KeptTimes kept{};
  FixedRecordStorage<MAXPTS> workspace;
  SpectralTable tables[11];
};

void Check(DeckOutcome outcome) {
  if (outcome.status != DeckStatus::Ok) std::abort();
}

std::unique_ptr<ElCentro> ReadAndCompute(const char* deck) {
  auto e = std::make_unique<ElCentro>();
  char cause[200];
  if (!OpenUnit(LookUpUnit(DECK_UNIT), deck, true, OpenStatus::Old, cause, sizeof cause)) std::abort();
  Check(ReadOptionCard(e->run));
  Check(ReadDampingList(e->run));
  LabelStandardSet(e->periods);
  e->listed = e->periods;
  LoadStandardPeriods(e->periods);
  Motion& m = e->motion;
  Check(ReadNameCard(m));
  DefaultDataFormat(m);
  Check(ReadDataCard(m));
  ReadDatafileCard(m, 1);
  for (int k = 1; k <= e->run.NHEAD; ++k) Check(ReadHeaderCard(m, k, e->cards[k]));
  TimesFault fault;
  Check(ReadValues(m, fault));
  Check(FinishMotionInput(m, fault));
  CloseUnit(LookUpUnit(DECK_UNIT), nullptr, 0);
  e->prepared = PrepareMotion(m, e->periods, e->ACCCM, e->TIMES);
  ComputeResponses(e->run.DAMPS, e->run.NDAMP, e->prepared, e->periods, FastKernel(), e->workspace.View(), e->kept,
                   e->responses, nullptr, nullptr);
  for (int K = 1; K <= e->run.NDAMP; ++K) {
    e->tables[K] = AssembleTable(e->responses.at[K], e->periods, e->prepared.PGAG);
  }
  return e;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Blocks {
  double front = 0, times = 0, tables = 0, files = 0, close = 0;
};

// The report from the values, as ProcessMotion and the end of the run write it.
Blocks WriteReport(const ElCentro& e) {
  Blocks b;
  const auto t0 = Clock::now();
  char cause[200];
  const FileUse reportUse{"the report", true, false, "name another report file", "", "report"};
  if (!OpenUnit(LookUpUnit(REPORT_UNIT), "report.lst", false, OpenStatus::Unknown, cause, sizeof cause,
                &reportUse)) {
    std::abort();
  }
  PrintOptionListing(e.run, e.listed);
  PrintTitlePage(e.run, e.motion);
  if (e.run.NHEAD != 0) {
    PrintHeaderHeading();
    for (int k = 1; k <= e.run.NHEAD; ++k) PrintCardEcho(e.cards[k]);
  }
  PrintMotionSummary(e.prepared);
  auto t1 = Clock::now();
  b.front = Seconds(t0, t1);
  for (int K = 1; K <= e.run.NDAMP; ++K) {
    const float DAMP = e.run.DAMPS[K];
    WriteTimesPages(1, e.run, e.motion, e.periods, DAMP, e.responses.at[K], e.responses.cmpmax);
    const auto t2 = Clock::now();
    PrintSpectralTable(e.run, e.motion, e.periods, DAMP, e.tables[K]);
    const auto t3 = Clock::now();
    WriteDataFile(1, e.run, e.motion, e.periods, DAMP, e.tables[K]);
    const auto t4 = Clock::now();
    b.times += Seconds(t1, t2);
    b.tables += Seconds(t2, t3);
    b.files += Seconds(t3, t4);
    t1 = t4;
  }
  if (!CloseUnit(LookUpUnit(REPORT_UNIT), cause, sizeof cause)) std::abort();
  CloseUnit(LookUpUnit(CONSOLE_UNIT), nullptr, 0);  // ends the progress line, as the end of the run does
  if (PlaceOutputFiles(0) != 0) std::abort();
  HoldStopSignals(false);
  b.close = Seconds(t1, Clock::now());
  return b;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Standard output to /dev/null while a benchmark runs: the progress lines go there.
struct QuietStandardOutput {
  int saved;
  QuietStandardOutput() : saved(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStandardOutput() {
    dup2(saved, 1);
    close(saved);
  }
};

void BM_ElCentroReport(benchmark::State& state, const char* deck, const char* program) {
  const std::string& dir = Directory();
  if (chdir(dir.c_str()) != 0) std::abort();
  const std::unique_ptr<ElCentro> e = ReadAndCompute(deck);
  std::vector<std::string> files{"report.lst"};
  if (e->run.WRT[0] == 'W') {
    for (const char* f : {"ELCNS.000", "ELCNS.020", "ELCNS.050", "ELCNS.100", "ELCNS.200"}) files.emplace_back(f);
  }
  {
    QuietStandardOutput quiet;
    WriteReport(*e);
  }
  for (const std::string& f : files) {
    if (Slurp(f) != Slurp(std::string(program) + "/" + f)) {
      state.SkipWithError(("the bytes of " + f + " differ from the program's").c_str());
      return;
    }
  }
  std::vector<double> total, front, times, tables, data, close;
  {
    QuietStandardOutput quiet;
    for (auto _ : state) {
      const Blocks b = WriteReport(*e);
      const double all = b.front + b.times + b.tables + b.files + b.close;
      total.push_back(all);
      front.push_back(b.front);
      times.push_back(b.times);
      tables.push_back(b.tables);
      data.push_back(b.files);
      close.push_back(b.close);
      state.SetIterationTime(all);
    }
  }
  state.counters["front_us"] = Median(front) * 1e6;
  state.counters["times_us"] = Median(times) * 1e6;
  state.counters["tables_us"] = Median(tables) * 1e6;
  state.counters["data_files_us"] = Median(data) * 1e6;
  state.counters["close_us"] = Median(close) * 1e6;
  state.counters["total_us"] = Median(total) * 1e6;
}
BENCHMARK_CAPTURE(BM_ElCentroReport, with_data_files, "elcentro.inp", "program-elcentro")
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ElCentroReport, without_data_files, "nofiles.inp", "program-nofiles")
    ->UseManualTime()->Unit(benchmark::kMicrosecond);

// The console's progress lines of El Centro's times pages alone.
void BM_ProgressLines(benchmark::State& state) {
  QuietStandardOutput quiet;
  for (auto _ : state) {
    for (int K = 1; K <= 5; ++K) {
      for (int J = 1; J <= 143; ++J) ShowProgress(1, 0.05f, 0.01f * static_cast<float>(J));
    }
  }
  CloseUnit(LookUpUnit(CONSOLE_UNIT), nullptr, 0);
  state.SetItemsProcessed(state.iterations() * 715);
}
BENCHMARK(BM_ProgressLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
