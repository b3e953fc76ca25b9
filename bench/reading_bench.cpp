// Speed of reading a motion's values: 20,000 values from their bytes in a data file, through the
// record layer as the deck program reads them (ReadValues on unit 8: the file's records, format
// control, the field editor and the exact conversion), against strtof over the same fields cut from
// the same bytes. Each iteration times one of each, in turn, so that both see the machine alike.
//
//   build/reading_bench
//
// Counters: ns_per_value (the record layer, median iteration), strtof_ns (the same for strtof) and
// ratio, the first over the second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "deck.h"
#include "motion.h"
#include "unit.h"

namespace {

constexpr int NPOINTS = 20000;

// The values: an acceleration record in cm/sec**2, the bench's synthetic one (oscillator_bench.cpp).
std::vector<double> Values() {
  std::vector<double> v(NPOINTS);
  unsigned seed = 12345;
  for (int k = 0; k < NPOINTS; ++k) {
    seed = seed * 1103515245u + 12345u;
    const double noise = ((seed >> 8) & 0xffff) / 65536.0 - 0.5;
    const double t = k * 0.01;
    const double g = 0.3 * std::exp(-0.02 * t) * (std::sin(6.1 * t) + 0.5 * std::sin(17.3 * t)) + 0.05 * noise;
    v[static_cast<std::size_t>(k)] = static_cast<double>(static_cast<float>(g * 981.0));
  }
  return v;
}

// One data file: its format, the text of each field as printf writes it, the fields per line, and
// the scale of the values (1/981 for values in g).
struct Layout {
  const char* name;
  const char* datfmt;  // "*" for list-directed
  const char* printf;
  int perLine;
  double scale;
  int width;  // of a fixed field; 0 for list-directed
};

constexpr Layout LAYOUTS[] = {
    {"5E16.8", "(5E16.8)", "%16.8E", 5, 1.0, 16},            // as korvab-deck copies a record
    {"8F9.6", "(8F9.6)", "%9.6f", 8, 1.0 / 981.0, 9},        // values in g
    {"8F10.5", "(8F10.5)", "%10.5f", 8, 1.0, 10},            // values in cm/sec**2, as COSMOS V1 writes them
    {"free", "*", " %.7E", 5, 1.0, 0},                        // blank-separated, as PEER AT2 files hold them
};

struct DataFile {
  std::string path;
  std::string bytes;
};

DataFile Write(const Layout& l, const std::string& dir) {
  const std::vector<double> v = Values();
  DataFile f;
  f.path = dir + "/" + l.name + ".dat";
  for (int k = 0; k < NPOINTS; ++k) {
    char field[40];
    std::snprintf(field, sizeof field, l.printf, v[static_cast<std::size_t>(k)] * l.scale);
    f.bytes += field;
    if ((k + 1) % l.perLine == 0 || k + 1 == NPOINTS) f.bytes += '\n';
  }
  FILE* out = std::fopen(f.path.c_str(), "wb");
  if (!out || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size() || std::fclose(out) != 0) {
    std::abort();
  }
  return f;
}

const std::string& Directory() {
  static const std::string dir = [] {
    char d[] = "/tmp/korvab-reading-XXXXXX";
    if (!mkdtemp(d)) std::abort();
    return std::string(d);
  }();
  return dir;
}

// The deck program's reading: the data file connected to unit 8, its values read with the motion's
// format, the unit closed again.
void ReadThroughRecords(const Layout& l, const DataFile& f, Motion& motion) {
  std::memset(motion.DATFMT, ' ', sizeof motion.DATFMT);
  std::memcpy(motion.DATFMT, l.datfmt, std::strlen(l.datfmt));
  motion.NPTS = NPOINTS;
  motion.IUNIT = VALUES_UNIT;
  motion.IEQDT = 1;
  char cause[200];
  Unit& unit = LookUpUnit(VALUES_UNIT);
  if (!OpenUnit(unit, f.path.c_str(), true, OpenStatus::Old, cause, sizeof cause)) std::abort();
  TimesFault fault;
  if (ReadValues(motion, fault).status != DeckStatus::Ok) std::abort();
  CloseUnit(unit, nullptr, 0);
}

// strtof over the same fields: each fixed field cut from its line into a string of its own, each
// blank-separated one likewise.
void ReadThroughStrtof(const Layout& l, const DataFile& f, float* out) {
  const char* p = f.bytes.data();
  const char* const end = p + f.bytes.size();
  char field[64];
  int n = 0;
  while (p < end && n < NPOINTS) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) eol = end;
    if (l.width > 0) {
      for (const char* q = p; q + l.width <= eol && n < NPOINTS; q += l.width) {
        std::memcpy(field, q, static_cast<std::size_t>(l.width));
        field[l.width] = '\0';
        out[n++] = std::strtof(field, nullptr);
      }
    } else {
      const char* q = p;
      while (q < eol && n < NPOINTS) {
        while (q < eol && (*q == ' ' || *q == '\t' || *q == ',')) ++q;
        const char* s = q;
        while (q < eol && *q != ' ' && *q != '\t' && *q != ',') ++q;
        if (q == s) break;
        const std::size_t length = static_cast<std::size_t>(q - s);
        std::memcpy(field, s, length);
        field[length] = '\0';
        out[n++] = std::strtof(field, nullptr);
      }
    }
    p = eol + 1;
  }
  if (n != NPOINTS) std::abort();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_ReadValues(benchmark::State& state, const Layout& l) {
  const DataFile f = Write(l, Directory());
  const std::unique_ptr<Motion> motion(new Motion);
  std::vector<float> parsed(NPOINTS);
  // Both ways give the same floats.
  ReadThroughRecords(l, f, *motion);
  ReadThroughStrtof(l, f, parsed.data());
  for (int k = 0; k < NPOINTS; ++k) {
    if (std::memcmp(&motion->ACC[k + 1], &parsed[static_cast<std::size_t>(k)], sizeof(float)) != 0) {
      state.SkipWithError("the record layer and strtof disagree");
      return;
    }
  }
  std::vector<double> records, strtofs;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ReadThroughRecords(l, f, *motion);
    benchmark::DoNotOptimize(motion->ACC[NPOINTS]);
    auto mid = std::chrono::steady_clock::now();
    ReadThroughStrtof(l, f, parsed.data());
    benchmark::DoNotOptimize(parsed.back());
    auto stop = std::chrono::steady_clock::now();
    const std::chrono::duration<double> a = mid - start, b = stop - mid;
    records.push_back(a.count());
    strtofs.push_back(b.count());
    state.SetIterationTime(a.count());
  }
  const double r = Median(records), s = Median(strtofs);
  state.counters["ns_per_value"] = r / NPOINTS * 1e9;
  state.counters["strtof_ns"] = s / NPOINTS * 1e9;
  state.counters["ratio"] = r / s;
}

BENCHMARK_CAPTURE(BM_ReadValues, E16_8, LAYOUTS[0])->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadValues, F9_6, LAYOUTS[1])->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadValues, F10_5, LAYOUTS[2])->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadValues, free, LAYOUTS[3])->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
