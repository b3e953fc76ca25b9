// The lane kernels built for AVX2 with FMA (this file is compiled with -mavx2 -mfma and only called
// CPU has AVX2).
#include "kernel_ops.h"
#include "kernel_lanes.h"

static_assert(VectorOps::W * 2 == MAXBATCH, "a batch fills the interleaved vectors");

void CMPMAX_LANES_AVX2(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters) {
  CmpmaxLanes<VectorOps, 2>(TSTART, NSTEP, ACC, DT, rd, tasks, real, counters);
}

void UCMPMX_LANES_AVX2(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters) {
  UcmpmxLanes<VectorOps, 2>(TSTART, NSTEP, ACC, TIM, rd, tasks, real, counters);
}
