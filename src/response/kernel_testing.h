#pragma once

// Entry points of the kernels for tests, fuzzing and benchmarks: a batch run with the kernel of a
// given name (KernelNamed's names) rather than the one the caller of the computation chose.

#include <vector>

#include "kernel.h"

// The name of every row of lane kernels, narrowest first, whether or not this processor runs it.
std::vector<const char*> LaneKernelNames();
// The kernels this processor runs: the exact routines, then every row it runs, narrowest first.
std::vector<KernelChoice> KernelsRun();

// CmpmaxBatch and UcmpmxBatch on a record prepared for the call, with the kernel named. A name that
// KernelNamed refuses runs nothing and leaves the tasks and counters as they are: the result is false.
[[nodiscard]] bool CmpmaxBatchNamed(const char* name, float TSTART, int NSTEP, const float ACC[], float DT,
                                    OscillatorTask* tasks, int count, KernelCounters* counters);
[[nodiscard]] bool UcmpmxBatchNamed(const char* name, float TSTART, int NSTEP, const float ACC[], const float TIM[],
                                    OscillatorTask* tasks, int count, KernelCounters* counters);
