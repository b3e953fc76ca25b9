// The lane kernels built for SSE2, which every x86-64 CPU has: two pairs of two double lanes.
#include "kernel_ops.h"
#include "kernel_lanes.h"

namespace lanes_sse2 {

using Lanes = PairOps<Sse2Ops>;
static_assert(Lanes::W == MAXBATCH, "a batch fills the pair of vectors");

void Cmpmax(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd, OscillatorTask* tasks,
            int real, KernelCounters& counters) {
  CmpmaxLanes<Lanes>(TSTART, NSTEP, ACC, DT, rd, tasks, real, counters);
}

void Ucmpmx(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
            OscillatorTask* tasks, int real, KernelCounters& counters) {
  UcmpmxLanes<Lanes>(TSTART, NSTEP, ACC, TIM, rd, tasks, real, counters);
}

}  // namespace lanes_sse2
