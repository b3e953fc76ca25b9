/*
 * Holds the table of oscillator kernels and picks among them by what the processor supports or by
 * name. A prepared record binds one kernel to one record: its constructor runs the kernel's
 * prepare step once, and Responses then passes the resulting loads to the same kernel's run.
 * PreciseResponses does both for a single call.
 */
#include "precise_kernel.h"

namespace {

bool Always() { return true; }
bool HasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool HasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

// Empty loads suffice because ScalarRun ignores them and reads the record itself.
precise::RecordLoads ScalarPrepare(const PreciseRecord&, precise::LaneScratch&) { return {}; }

void ScalarRun(const PreciseRecord& record, const precise::RecordLoads&, PreciseOscillator* tasks, int count,
               PeakSearchCounts* counts, precise::LaneScratch&) {
  for (int i = 0; i < count; ++i) PreciseResponse(record, tasks[i], counts);
}

// Order matters: selection takes the first supported entry, and the fallbacks index the last one
// as scalar.
const PreciseKernel KERNELS[] = {
    {"avx512", precise::AVX512_BATCH, HasAvx512, precise::Avx512Prepare, precise::Avx512Run},
    {"avx2", precise::AVX2_BATCH, HasAvx2, precise::Avx2Prepare, precise::Avx2Run},
    {"scalar", 1, Always, ScalarPrepare, ScalarRun},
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
    // A known but unsupported kernel gives nullptr, just like an unknown name.
    if (name == k.name) return k.supported() ? &k : nullptr;
  }
  return nullptr;
}

// The kernel is kept by address, so it must outlive this object.
PreparedPreciseRecord::PreparedPreciseRecord(const PreciseRecord& record, const PreciseKernel& kernel)
    : record_(record), kernel_(record.times.empty() ? &kernel : &KERNELS[std::size(KERNELS) - 1]) {
  // Runs in the body, once storage_ exists, since loads_ points into it.
  loads_ = kernel_->prepare(record_, storage_);
}

void PreparedPreciseRecord::Responses(std::span<PreciseOscillator> tasks, precise::LaneScratch& scratch,
                                      PeakSearchCounts* counts) const {
  if (!tasks.empty()) kernel_->run(record_, loads_, tasks.data(), static_cast<int>(tasks.size()), counts, scratch);
}

void PreciseResponses(const PreciseRecord& record, std::span<PreciseOscillator> tasks, const PreciseKernel& kernel,
                      PeakSearchCounts* counts) {
  if (tasks.empty()) return;
  const PreparedPreciseRecord prepared(record, kernel);
  precise::LaneScratch scratch;
  prepared.Responses(tasks, scratch, counts);
}
