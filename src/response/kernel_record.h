#pragma once

#include "extended.h"
#include "kernel.h"

// The factor of the lanes' error bounds: they are kept doubled and multiplied by 2^24
// (docs/kernel.md §2).
constexpr double BOUND_SCALE = 0x1p25;

// A record prepared for the lanes, shared by every period and damping ratio: the differences of
// consecutive accelerations (D in double, DERR twice a bound on how far the double and the 80-bit
// difference together lie from the exact one, times BOUND_SCALE, DA the exact 32-bit difference
// R(ACC(I + 1) - ACC(I)), indexed like ACC) and, with a time axis, the distinct unrounded interval
// lengths: LENGTH[ID[I]] is TIM(I + 1) - TIM(I) in extended precision, ids counted from 0 in order of
// first use.
struct RecordDifferences {
  const double* D;
  const double* DERR;
  const float* DA;
  // SHORT[I]: D[I] has at most 29 significant bits, so its product with a 32-bit value is exact in
  // double (docs/kernel.md §7).
  const unsigned char* SHORT;
  // ZEROACC[I] and ZERODA[I]: infinite where ACC(I), or DA, is zero, else zero.
  const double* ZEROACC;
  const double* ZERODA;
  const int* ID;
  const Extended* LENGTH;
};

// The rows of the lane kernels, one per instruction set, each defined in the source built for it
// (kernel_sse2.cpp, ...), narrowest first, and the processor tests of their rows, in kernel.cpp, which
// is built for every processor.
extern const LaneKernel SSE2_LANES;
extern const LaneKernel AVX2_LANES;
extern const LaneKernel AVX512_LANES;
bool RunsSse2();
bool RunsAvx2();
bool RunsAvx512();
