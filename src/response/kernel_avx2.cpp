// The lane kernels built for AVX2 with FMA, four double lanes (this file is compiled with -mavx2
// -mfma and only called when the CPU has both).
#include "kernel_ops.h"
#include "kernel_lanes.h"

constinit const LaneKernel AVX2_LANES = LaneRow<Avx2Ops>("avx2", RunsAvx2);
