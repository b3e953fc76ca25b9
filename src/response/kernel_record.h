#pragma once

#include "kernel.h"

// Differences of consecutive accelerations of the record, shared by every period of a batch: D in
// double, DERR a bound on how far the double and the 80-bit difference together lie from the exact
// one, DA the exact 32-bit difference R(ACC(I + 1) - ACC(I)). Indexed like ACC.
struct RecordDifferences {
  const double* D;
  const double* DERR;
  const float* DA;
};

// The lane kernels of each instruction set: tasks holds MAXBATCH tasks, of which the first `real`
// are wanted (the others repeat the last).
void CMPMAX_LANES_SSE2(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters);
void UCMPMX_LANES_SSE2(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters);
void CMPMAX_LANES_AVX2(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters);
void UCMPMX_LANES_AVX2(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                       OscillatorTask* tasks, int real, KernelCounters& counters);
