// The damped oscillator in double precision, exact for a ground acceleration linear between its
// points: one step of the exact state transition per interval, and the true peaks of the continuous
// response between the points.
#pragma once

#include <span>

// A peak of a response and its time (of equal peaks, the last).
struct Peak {
  double value = 0.0;
  double time = 0.0;
};

// One oscillator: its period (s) and damping ratio (0 <= zeta < 1) in; its peaks out, of the relative
// displacement x (cm), the relative velocity x' (cm/s) and the absolute acceleration x'' + a
// (cm/s^2), at the record's points and over the continuous response.
struct StepMatrix;

struct PreciseOscillator {
  double period = 0.0, zeta = 0.0;
  Peak rd, rv, aa;                    // continuous
  Peak rdPoints, rvPoints, aaPoints;  // at the points
  // The step matrix of the record's uniform step, when the caller has made it for several records
  // of that step: StepMatrixOf(ShapeOf(period, zeta).omega, zeta, dt), exactly. Null: made here.
  const StepMatrix* matrix = nullptr;
};

// The record: accelerations (cm/s^2) at times 0, dt, 2 dt, ..., or at the given times (times.size()
// == acc.size(), increasing); then freeSteps further intervals of dt over which the acceleration ramps
// to zero and stays there (free vibration after the record).
struct PreciseRecord {
  std::span<const double> acc;
  double dt = 0.0;
  std::span<const double> times;  // empty for a uniform step
  int freeSteps = 0;
};

void PreciseResponse(const PreciseRecord& record, PreciseOscillator& o);

// Counts of the work of the continuous peaks, for the benchmark and docs.
struct PeakSearchCounts {
  long long intervals = 0;   // intervals stepped
  long long candidates = 0;  // intervals kept for refinement past the first bound
  long long refined = 0;     // refined after the final bound
  long long blocks = 0;         // blocks of a vector of the lane kernels' first pass
  long long blocksStepped = 0;  // those stepped again for their intervals' bounds
  double refineSeconds = 0.0;   // time spent refining
};

void PreciseResponse(const PreciseRecord& record, PreciseOscillator& o, PeakSearchCounts* counts);

// The response of one oscillator at every point of the record and of its free vibration, at rest at
// the first: the time (s), x (cm), x' (cm/s) and the absolute acceleration x'' + a (cm/s^2), each
// array of PreciseHistoryLength(record) values. The states are those the kernels step through, bit
// for bit, and o's peaks (continuous and at the points) those PreciseResponse takes.
struct PreciseHistoryArrays {
  double* time;
  double* rd;
  double* rv;
  double* aa;
};

long long PreciseHistoryLength(const PreciseRecord& record);
void PreciseHistory(const PreciseRecord& record, PreciseOscillator& o, const PreciseHistoryArrays& out);
