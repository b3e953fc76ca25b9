// The lane kernels built for SSE2, which every x86-64 CPU has.
#include "kernel_ops.h"
#include "kernel_lanes.h"

using Lanes = MultiOps<VectorOps, 2>;
static_assert(Lanes::W == MAXBATCH, "a batch fills the interleaved vectors");

void CmpmaxLanesSse2(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters) {
  CmpmaxLanes<Lanes, 1>(TSTART, NSTEP, ACC, DT, rd, tasks, real, counters);
}

void UcmpmxLanesSse2(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters) {
  UcmpmxLanes<Lanes, 1>(TSTART, NSTEP, ACC, TIM, rd, tasks, real, counters);
}
