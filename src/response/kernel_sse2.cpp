// The lane kernels built for SSE2, which every x86-64 CPU has: two pairs of two double lanes.
#include "kernel_ops.h"
#include "kernel_lanes.h"

constinit const LaneKernel SSE2_LANES = LaneRow<PairOps<Sse2Ops>>("sse2", RunsSse2);
