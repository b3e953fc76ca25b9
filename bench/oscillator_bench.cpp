// Speed of the oscillator routines and of a whole run. Figures: time per oscillator step (per_step)
// and time per run.
//
//   build/korvab_bench                     everything
//   build/korvab_bench --benchmark_filter=Step
//
// On a machine whose speed drifts, compare the kernels with the baseline in one interleaved run
// (30 repetitions of each, in random order):
//   build/korvab_bench --benchmark_filter='Baseline|Fast' --benchmark_repetitions=30
//                      --benchmark_enable_random_interleaving=true
// KORVAB_KERNEL chooses the kernel of the fast benchmarks and of the whole runs as it does the
// program's (exact, fast, sse2, avx2, ...; unset or empty: fast).
// The whole process against the baseline loop's time for the same work (baseline_ratio):
//   build/korvab_bench --benchmark_filter='WholeRun(Fast|ElCentro)' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "extended.h"
#include "kernel.h"
#include "kernel_testing.h"
#include "motion_prep.h"
#include "oscillator.h"
#include "spectrum.h"
#include "thread_pool.h"

namespace {

// The kernel KORVAB_KERNEL names, as the program takes it.
KernelChoice BenchKernel() {
  static const KernelChoice kernel = [] {
    const char* name = std::getenv("KORVAB_KERNEL");
    const std::optional<KernelChoice> k = name && *name ? KernelNamed(name) : FastKernel();
    if (!k) {
      std::fprintf(stderr, "KORVAB_KERNEL=%s: this processor runs %s\n", name, KernelNames().c_str());
      std::exit(2);
    }
    return *k;
  }();
  return kernel;
}

constexpr int NPOINTS = 20000;
constexpr float DT = 0.01f;
constexpr int NSTD = 143;

// A 20,000-point record in cm/sec**2 and its time axis, 1-based like the program's arrays.
struct Record {
  std::vector<float> ACC = std::vector<float>(NPOINTS + 2);
  std::vector<float> TIM = std::vector<float>(NPOINTS + 2);
  Record() {
    unsigned seed = 12345;
    for (int k = 1; k <= NPOINTS; ++k) {
      seed = seed * 1103515245u + 12345u;
      double noise = ((seed >> 8) & 0xffff) / 65536.0 - 0.5;
      double t = (k - 1) * DT;
      double g = 0.3 * std::exp(-0.02 * t) * (std::sin(6.1 * t) + 0.5 * std::sin(17.3 * t)) + 0.05 * noise;
      ACC[k] = static_cast<float>(g * 981.0);
      TIM[k] = R(X(k - 1) * X(DT));
    }
  }
};

const Record& TheRecord() {
  static const Record r;
  return r;
}

// The standard period set: 143 periods from 0.01 s to 20 s.
std::vector<float> StandardPeriods() {
  std::vector<float> per(NSTD + 1);
  for (int k = 1; k <= NSTD; ++k) {
    float f = static_cast<float>(0.05 * std::pow(2000.0, (k - 1) / 142.0));
    per[NSTD + 1 - k] = 1.0f / f;
  }
  return per;
}

// Periods of the standard set that CMPMAX takes at DT = 0.01 (10 steps or more).
std::vector<float> LongPeriods() {
  std::vector<float> out;
  for (float p : StandardPeriods()) {
    if (p > 0.0f && X(p) >= X(DT) * 10.0L) out.push_back(p);
  }
  return out;
}

void SetPerStep(benchmark::State& state, double stepsPerIteration) {
  state.counters["per_step"] = benchmark::Counter(
      stepsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CmpmaxStep(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = LongPeriods();
  float RMAX[4], TMAX[4];
  for (auto _ : state) {
    for (float PER : periods) {
      const OscillatorTask f = OscillatorOf(PER, 0.05f);
      CMPMAX(0.0f, NPOINTS - 1, r.ACC.data(), f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD, 0.05f, DT, RMAX, TMAX);
      benchmark::DoNotOptimize(RMAX);
    }
  }
  SetPerStep(state, static_cast<double>(periods.size()) * (NPOINTS - 1));
}
BENCHMARK(BM_CmpmaxStep)->Unit(benchmark::kMillisecond);

// UCMPMX over the periods where every interval takes one substep.
void BM_UcmpmxStepOneSubstep(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = LongPeriods();
  float RMAX[4], TMAX[4];
  for (auto _ : state) {
    for (float PER : periods) {
      const OscillatorTask f = OscillatorOf(PER, 0.05f);
      UCMPMX(0.0f, NPOINTS - 1, r.ACC.data(), r.TIM.data(), PER, f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD,
                   0.05f, RMAX, TMAX);
      benchmark::DoNotOptimize(RMAX);
    }
  }
  SetPerStep(state, static_cast<double>(periods.size()) * (NPOINTS - 1));
}
BENCHMARK(BM_UcmpmxStepOneSubstep)->Unit(benchmark::kMillisecond);

// The floor: the step formulas of CMPMAX in a bare loop, without the peak search or a call.
void BM_FloorStep(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = LongPeriods();
  const float* ACC = r.ACC.data();
  for (auto _ : state) {
    for (float PER : periods) {
      const float DAMP = 0.05f;
      const OscillatorTask f = OscillatorOf(PER, DAMP);
      const float CZ3 = R((X(DAMP) * 2.0L) / (X(f.OMEGA3) * X(DT)));
      const float RW2 = R(1.0L / X(f.OMEGA2));
      const float ZW = R(X(f.OMEGA) * X(DAMP));
      const Extended rwd = 1.0L / X(f.OMEGAD);
      const float RWD = R(rwd);
      const float ZWD = R(rwd * X(ZW));
      const float ZW2 = R(X(ZW) * 2.0L);
      const float EX = R(std::exp(-(X(ZW) * X(DT))));
      const float ES = R(std::sin(X(f.OMEGAD) * X(DT)) * X(EX));
      const Extended ec = std::cos(X(f.OMEGAD) * X(DT)) * X(EX);
      const float EC = R(ec);
      const float EP = R(ec * X(f.OMEGAD) - X(ZW) * X(ES));
      const float EQ = R(X(ZW) * X(EC) + X(ES) * X(f.OMEGAD));
      float X0 = 0.0f, V = 0.0f, AT = 0.0f;
      for (int I = 1; I <= NPOINTS - 1; ++I) {
        const Extended da = X(ACC[I + 1]) - X(ACC[I]);
        const float DA = R(da);
        const float DAW = R(da * X(RW2));
        const float AW = R(X(RW2) * X(ACC[I]));
        const float DAZ = R(X(CZ3) * X(DA));
        const float DAR = R(X(DAW) / X(DT));
        const float BH = R(X(X0) + X(AW) - X(DAZ));
        const Extended ch = X(V) * X(RWD) + X(ZWD) * X(BH) + X(RWD) * X(DAR);
        const float CH = R(ch);
        const float X1 = R(ch * X(ES) + X(BH) * X(EC) + X(DAZ) - X(AW) - X(DAW));
        const Extended v1 = X(CH) * X(EP) - X(BH) * X(EQ) - X(DAR);
        const float V1 = R(v1);
        AT = R(-(v1 * X(ZW2)) - X(f.OMEGA2) * X(X1));
        X0 = X1;
        V = V1;
      }
      benchmark::DoNotOptimize(X0);
      benchmark::DoNotOptimize(V);
      benchmark::DoNotOptimize(AT);
    }
  }
  SetPerStep(state, static_cast<double>(periods.size()) * (NPOINTS - 1));
}
BENCHMARK(BM_FloorStep)->Unit(benchmark::kMillisecond);

// The baseline to beat: the transition-matrix form of the same piecewise-exact solution in double
// precision, as independent spectrum codes write it: per period a 2 x 2 matrix for the state and one
// for the two accelerations of the step, then the three peaks with the steps where they occur.
// Returns the oscillator steps taken.
double BaselineLoop(const float* ACC, int points, const std::vector<float>& periods, double z, double dt) {
  for (float PER : periods) {
    const double w = 2.0 * 3.14159265358979323846 / PER, wd = w * std::sqrt(1.0 - z * z);
    const double e = std::exp(-z * w * dt), s = std::sin(wd * dt), c = std::cos(wd * dt);
    const double zr = z / std::sqrt(1.0 - z * z);
    const double a11 = e * (zr * s + c), a12 = e * s / wd;
    const double a21 = -w / std::sqrt(1.0 - z * z) * e * s, a22 = e * (c - zr * s);
    const double t1 = (2.0 * z * z - 1.0) / (w * w * dt), t2 = 2.0 * z / (w * w * w * dt);
    const double b11 = e * ((t1 + z / w) * s / wd + (t2 + 1.0 / (w * w)) * c) - t2;
    const double b12 = -e * (t1 * s / wd + t2 * c) - 1.0 / (w * w) + t2;
    const double b21 = -(a11 - 1.0) / (w * w * dt) - a12;
    const double b22 = -b21 - a12;
    double x = 0.0, v = 0.0, rd = 0.0, rv = 0.0, ra = 0.0;
    int td = 0, tv = 0, ta = 0;
    for (int i = 1; i <= points - 1; ++i) {
      const double a0 = ACC[i], a1 = ACC[i + 1];
      const double x1 = a11 * x + a12 * v + b11 * a0 + b12 * a1;
      const double v1 = a21 * x + a22 * v + b21 * a0 + b22 * a1;
      const double at = -(2.0 * z * w * v1 + w * w * x1);
      if (std::fabs(x1) >= rd) { rd = std::fabs(x1); td = i; }
      if (std::fabs(v1) >= rv) { rv = std::fabs(v1); tv = i; }
      if (std::fabs(at) >= ra) { ra = std::fabs(at); ta = i; }
      x = x1;
      v = v1;
    }
    benchmark::DoNotOptimize(rd + rv + ra + td + tv + ta);
  }
  return static_cast<double>(periods.size()) * (points - 1);
}

std::vector<float> BaselinePeriods() {
  std::vector<float> periods = StandardPeriods();
  periods.erase(periods.begin());  // element 0 is unused
  return periods;
}

void BM_BaselineDoubleStep(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = BaselinePeriods();
  double steps = 0.0;
  for (auto _ : state) steps = BaselineLoop(r.ACC.data(), NPOINTS, periods, 0.05, DT);
  SetPerStep(state, steps);
}
BENCHMARK(BM_BaselineDoubleStep)->Unit(benchmark::kMillisecond);

// The fast kernel over the same periods as BM_CmpmaxStep, and over the periods where UCMPMX takes
// every interval in one substep.
void BM_FastCmpmaxStep(benchmark::State& state) {
  const Record& r = TheRecord();
  std::vector<OscillatorTask> tasks;
  for (float PER : LongPeriods()) tasks.push_back(OscillatorOf(PER, 0.05f));
  KernelCounters counters;
  for (auto _ : state) {
    std::vector<OscillatorTask> t = tasks;
    if (!CmpmaxBatchNamed(KernelName(BenchKernel()), 0.0f, NPOINTS - 1, r.ACC.data(), DT, t.data(),
                          static_cast<int>(t.size()), &counters)) std::abort();
    benchmark::DoNotOptimize(t.data());
  }
  SetPerStep(state, static_cast<double>(tasks.size()) * (NPOINTS - 1));
  state.counters["exact_share"] = static_cast<double>(counters.exactSteps) / static_cast<double>(counters.steps);
}
BENCHMARK(BM_FastCmpmaxStep)->Unit(benchmark::kMillisecond);

void BM_FastUcmpmxStepOneSubstep(benchmark::State& state) {
  const Record& r = TheRecord();
  std::vector<OscillatorTask> tasks;
  for (float PER : LongPeriods()) tasks.push_back(OscillatorOf(PER, 0.05f));
  KernelCounters counters;
  for (auto _ : state) {
    std::vector<OscillatorTask> t = tasks;
    if (!UcmpmxBatchNamed(KernelName(BenchKernel()), 0.0f, NPOINTS - 1, r.ACC.data(), r.TIM.data(), t.data(),
                          static_cast<int>(t.size()), &counters)) std::abort();
    benchmark::DoNotOptimize(t.data());
  }
  SetPerStep(state, static_cast<double>(tasks.size()) * (NPOINTS - 1));
  state.counters["exact_share"] = static_cast<double>(counters.exactSteps) / static_cast<double>(counters.steps);
}
BENCHMARK(BM_FastUcmpmxStepOneSubstep)->Unit(benchmark::kMillisecond);

// All 143 standard periods with the routine the assembly chooses, fast kernel: the oscillator work of
// one damping ratio of the whole-run deck below, on a record prepared once as a motion is.
void BM_FastStandardSetStep(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = StandardPeriods();
  std::vector<OscillatorTask> cm, uc;
  for (int j = 1; j <= NSTD; ++j) {
    (X(periods[j]) >= X(DT) * 10.0L ? cm : uc).push_back(OscillatorOf(periods[j], 0.05f));
  }
  KernelCounters counters;
  static FixedRecordStorage<MAXPTS> storage;
  const PreparedRecord record = PrepareRecord(storage.View(), NPOINTS - 1, r.ACC.data(), r.TIM.data());
  for (auto _ : state) {
    std::vector<OscillatorTask> a = cm, b = uc;
    CmpmaxBatch(BenchKernel(), 0.0f, record, DT, a.data(), static_cast<int>(a.size()), &counters);
    UcmpmxBatch(BenchKernel(), 0.0f, record, b.data(), static_cast<int>(b.size()), &counters);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(counters.steps) / static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["exact_share"] = static_cast<double>(counters.exactSteps) / static_cast<double>(counters.steps);
}
BENCHMARK(BM_FastStandardSetStep)->Unit(benchmark::kMillisecond);

const float RUN_DAMPINGS[] = {0.0f, 0.02f, 0.05f, 0.1f, 0.2f};

// The oscillator work of the whole-run deck below, fast kernel: the standard set at its 5 damping
// ratios, computed together as the assembly computes a motion's spectra.
void FastRunStep(benchmark::State& state, int threads, int points) {
  const Record& r = TheRecord();
  static PeriodSet periods;
  static FixedRecordStorage<MAXPTS> storage;
  static MotionResponses responses;
  PreparedMotion motion;
  motion.NPTS = motion.NUSED = points;
  motion.IEQDT = 1;
  motion.DT = DT;
  motion.ACC = r.ACC.data();
  motion.TIM = r.TIM.data();
  const std::vector<float> per = StandardPeriods();
  periods.NPER = NSTD;
  for (int j = 1; j <= NSTD; ++j) periods.PER[j] = per[j];
  float damps[MAXDMP + 1] = {};
  const int ndamp = static_cast<int>(std::size(RUN_DAMPINGS));
  for (int k = 1; k <= ndamp; ++k) damps[k] = RUN_DAMPINGS[k - 1];
  KernelCounters counters;
  KeptTimes kept;
  ThreadPool pool(threads);
  for (auto _ : state) {
    ComputeResponses(damps, ndamp, motion, periods, BenchKernel(), storage.View(), kept, responses, &counters,
                     threads > 1 ? &pool : nullptr);
  }
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(counters.steps) / static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["exact_share"] = static_cast<double>(counters.exactSteps) / static_cast<double>(counters.steps);
}
void BM_FastRunStep(benchmark::State& state) { FastRunStep(state, 1, NPOINTS); }
BENCHMARK(BM_FastRunStep)->Unit(benchmark::kMillisecond);

// The same work on a pool of threads (the argument), and on short records (threads, points), where
// the run's threshold keeps the work on one thread until the pool pays; with the threshold set to 0
// these give the break-even point.
void BM_ThreadedRunStep(benchmark::State& state) { FastRunStep(state, static_cast<int>(state.range(0)), NPOINTS); }
BENCHMARK(BM_ThreadedRunStep)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ShortRecordRunStep(benchmark::State& state) {
  FastRunStep(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_ShortRecordRunStep)->Args({1, 10})->Args({15, 10})->Args({1, 20})->Args({15, 20})->Args({1, 40})->Args({15, 40})->Args({1, 160})->Args({15, 160})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The exact routines over the standard set, with the routine the assembly chooses; a step is a step
// of CMPMAX or a substep of UCMPMX.
void BM_ExactStandardSetStep(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = StandardPeriods();
  double steps = 0.0;
  for (int j = 1; j <= NSTD; ++j) {
    if (X(periods[j]) >= X(DT) * 10.0L) {
      steps += NPOINTS - 1;
    } else {
      for (int I = 1; I <= NPOINTS - 1; ++I) steps += SubstepCount(X(r.TIM[I + 1]) - X(r.TIM[I]), periods[j]);
    }
  }
  float RMAX[4], TMAX[4];
  for (auto _ : state) {
    for (int j = 1; j <= NSTD; ++j) {
      const OscillatorTask t = OscillatorOf(periods[j], 0.05f);
      if (X(t.PER) >= X(DT) * 10.0L) {
        CMPMAX(0.0f, NPOINTS - 1, r.ACC.data(), t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT, RMAX, TMAX);
      } else {
        UCMPMX(0.0f, NPOINTS - 1, r.ACC.data(), r.TIM.data(), t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD,
                     t.DAMP, RMAX, TMAX);
      }
      benchmark::DoNotOptimize(RMAX);
    }
  }
  SetPerStep(state, steps);
}
BENCHMARK(BM_ExactStandardSetStep)->Unit(benchmark::kMillisecond);

// The El Centro record of examples/elcentro (1,560 points at 0.02 s) at the standard periods and one
// damping ratio (5 %), computed as a run computes a motion, on a pool of threads (the argument): the
// C++ side of bench/python_bench.py, which times korvab.spectra on the same work.
void BM_ElCentroOneDamping(benchmark::State& state) {
  static Motion M;
  static PeriodSet P;
  static float ACCCM[MAXPTS + 1], TIMES[MAXPTS + 1];
  static FixedRecordStorage<MAXPTS> storage;
  static MotionResponses responses;
  std::FILE* in = std::fopen(KORVAB_SOURCE_DIR "/examples/elcentro/elcentro.dat", "r");
  if (!in) {
    state.SkipWithError("no examples/elcentro/elcentro.dat");
    return;
  }
  char line[256];
  int n = 0;
  while (std::fgets(line, sizeof line, in)) {
    if (line[0] == '#') continue;
    for (int at = 0; at + 10 <= static_cast<int>(std::strlen(line)) && n < MAXPTS; at += 10) {
      M.ACC[++n] = std::strtof(std::string(line + at, 10).c_str(), nullptr);
    }
  }
  std::fclose(in);
  M.IEQDT = 1;
  M.FACTOR = 1.0f;
  M.NPTS = M.NUSED = n;
  M.DT = 0.02f;
  const std::vector<float> per = StandardPeriods();
  P.NPER = NSTD;
  for (int j = 1; j <= NSTD; ++j) P.PER[j] = per[j];
  const float damps[] = {0.0f, 0.05f};
  const PreparedMotion motion = PrepareMotion(M, P, ACCCM, TIMES);
  const int threads = static_cast<int>(state.range(0));
  ThreadPool pool(threads);
  KeptTimes kept;
  for (auto _ : state) {
    ComputeResponses(damps, 1, motion, P, BenchKernel(), storage.View(), kept, responses, nullptr,
                     threads > 1 ? &pool : nullptr);
    benchmark::DoNotOptimize(responses.at[1][1].RMAX[1]);
  }
  state.counters["points"] = n;
}
BENCHMARK(BM_ElCentroOneDamping)->Arg(1)->Arg(AvailableProcessors())->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a whole run of the deck below spends in its oscillator calls: the same periods, dampings and
// routine choice, the calls alone.
void BM_OscillatorCallsOfRun(benchmark::State& state) {
  const Record& r = TheRecord();
  const std::vector<float> periods = StandardPeriods();
  float RMAX[4], TMAX[4];
  for (auto _ : state) {
    for (float DAMP : RUN_DAMPINGS) {
      for (int j = 1; j <= NSTD; ++j) {
        const float PER = periods[j];
        const OscillatorTask f = OscillatorOf(PER, DAMP);
        if (X(PER) >= X(DT) * 10.0L) {
          CMPMAX(0.0f, NPOINTS - 1, r.ACC.data(), f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD, DAMP, DT, RMAX, TMAX);
        } else {
          UCMPMX(0.0f, NPOINTS - 1, r.ACC.data(), r.TIM.data(), PER, f.OMEGA, f.OMEGA2, f.OMEGA3, f.OMEGAD,
                       DAMP, RMAX, TMAX);
        }
        benchmark::DoNotOptimize(RMAX);
      }
    }
  }
}
BENCHMARK(BM_OscillatorCallsOfRun)->Unit(benchmark::kMillisecond);

// A whole run of the program: one 20,000-point motion, the standard period set, 5 damping ratios.
// The whole-run benchmarks' folders: made under TMPDIR (else /tmp), removed when the process ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvab-bench-XXXXXX";
    if (!mkdtemp(name.data())) {
      std::perror(name.c_str());
      std::abort();
    }
    path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void PrepareRunDirectory(const std::string& d) {
  std::string copy = "cp " KORVAB_SOURCE_DIR "/tests/decks/reference/elcentro_as_it_stands/FREQ.DAT " + d + "/";
  if (std::system(copy.c_str()) != 0) std::abort();
  FILE* deck = std::fopen((d + "/bench.inp").c_str(), "w");
  std::fprintf(deck, "%-60s  %c %c 0%12d\n", "BENCHMARK RUN", ' ', ' ', 1);
  std::fprintf(deck, "5 0.0 0.02 0.05 0.1 0.2\n");
  std::fprintf(deck, "%-60s%-15s%5s\n", "SYNTHETIC 20000 POINTS", "(8F10.6)", "");
  std::fprintf(deck, "%5d%5d%10.2f%-20s\n", NPOINTS, 0, 0.01, "BENCH");
  std::fprintf(deck, "\n");
  const Record& r = TheRecord();
  for (int k = 1; k <= NPOINTS; ++k) {
    std::fprintf(deck, "%10.6f", r.ACC[k] / 981.0);
    if (k % 8 == 0 || k == NPOINTS) std::fprintf(deck, "\n");
  }
  std::fclose(deck);
}

// Runs the program in dir as its own process (standard output and error to /dev/null) and waits.
bool RunProgram(const std::string& dir, const char* kernel, const char* deck, const char* report) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env{std::string("KORVAB_KERNEL=") + kernel};
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "KORVAB_KERNEL=", 14) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(KORVAB_PROGRAM), const_cast<char*>(deck), const_cast<char*>(report), nullptr};
  pid_t pid;
  const int failed = posix_spawn(&pid, KORVAB_PROGRAM, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run of the baseline loop over the first 2,000 points of the record (the standard periods, one
// damping ratio), its time scaled to `steps` oscillator steps: about a millisecond and a half.
double BaselineSecondsFor(double steps) {
  const Record& r = TheRecord();
  static const std::vector<float> periods = BaselinePeriods();
  const auto start = std::chrono::steady_clock::now();
  const double done = BaselineLoop(r.ACC.data(), 2000, periods, 0.05, DT);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() / done * steps;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A whole run of the program, as a process, with every thread it takes by default, its time the
// benchmark's. Each run follows a run of the baseline loop, so that the two see the machine alike
// (its speed drifts from one second to the next): baseline_ratio is the median run's time over the
// median time of the baseline loop for the same oscillator work (steps: points - 1, times the periods
// and damping ratios, no substeps).
void WholeRun(benchmark::State& state, const std::string& dir, const char* kernel, const char* deck,
              const char* report, double baselineSteps) {
  std::vector<double> runs, baselines;
  for (auto _ : state) {
    baselines.push_back(BaselineSecondsFor(baselineSteps));
    const auto start = std::chrono::steady_clock::now();
    if (!RunProgram(dir, kernel, deck, report)) state.SkipWithError("the run failed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    runs.push_back(took.count());
    state.SetIterationTime(took.count());
  }
  state.counters["baseline_ms"] = Median(baselines) * 1e3;
  state.counters["baseline_ratio"] = Median(runs) / Median(baselines);
}

void PrepareElCentroDirectory(const std::string& d) {
  const std::string copy = "cp " KORVAB_SOURCE_DIR "/examples/elcentro/* " + d + "/";
  if (std::system(copy.c_str()) != 0) std::abort();
}

const std::string& RunDirectory() {
  static const ScratchDirectory dir;
  static const bool prepared = (PrepareRunDirectory(dir.path()), true);
  (void)prepared;
  return dir.path();
}
const std::string& ElCentroDirectory() {
  static const ScratchDirectory dir;
  static const bool prepared = (PrepareElCentroDirectory(dir.path()), true);
  (void)prepared;
  return dir.path();
}
constexpr double RUN_STEPS = (NPOINTS - 1) * double(NSTD) * 5;
constexpr double ELCENTRO_STEPS = (1560 - 1) * double(NSTD) * 5;

void BM_WholeRunFast(benchmark::State& state) {
  WholeRun(state, RunDirectory(), KernelName(BenchKernel()), "bench.inp", "bench.lst", RUN_STEPS);
}
void BM_WholeRunExact(benchmark::State& state) { WholeRun(state, RunDirectory(), "exact", "bench.inp", "bench.lst", RUN_STEPS); }
void BM_WholeRunElCentro(benchmark::State& state) {
  WholeRun(state, ElCentroDirectory(), KernelName(BenchKernel()), "elcentro.inp", "elcentro.lst", ELCENTRO_STEPS);
}
BENCHMARK(BM_WholeRunFast)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_WholeRunExact)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WholeRunElCentro)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
