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
      for (const int count : {61, 5, 1}) {
        std::vector<PreciseOscillator> tasks = Tasks(61);
        tasks.resize(static_cast<std::size_t>(count));
        PreciseResponses(r, tasks, k);
        for (int i = 0; i < count; ++i) {
          const PreciseOscillator &a = tasks[static_cast<std::size_t>(i)], &b = reference[static_cast<std::size_t>(i)];
          const Peak* pa[] = {&a.rd, &a.rv, &a.aa, &a.rdPoints, &a.rvPoints, &a.aaPoints};
          const Peak* pb[] = {&b.rd, &b.rv, &b.aa, &b.rdPoints, &b.rvPoints, &b.aaPoints};
          for (int q = 0; q < 6; ++q) {
            EXPECT_TRUE(SameBits(pa[q]->value, pb[q]->value) && SameBits(pa[q]->time, pb[q]->time))
                << k.name << " count " << count << " task " << i << " peak " << q << ": " << pa[q]->value << " at "
                << pa[q]->time << " against " << pb[q]->value << " at " << pb[q]->time;
          }
        }
      }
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
