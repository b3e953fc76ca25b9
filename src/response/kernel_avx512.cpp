// The lane kernels built for AVX-512 (F, DQ and VL), eight double lanes (this file is compiled with
// -mavx512f -mavx512dq -mavx512vl and only called when the CPU has all three).

// GCC 12's AVX-512 intrinsics start from an undefined vector (`__m512d __Y = __Y;`), which its
// uninitialized-value warnings report wherever one is inlined: false alarms, silenced in this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "kernel_ops.h"
#include "kernel_lanes.h"

constinit const LaneKernel AVX512_LANES = LaneRow<Avx512Ops>("avx512", RunsAvx512);
