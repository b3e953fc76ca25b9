// The double-precision oscillator: nanoseconds per oscillator interval, peaks between the points
// included, for each kernel the processor runs, on 20,000 points x 143 periods x 5 damping ratios
// (one thread); the shares of intervals kept as candidates and refined, of the lanes' blocks stepped
// again, and the refinement's share of the time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "precise_kernel.h"

namespace {

// A 20,000-point record at 0.01 s: a sum of decaying sinusoids under an envelope, in cm/s^2.
const std::vector<double>& Record() {
  static const std::vector<double> acc = [] {
    std::vector<double> a(20000);
    for (int i = 0; i < 20000; ++i) {
      const double t = i * 0.01, envelope = t * std::exp(-t / 40.0) / 40.0;
      a[static_cast<std::size_t>(i)] = 300.0 * envelope *
          (std::sin(2.1 * t) + 0.7 * std::sin(7.3 * t + 1.0) + 0.5 * std::sin(19.0 * t + 2.0) + 0.3 * std::sin(41.0 * t));
    }
    return a;
  }();
  return acc;
}

std::vector<PreciseOscillator> StandardTasks() {
  std::vector<PreciseOscillator> tasks;
  for (int j = 0; j < 143; ++j) {
    for (const double zeta : {0.0, 0.02, 0.05, 0.10, 0.20}) {
      PreciseOscillator o;
      o.period = 0.01 * std::pow(2000.0, j / 142.0);
      o.zeta = zeta;
      tasks.push_back(o);
    }
  }
  return tasks;
}

void PreciseSpectrum(benchmark::State& state, const PreciseKernel* kernel) {
  if (!kernel->supported()) {
    state.SkipWithError("the processor does not run this kernel");
    return;
  }
  PreciseRecord r;
  r.acc = Record();
  r.dt = 0.01;
  std::vector<PreciseOscillator> tasks = StandardTasks();
  PeakSearchCounts counts;
  std::chrono::steady_clock::duration elapsed{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    PreciseResponses(r, tasks, *kernel, &counts);
    benchmark::DoNotOptimize(tasks.data());
    elapsed += std::chrono::steady_clock::now() - start;
  }
  const double intervals = static_cast<double>(counts.intervals);
  state.counters["ns_per_interval"] =
      benchmark::Counter(intervals, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.counters["refined_share"] = static_cast<double>(counts.refined) / (3.0 * intervals);
  state.counters["candidate_share"] = static_cast<double>(counts.candidates) / (3.0 * intervals);
  if (counts.blocks > 0) state.counters["blocks_again"] = static_cast<double>(counts.blocksStepped) / static_cast<double>(counts.blocks);
  state.counters["refine_time_share"] = counts.refineSeconds / std::chrono::duration<double>(elapsed).count();
}

const int registered = [] {
  for (const PreciseKernel& k : PreciseKernels()) {
    benchmark::RegisterBenchmark((std::string("PreciseSpectrum/") + k.name).c_str(), PreciseSpectrum, &k)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
