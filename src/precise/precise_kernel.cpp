#include "precise_kernel.h"

namespace {

bool Always() { return true; }
bool HasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool HasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

void ScalarBatch(const PreciseRecord& record, PreciseOscillator* tasks, int count, PeakSearchCounts* counts) {
  for (int i = 0; i < count; ++i) PreciseResponse(record, tasks[i], counts);
}

const PreciseKernel KERNELS[] = {
    {"avx512", precise::AVX512_BATCH, HasAvx512, precise::Avx512Batch},
    {"avx2", precise::AVX2_BATCH, HasAvx2, precise::Avx2Batch},
    {"scalar", 1, Always, ScalarBatch},
};

}  // namespace

std::span<const PreciseKernel> PreciseKernels() { return KERNELS; }

const PreciseKernel* BestPreciseKernel() {
  for (const PreciseKernel& k : KERNELS) {
    if (k.supported()) return &k;
  }
  return &KERNELS[std::size(KERNELS) - 1];
}

const PreciseKernel* PreciseKernelNamed(std::string_view name) {
  for (const PreciseKernel& k : KERNELS) {
    if (name == k.name) return k.supported() ? &k : nullptr;
  }
  return nullptr;
}

void PreciseResponses(const PreciseRecord& record, std::span<PreciseOscillator> tasks, const PreciseKernel& kernel,
                      PeakSearchCounts* counts) {
  const PreciseKernel& k = record.times.empty() ? kernel : KERNELS[std::size(KERNELS) - 1];
  if (!tasks.empty()) k.batch(record, tasks.data(), static_cast<int>(tasks.size()), counts);
}
