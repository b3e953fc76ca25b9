// The work of the double-precision RotD's search for the continuous peaks (precise_rotd.h), per band
// of periods (T < 2 DT, 2 to 10 DT, above 10 DT): the share of intervals past the bound over every
// angle, of (interval, angle) pairs given an angle's own test, and of those refined; with the time on
// one thread. On El Centro NS with itself 2 s later at 70 % (0.02 s), and on the Loma Prieta pair
// of ../shared/data (360 and 270, 0.005 s, over their common length), at the 143 standard periods,
// 5 damping ratios and 180 angles. Run by hand: build/rotd_counts (docs/kernel.md shows its table).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frequency_file.h"
#include "precise_rotd.h"
#include "record_file.h"

namespace {

std::vector<double> InCm(const Record& r) {
  const double toCm = UnitsToG(r.units) * 981.0;
  std::vector<double> out;
  for (float v : r.acc) out.push_back(static_cast<double>(v) * toCm);
  return out;
}

bool Read(const std::string& path, const ReadOptions& options, Record& out) {
  RecordResult r = ReadRecordFile(path, options);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return false;
  }
  out = *r.record;
  return true;
}

void Report(const char* name, std::vector<double> a1, std::vector<double> a2, double dt,
            const std::vector<float>& periods) {
  const std::size_t n = std::min(a1.size(), a2.size());
  a1.resize(n);
  a2.resize(n);
  precise::RotDPair pair;
  pair.acc1 = a1;
  pair.acc2 = a2;
  pair.dt = dt;
  const double damping[] = {0.0, 0.02, 0.05, 0.10, 0.20};
  precise::AngleSearchCounts band[3];
  double seconds[3] = {};
  std::vector<double> peaks(180), points(180);
  for (float T : periods) {
    const int b = T < 2 * dt ? 0 : T <= 10 * dt ? 1 : 2;
    for (double zeta : damping) {
      const auto start = std::chrono::steady_clock::now();
      precise::PeaksOverAngles(pair, T, zeta, 180, peaks, points, &band[b]);
      seconds[b] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  const char* names[] = {"T < 2 DT", "2-10 DT", "> 10 DT"};
  std::printf("%s (%zu points at %g s):\n", name, n, dt);
  for (int b = 0; b < 3; ++b) {
    const precise::AngleSearchCounts& c = band[b];
    const double pairs = static_cast<double>(c.intervals) * 180.0;
    std::printf("  %-9s past the bound over every angle %5.1f %%, angle tests %5.2f %%, refined %6.3f %%, %.3f s\n",
                names[b], 100.0 * static_cast<double>(c.screened) / static_cast<double>(c.intervals),
                100.0 * static_cast<double>(c.tested) / pairs, 100.0 * static_cast<double>(c.refined) / pairs,
                seconds[b]);
  }
}

}  // namespace

int main() {
  const std::string source = KORVAB_SOURCE_DIR, data = source + "/../shared/data/";
  const FrequencyFile standard = ReadFrequencyFile(source + "/data/FREQ.DAT", 143);
  if (standard.status != FrequencyFile::Status::Ok) {
    std::fprintf(stderr, "%s\n", standard.message.c_str());
    return 1;
  }
  Record el, lp360, lp270;
  ReadOptions columns;
  columns.dt = 0.02;
  columns.units = Units::G;
  if (!Read(data + "elcentro_ns.txt", columns, el) || !Read(data + "loma_prieta_1989_sf_shafter_360.smc", {}, lp360) ||
      !Read(data + "loma_prieta_1989_sf_shafter_270.smc", {}, lp270)) {
    return 1;
  }
  const std::vector<double> ns = InCm(el);
  std::vector<double> later(ns.size());
  for (std::size_t i = 0; i < ns.size(); ++i) later[(i + 100) % ns.size()] = ns[i] * 0.7;
  Report("El Centro NS and itself 2 s later at 70 %", ns, later, el.dt, standard.PER);
  Report("Loma Prieta, SF Shafter 360 and 270", InCm(lp360), InCm(lp270), lp360.dt, standard.PER);
  return 0;
}
