// The work of the double-precision oscillator's peaks between the points on real records, by band of
// period: the share of intervals kept as candidates and refined, the share of the lanes' blocks
// stepped a second time, and the refinement's share of the time, for the standard periods and the
// damping ratios 0, 0.02, 0.05, 0.10, 0.20 (one thread).
//   precise_bands [KERNEL [DATA_DIR]]     (default: the best kernel, ../shared/data beside the source)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "precise_kernel.h"
#include "record_file.h"

namespace {

std::vector<double> StandardPeriods() {
  std::ifstream in(std::string(KORVAB_SOURCE_DIR) + "/data/FREQ.DAT");
  std::vector<double> periods;
  for (double f; in >> f;) periods.push_back(1.0 / f);
  return periods;
}

struct Band {
  const char* name;
  double below;  // periods below this many steps (and at or above the previous band's)
};

}  // namespace

int main(int argc, char** argv) {
  const PreciseKernel* kernel = argc > 1 ? PreciseKernelNamed(argv[1]) : BestPreciseKernel();
  if (!kernel) {
    std::fprintf(stderr, "precise_bands: no kernel '%s' on this processor\n", argv[1]);
    return 2;
  }
  const std::string data = argc > 2 ? argv[2] : std::string(KORVAB_SOURCE_DIR) + "/../shared/data";
  const char* files[] = {"elcentro_ns.txt", "loma_prieta_1989_sf_shafter_360.smc", "loma_prieta_1989_sf_shafter_270.smc"};
  const double damping[] = {0.0, 0.02, 0.05, 0.10, 0.20};
  const Band bands[] = {{"T < 2 DT", 2.0}, {"2-10 DT", 10.0}, {"> 10 DT", 1e300}};
  const std::vector<double> periods = StandardPeriods();
  std::printf("kernel %s, %zu periods x 5 damping ratios\n", kernel->name, periods.size());
  std::printf("%-38s %-9s %5s %12s %10s %10s %10s\n", "record", "band", "T", "intervals", "candidates", "refined",
              "blocks 2x");
  for (const char* file : files) {
    ReadOptions options;
    options.dt = 0.02;  // El Centro's plain column of g; the SMC files carry their own
    options.units = Units::G;
    const RecordResult read = ReadRecordFile(data + "/" + file, options);
    if (!read) {
      std::fprintf(stderr, "precise_bands: %s\n", read.error.c_str());
      return 1;
    }
    const Record& rec = *read.record;
    std::vector<double> acc(rec.acc.size());
    const double toCm = UnitsToG(rec.units) * 981.0;
    for (std::size_t i = 0; i < acc.size(); ++i) acc[i] = static_cast<double>(rec.acc[i]) * toCm;
    PreciseRecord r;
    r.acc = acc;
    r.dt = rec.dt;
    double low = 0.0;
    PeakSearchCounts all;
    double seconds = 1e300;
    for (const Band& band : bands) {
      std::vector<PreciseOscillator> tasks;
      int count = 0;
      for (const double T : periods) {
        if (!(T >= low * r.dt && T < band.below * r.dt)) continue;
        ++count;
        for (const double zeta : damping) {
          PreciseOscillator o;
          o.period = T;
          o.zeta = zeta;
          tasks.push_back(o);
        }
      }
      low = band.below;
      PeakSearchCounts c;
      PreciseResponses(r, tasks, *kernel, &c);
      const double intervals = 3.0 * static_cast<double>(c.intervals);
      std::printf("%-38s %-9s %5d %12lld %9.4f%% %9.4f%% %9.2f%%\n", file, band.name, count, c.intervals,
                  intervals > 0 ? 100.0 * static_cast<double>(c.candidates) / intervals : 0.0,
                  intervals > 0 ? 100.0 * static_cast<double>(c.refined) / intervals : 0.0,
                  c.blocks > 0 ? 100.0 * static_cast<double>(c.blocksStepped) / static_cast<double>(c.blocks) : 0.0);
    }
    // The whole spectrum, the best of several runs, and the refinement's share of it.
    std::vector<PreciseOscillator> tasks;
    for (const double zeta : damping) {
      for (const double T : periods) {
        PreciseOscillator o;
        o.period = T;
        o.zeta = zeta;
        tasks.push_back(o);
      }
    }
    for (int rep = 0; rep < 20; ++rep) {
      PeakSearchCounts c;
      const auto start = std::chrono::steady_clock::now();
      PreciseResponses(r, tasks, *kernel, &c);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (s < seconds) seconds = s, all = c;
    }
    std::printf("%-38s all: %.2f ms, %.3f ns per oscillator interval, refinement %.1f%% of the time\n", file,
                seconds * 1e3, seconds * 1e9 / static_cast<double>(all.intervals), 100.0 * all.refineSeconds / seconds);
  }
  return 0;
}
