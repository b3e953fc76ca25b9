#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "precise_kernel.h"

namespace {

// The El Centro example's values, in cm/s^2.
std::vector<double> ElCentro() {
  std::ifstream in(std::string(KORVAB_SOURCE_DIR) + "/examples/elcentro/elcentro.dat");
  std::vector<double> acc;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    for (std::size_t col = 0; col < line.size(); col += 10) {
      const std::string field = line.substr(col, 10);
      if (field.find_first_not_of(' ') == std::string::npos) continue;
      acc.push_back(std::stod(field) * 981.0);
    }
  }
  return acc;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<PreciseOscillator> Tasks(int count) {
  std::vector<PreciseOscillator> tasks;
  const double dampings[] = {0.0, 0.02, 0.05, 0.1, 0.2, 0.7};
  for (int i = 0; i < count; ++i) {
    PreciseOscillator o;
    o.period = 0.005 * std::pow(5000.0, i / double(count - 1));  // 0.005 s (below the step) to 25 s
    o.zeta = dampings[i % 6];
    tasks.push_back(o);
  }
  return tasks;
}

// Every peak and time of the kernel's tasks has the reference's bits.
void ExpectSameBits(const std::vector<PreciseOscillator>& tasks, const std::vector<PreciseOscillator>& reference,
                    const std::string& what) {
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const PreciseOscillator &a = tasks[i], &b = reference[i];
    const Peak* pa[] = {&a.rd, &a.rv, &a.aa, &a.rdPoints, &a.rvPoints, &a.aaPoints};
    const Peak* pb[] = {&b.rd, &b.rv, &b.aa, &b.rdPoints, &b.rvPoints, &b.aaPoints};
    for (int q = 0; q < 6; ++q) {
      EXPECT_TRUE(SameBits(pa[q]->value, pb[q]->value) && SameBits(pa[q]->time, pb[q]->time))
          << what << " task " << i << " (T " << a.period << ", zeta " << a.zeta << ") peak " << q << ": "
          << pa[q]->value << " at " << pa[q]->time << " against " << pb[q]->value << " at " << pb[q]->time;
    }
  }
}

// Every lane kernel the processor runs gives the scalar pass's bits, for every count of a batch
// (padding) and with free vibration after the record.
TEST(PreciseKernels, EveryKernelGivesTheScalarBits) {
  const std::vector<double> acc = ElCentro();
  ASSERT_GT(acc.size(), 1000u);
  for (const int freeSteps : {0, 250}) {
    PreciseRecord r;
    r.acc = acc;
    r.dt = 0.02;
    r.freeSteps = freeSteps;
    std::vector<PreciseOscillator> reference = Tasks(61);
    for (PreciseOscillator& o : reference) PreciseResponse(r, o);
    for (const PreciseKernel& k : PreciseKernels()) {
      if (!k.supported()) continue;
      for (const int count : {61, 17, 5, 1}) {
        std::vector<PreciseOscillator> tasks = Tasks(61);
        tasks.resize(static_cast<std::size_t>(count));
        PreciseResponses(r, tasks, k);
        ExpectSameBits(tasks, std::vector<PreciseOscillator>(reference.begin(), reference.begin() + count),
                       std::string(k.name) + " free " + std::to_string(freeSteps) + " count " + std::to_string(count));
      }
    }
  }
}

// Records that the lanes' blocks of intervals meet at their edges: shorter than a block, a block and
// a point either side, peaks held at many points (a record of zeros, a square wave, a constant load
// whose static response the steps hold), the peak on the first point of a block, and free vibration
// that starts inside a block and fills further ones.
TEST(PreciseKernels, RecordsAtTheEdgesOfTheLanesBlocks) {
  struct Case {
    const char* name;
    std::vector<double> acc;
    double dt;
    int freeSteps;
  };
  std::vector<Case> cases;
  for (const int n : {1, 2, 3, 63, 64, 65, 66, 129, 130}) {
    std::vector<double> a(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = 100.0 * std::sin(0.37 * i) + 20.0 * std::cos(1.9 * i);
    cases.push_back({"length", a, 0.01, 0});
  }
  cases.push_back({"zeros", std::vector<double>(300, 0.0), 0.01, 40});
  {
    std::vector<double> a(400);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = (i / 25) % 2 ? 150.0 : -150.0;
    cases.push_back({"square wave", a, 0.02, 0});
  }
  cases.push_back({"constant", std::vector<double>(500, 98.1), 0.01, 0});
  {
    std::vector<double> a(200, 0.0);
    a[64] = 500.0;  // a pulse on the first point of the second block
    a[128] = -500.0;
    cases.push_back({"pulses", a, 0.01, 70});
  }
  {
    std::vector<double> a(100);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = 300.0 * std::sin(0.9 * static_cast<double>(i));
    cases.push_back({"free vibration", a, 0.005, 1000});
  }
  for (const Case& c : cases) {
    PreciseRecord r;
    r.acc = c.acc;
    r.dt = c.dt;
    r.freeSteps = c.freeSteps;
    std::vector<PreciseOscillator> reference = Tasks(37);
    for (PreciseOscillator& o : reference) PreciseResponse(r, o);
    for (const PreciseKernel& k : PreciseKernels()) {
      if (!k.supported()) continue;
      std::vector<PreciseOscillator> tasks = Tasks(37);
      PreciseResponses(r, tasks, k);
      ExpectSameBits(tasks, reference, std::string(k.name) + " " + c.name + " of " + std::to_string(c.acc.size()));
    }
  }
}

TEST(PreciseKernels, NamesAndTheBest) {
  EXPECT_NE(PreciseKernelNamed("scalar"), nullptr);
  EXPECT_EQ(PreciseKernelNamed("sse9"), nullptr);
  const PreciseKernel* best = BestPreciseKernel();
  ASSERT_NE(best, nullptr);
  EXPECT_TRUE(best->supported());
  EXPECT_EQ(PreciseKernels().back().lanes, 1);
}

}  // namespace
