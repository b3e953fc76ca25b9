// The double-precision oscillator's kernels by name: the scalar pass, which every processor runs (its
// fused multiply-adds through std::fma), and the lane kernels of the processors that fuse in
// hardware. Every kernel gives the scalar pass's bits.
#pragma once

#include <span>
#include <string_view>

#include "oscillator.h"
#include "peaks.h"

namespace precise {
// The record as a lane kernel's passes read it: the accelerations (the free vibration's zeros
// included), each interval's slope, and each block's largest |a| at its points and |a'| over its
// intervals (two doubles a block), in storage that the preparation filled.
struct RecordLoads {
  const double* acc = nullptr;
  const double* slope = nullptr;
  const double* top = nullptr;  // per block: |a|, |a'|
  double topAcc = 0.0, topSlope = 0.0;
  int intervals = 0, blocks = 0;
};
}  // namespace precise

struct PreciseKernel {
  const char* name;
  int lanes;  // oscillators a batch (run takes any count and runs them batch by batch); 1 for the scalar pass
  bool (*supported)();
  // The record made ready for run, in storage of the preparation (nothing for the scalar pass).
  precise::RecordLoads (*prepare)(const PreciseRecord&, precise::LaneScratch& storage);
  // count oscillators over a prepared record, with scratch storage that the caller may reuse from
  // call to call (its contents do not matter).
  void (*run)(const PreciseRecord&, const precise::RecordLoads&, PreciseOscillator* tasks, int count,
              PeakSearchCounts* counts, precise::LaneScratch& scratch);
};

// The kernels, best first; the last is the scalar pass.
std::span<const PreciseKernel> PreciseKernels();

// The best kernel this processor runs, or the one of that name (nullptr if it has none of it).
const PreciseKernel* BestPreciseKernel();
const PreciseKernel* PreciseKernelNamed(std::string_view name);

// A record made ready once for a kernel (records with times of their own take the scalar pass), so
// that the batches of its oscillators share the preparation: after construction it is only read, by
// any number of threads at once. The record's arrays must outlive it.
class PreparedPreciseRecord {
 public:
  PreparedPreciseRecord(const PreciseRecord& record, const PreciseKernel& kernel);
  PreparedPreciseRecord(const PreparedPreciseRecord&) = delete;
  PreparedPreciseRecord& operator=(const PreparedPreciseRecord&) = delete;
  const PreciseKernel& Kernel() const { return *kernel_; }
  // Every oscillator of tasks, batch by batch, with the calling thread's scratch storage (reused from
  // call to call; one scratch is never used by two threads at once). The results do not depend on
  // the scratch, on how the oscillators are split between calls, nor on the order of the calls.
  void Responses(std::span<PreciseOscillator> tasks, precise::LaneScratch& scratch,
                 PeakSearchCounts* counts = nullptr) const;

 private:
  PreciseRecord record_;
  const PreciseKernel* kernel_;
  precise::LaneScratch storage_;
  precise::RecordLoads loads_;
};

// Every oscillator of tasks over the record with the kernel, batch by batch (records with times of
// their own take the scalar pass).
void PreciseResponses(const PreciseRecord& record, std::span<PreciseOscillator> tasks, const PreciseKernel& kernel,
                      PeakSearchCounts* counts = nullptr);

namespace precise {
// Oscillators a batch of each lane kernel: vectors of four and eight doubles, two side by side.
inline constexpr int AVX2_BATCH = 8;
inline constexpr int AVX512_BATCH = 16;
RecordLoads Avx2Prepare(const PreciseRecord&, LaneScratch&);
void Avx2Run(const PreciseRecord&, const RecordLoads&, PreciseOscillator*, int, PeakSearchCounts*, LaneScratch&);
RecordLoads Avx512Prepare(const PreciseRecord&, LaneScratch&);
void Avx512Run(const PreciseRecord&, const RecordLoads&, PreciseOscillator*, int, PeakSearchCounts*, LaneScratch&);
}  // namespace precise
