// The double-precision oscillator's kernels by name: the scalar pass, which every processor runs (its
// fused multiply-adds through std::fma), and the lane kernels of the processors that fuse in
// hardware. Every kernel gives the scalar pass's bits.
#pragma once

#include <span>
#include <string_view>

#include "oscillator.h"

struct PreciseKernel {
  const char* name;
  int lanes;  // oscillators a batch (a batch function takes any count); 1 for the scalar pass
  bool (*supported)();
  void (*batch)(const PreciseRecord&, PreciseOscillator* tasks, int count, PeakSearchCounts* counts);
};

// The kernels, best first; the last is the scalar pass.
std::span<const PreciseKernel> PreciseKernels();

// The best kernel this processor runs, or the one of that name (nullptr if it has none of it).
const PreciseKernel* BestPreciseKernel();
const PreciseKernel* PreciseKernelNamed(std::string_view name);

// Every oscillator of tasks over the record with the kernel, batch by batch (records with times of
// their own take the scalar pass).
void PreciseResponses(const PreciseRecord& record, std::span<PreciseOscillator> tasks, const PreciseKernel& kernel,
                      PeakSearchCounts* counts = nullptr);

namespace precise {
// Oscillators a batch of each lane kernel: vectors of four and eight doubles, two side by side.
inline constexpr int AVX2_BATCH = 8;
inline constexpr int AVX512_BATCH = 16;
void Avx2Batch(const PreciseRecord&, PreciseOscillator*, int, PeakSearchCounts*);
void Avx512Batch(const PreciseRecord&, PreciseOscillator*, int, PeakSearchCounts*);
}  // namespace precise
