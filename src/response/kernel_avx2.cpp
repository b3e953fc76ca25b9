// The lane kernels built for AVX2 with FMA (this file is compiled with -mavx2 -mfma and only called
// when the CPU has both).
#include "kernel_ops.h"
#include "kernel_lanes.h"

using Lanes = VectorOps;
static_assert(Lanes::W == MAXBATCH, "a batch fills the interleaved vectors");

void CmpmaxLanesAvx2(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters) {
  CmpmaxLanes<Lanes, 1>(TSTART, NSTEP, ACC, DT, rd, tasks, real, counters);
}

void UcmpmxLanesAvx2(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters) {
  UcmpmxLanes<Lanes, 1>(TSTART, NSTEP, ACC, TIM, rd, tasks, real, counters);
}
