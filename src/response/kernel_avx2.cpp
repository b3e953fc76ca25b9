// The lane kernels built for AVX2 with FMA, four double lanes (this file is compiled with -mavx2
// -mfma and only called when the CPU has both).
#include "kernel_ops.h"
#include "kernel_lanes.h"

namespace lanes_avx2 {

using Lanes = Avx2Ops;
static_assert(Lanes::W == MAXBATCH, "a batch fills the vector");

void Cmpmax(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd, OscillatorTask* tasks,
            int real, KernelCounters& counters) {
  CmpmaxLanes<Lanes>(TSTART, NSTEP, ACC, DT, rd, tasks, real, counters);
}

void Ucmpmx(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
            OscillatorTask* tasks, int real, KernelCounters& counters) {
  UcmpmxLanes<Lanes>(TSTART, NSTEP, ACC, TIM, rd, tasks, real, counters);
}

}  // namespace lanes_avx2
