#pragma once

// Entry points of the fast kernel for tests, fuzzing and benchmarks: a batch run with the lanes of a
// given width rather than the ones chosen for the CPU.

#include "kernel.h"

// True when the lanes of `width` exist and the CPU can run them: 2 (SSE2) always, 4 (AVX2 with FMA)
// when the CPU has both.
bool KernelWidthAvailable(int width);

// CmpmaxBatch and UcmpmxBatch on a record prepared for the call, with the lanes of `width`. A width
// that KernelWidthAvailable refuses runs nothing and leaves the tasks and counters as they are: the
// result is false.
[[nodiscard]] bool CmpmaxBatchWidth(int width, float TSTART, int NSTEP, const float ACC[], float DT,
                                    OscillatorTask* tasks, int count, KernelCounters* counters);
[[nodiscard]] bool UcmpmxBatchWidth(int width, float TSTART, int NSTEP, const float ACC[], const float TIM[],
                                    OscillatorTask* tasks, int count, KernelCounters* counters);
