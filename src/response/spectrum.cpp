#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "extended.h"
#include "oscillator.h"

namespace {

// A task of one routine, where it stands in the report: period J of damping ratio K.
struct Slot {
  float PER;
  int J, K;
};

// The tasks of a routine are batched in order of period, the damping ratios of one period side by
// side: the substep counts of UCMPMX, which depend on the period and not on the damping, then differ
// within a batch only where its period changes, so that hardly any lane waits for another.
// The substeps of UCMPMX at period PER over the record: interval by interval, or, where the record
// was prepared with its distinct interval lengths, length by length.
long long Substeps(const PreparedMotion& motion, const PreparedRecord* record, float PER) {
  long long steps = 0;
  if (record && record->lengths) {
    const RecordWorkspace& w = record->workspace;
    for (int id = 0; id < record->distinct; ++id) steps += static_cast<long long>(w.COUNT[id]) * SubstepCount(w.LENGTH[id], PER);
    return steps;
  }
  for (int I = 1; I <= motion.NUSED - 1; ++I) steps += SubstepCount(X(motion.TIM[I + 1]) - X(motion.TIM[I]), PER);
  return steps;
}

void StepCounts(const PreparedMotion& motion, const PeriodSet& periods, const PreparedRecord* record,
                MotionResponses& out) {
  const int NSTEP = motion.NUSED - 1;
  for (int J = 1; J <= periods.NPER; ++J) {
    out.steps[J] = NSTEP < 1 ? 0 : out.cmpmax[J] ? NSTEP : Substeps(motion, record, periods.PER[J]);
  }
}

// Below this many oscillator steps in a motion's spectra the jobs run on the calling thread: the
// workers would not be ready before the calling thread is done. Measured on 15 threads, with the
// workers told of the round beforehand (Workers::Expect): BM_ShortRecordRunStep (bench/) at about
// 13,000 steps (10 points, 143 periods, 5 damping ratios) 2.1 times faster, at 57,000 (40 points) 4.0
// times; the whole process on El Centro's first 10, 20 and 40 points 0.5 to 0.65 ms sooner than with
// the threshold at 100,000, and no slower on its first 5 (about 10,000 steps).
constexpr long long THREADED_STEPS = 10000;

long long TotalSteps(const MotionResponses& out, const PeriodSet& periods, int NDAMP) {
  long long steps = 0;
  for (int J = 1; J <= periods.NPER; ++J) steps += out.steps[J];
  return steps * NDAMP;
}

// Runs job(i) for i in [0, count): on the workers when there are any, else here.
template <class F>
void Run(Workers* workers, int count, F job) {
  if (workers && count > 1) {
    workers->ForEach(count, RefOf(job));
  } else {
    for (int i = 0; i < count; ++i) job(i);
  }
}

// The jobs of the fast kernel's batches over tasks of which the first ncmpmax are CMPMAX's and the
// others UCMPMX's: MAXBATCH tasks a job, a routine's batches starting at its first task.
int BatchJobs(int ncmpmax, int count) {
  return (ncmpmax + MAXBATCH - 1) / MAXBATCH + (count - ncmpmax + MAXBATCH - 1) / MAXBATCH;
}

// Runs those jobs, on the workers when there are any; work[j] receives the counters of job j.
// The workers take the longest jobs first, so that no long one is left to the end: a batch's lanes
// step together, so its cost is the largest of its tasks' steps (taskSteps). order[] is the
// caller's scratch, one entry a job.
void RunBatches(const PreparedRecord& record, float DT, OscillatorTask tasks[], const long long taskSteps[],
                int ncmpmax, int count, KernelCounters work[], int order[], Workers* workers) {
  const float TSTART = 0.0f;
  const int cmpmaxJobs = (ncmpmax + MAXBATCH - 1) / MAXBATCH;
  const int njobs = BatchJobs(ncmpmax, count);
  auto firstOf = [&](int j) { return j < cmpmaxJobs ? j * MAXBATCH : ncmpmax + (j - cmpmaxJobs) * MAXBATCH; };
  auto endOf = [&](int j) { return std::min(firstOf(j) + MAXBATCH, j < cmpmaxJobs ? ncmpmax : count); };
  auto cost = [&](int j) { return *std::max_element(taskSteps + firstOf(j), taskSteps + endOf(j)); };
  for (int j = 0; j < njobs; ++j) order[j] = j;
  if (workers) std::stable_sort(order, order + njobs, [&](int a, int b) { return cost(a) > cost(b); });
  Run(workers, njobs, [&](int o) {
    const int j = order[o];
    work[j] = KernelCounters{};
    if (j < cmpmaxJobs) {
      const int first = j * MAXBATCH;
      CmpmaxBatch(TSTART, record, DT, tasks + first, std::min(MAXBATCH, ncmpmax - first), &work[j]);
    } else {
      const int first = ncmpmax + (j - cmpmaxJobs) * MAXBATCH;
      UcmpmxBatch(TSTART, record, tasks + first, std::min(MAXBATCH, count - first), &work[j]);
    }
  });
}

// The order of the fast kernel's batches: a routine's tasks by period, the damping ratios of one
// period side by side, so that the substep counts of UCMPMX, which depend on the period and not on
// the damping, differ within a batch only where its period changes and hardly any lane waits for
// another.
bool BatchOrder(const Slot& a, const Slot& b) {
  if (a.PER != b.PER) return a.PER < b.PER;
  return a.J != b.J ? a.J < b.J : a.K < b.K;
}

// The fast kernel's responses. Each batch of MAXBATCH tasks is one job; a lane's bits do not depend
// on its batch.
void ResponsesFast(const float DAMPS[], int NDAMP, const PreparedMotion& motion, const PeriodSet& periods,
                   const RecordWorkspace& workspace, MotionResponses& out, KernelCounters* counters,
                   Workers* workers) {
  constexpr int MAXTASKS = MAXDMP * MAXPER;
  constexpr int MAXJOBS = MAXTASKS / MAXBATCH + 2;
  Slot slots[MAXTASKS];
  OscillatorTask tasks[MAXTASKS];
  KernelCounters work[MAXJOBS];
  const int NSTEP = motion.NUSED - 1;
  const PreparedRecord record = PrepareRecord(workspace, NSTEP, motion.ACC, motion.TIM);
  StepCounts(motion, periods, &record, out);
  if (TotalSteps(out, periods, NDAMP) < THREADED_STEPS) workers = nullptr;
  int n = 0, ncmpmax = 0;
  for (const bool cmpmax : {true, false}) {
    const int first = n;
    for (int J = 1; J <= periods.NPER; ++J) {
      if (out.cmpmax[J] != cmpmax) continue;
      for (int K = 1; K <= NDAMP; ++K) slots[n++] = {periods.PER[J], J, K};
    }
    std::sort(slots + first, slots + n, BatchOrder);
    if (cmpmax) ncmpmax = n;
  }
  for (int i = 0; i < n; ++i) tasks[i] = OscillatorOf(slots[i].PER, DAMPS[slots[i].K]);
  long long taskSteps[MAXTASKS];
  for (int i = 0; i < n; ++i) taskSteps[i] = out.steps[slots[i].J];
  int order[MAXJOBS];
  RunBatches(record, motion.DT, tasks, taskSteps, ncmpmax, n, work, order, workers);
  for (int i = 0; i < n; ++i) out.at[slots[i].K][slots[i].J] = tasks[i];
  if (counters) {
    for (int j = 0; j < BatchJobs(ncmpmax, n); ++j) {
      counters->steps += work[j].steps;
      counters->exactSteps += work[j].exactSteps;
    }
  }
}

// One oscillator with the exact routine for its period.
void ExactResponse(const PreparedMotion& motion, bool cmpmax, OscillatorTask& t) {
  const int NSTEP = motion.NUSED - 1;
  const float TSTART = 0.0f;
  if (cmpmax) {
    CMPMAX(TSTART, NSTEP, motion.ACC, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, motion.DT, t.RMAX, t.TMAX);
  } else {
    UCMPMX(TSTART, NSTEP, motion.ACC, motion.TIM, t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, t.RMAX,
           t.TMAX);
  }
}

}  // namespace

bool TakesCmpmax(int IEQDT, float PER, float DT) { return IEQDT == 1 && X(PER) >= X(DT) * 10.0L; }

void ComputeResponses(const float DAMPS[], int NDAMP, const PreparedMotion& motion, const PeriodSet& periods,
                      KernelChoice kernel, const RecordWorkspace& workspace, KeptTimes& kept, MotionResponses& out,
                      KernelCounters* counters, Workers* workers) {
  const int NSTEP = motion.NUSED - 1;
  const int NPER = periods.NPER;
  for (int J = 1; J <= NPER; ++J) out.cmpmax[J] = TakesCmpmax(motion.IEQDT, periods.PER[J], motion.DT);
  // Without a damping ratio there is no oscillator, and the periods' substep counts, which are
  // checked to fit only where an oscillator uses them, are never formed.
  if (NDAMP < 1) return;
  if (NSTEP < 1) {
    // Without a step the routines only hand back the times they kept, in the report's order.
    for (int K = 1; K <= NDAMP; ++K) {
      for (int J = 1; J <= NPER; ++J) {
        OscillatorTask& t = out.at[K][J];
        t = OscillatorOf(periods.PER[J], DAMPS[K]);
        const float* times = out.cmpmax[J] ? kept.CMPMAX : kept.UCMPMX;
        for (int k = 1; k <= 3; ++k) t.RMAX[k] = 0.0f;
        std::copy(times, times + 4, t.TMAX);
      }
    }
    StepCounts(motion, periods, nullptr, out);
    return;
  }
  // Enough steps for threads whatever the substeps: the workers get ready while the steps are counted.
  if (workers && static_cast<long long>(NSTEP) * NPER * NDAMP >= THREADED_STEPS) workers->Expect();
  if (kernel == KernelChoice::Fast) {
    ResponsesFast(DAMPS, NDAMP, motion, periods, workspace, out, counters, workers);
  } else {
    // The exact routines, one oscillator a job. With a step every routine sets all its times.
    StepCounts(motion, periods, nullptr, out);
    if (TotalSteps(out, periods, NDAMP) < THREADED_STEPS) workers = nullptr;
    Run(workers, NDAMP * NPER, [&](int i) {
      const int K = i / NPER + 1, J = i % NPER + 1;
      OscillatorTask& t = out.at[K][J];
      t = OscillatorOf(periods.PER[J], DAMPS[K]);
      ExactResponse(motion, out.cmpmax[J], t);
    });
  }
  // Each routine keeps the times of its last call in the report's order.
  for (int K = 1; K <= NDAMP; ++K) {
    for (int J = 1; J <= NPER; ++J) {
      float* times = out.cmpmax[J] ? kept.CMPMAX : kept.UCMPMX;
      std::copy(out.at[K][J].TMAX, out.at[K][J].TMAX + 4, times);
    }
  }
}

void ComputeOscillators(const PreparedMotion& motion, KernelChoice kernel, const RecordWorkspace& workspace,
                        OscillatorTask tasks[], int count, Workers* workers) {
  const int NSTEP = motion.NUSED - 1;
  if (NSTEP < 1 || count < 1) return;
  // Enough steps for threads whatever the substeps: the workers get ready while the steps are counted.
  if (workers && static_cast<long long>(NSTEP) * count >= THREADED_STEPS) workers->Expect();
  std::vector<Slot> slots(static_cast<std::size_t>(count));
  int ncmpmax = 0;
  for (int i = 0; i < count; ++i) {
    const bool cmpmax = TakesCmpmax(motion.IEQDT, tasks[i].PER, motion.DT);
    slots[static_cast<std::size_t>(i)] = {tasks[i].PER, cmpmax ? 0 : 1, i};
    ncmpmax += cmpmax;
  }
  if (kernel == KernelChoice::Exact) {
    long long steps = 0;
    for (const Slot& s : slots) steps += s.J == 0 ? NSTEP : Substeps(motion, nullptr, s.PER);
    if (steps < THREADED_STEPS) workers = nullptr;
    Run(workers, count, [&](int i) { ExactResponse(motion, slots[static_cast<std::size_t>(i)].J == 0, tasks[i]); });
    return;
  }
  // The routine's tasks first (J 0 for CMPMAX, 1 for UCMPMX), each by period; K is the caller's place.
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.J != b.J ? a.J < b.J : BatchOrder(a, b); });
  const PreparedRecord record = PrepareRecord(workspace, NSTEP, motion.ACC, motion.TIM);
  long long steps = 0, periodSteps = 0;
  std::vector<long long> taskSteps(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Slot& s = slots[static_cast<std::size_t>(i)];
    if (i == 0 || s.PER != slots[static_cast<std::size_t>(i - 1)].PER || s.J != slots[static_cast<std::size_t>(i - 1)].J) {
      periodSteps = s.J == 0 ? NSTEP : Substeps(motion, &record, s.PER);
    }
    taskSteps[static_cast<std::size_t>(i)] = periodSteps;
    steps += periodSteps;
  }
  if (steps < THREADED_STEPS) workers = nullptr;
  std::vector<OscillatorTask> batched(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) batched[static_cast<std::size_t>(i)] = tasks[slots[static_cast<std::size_t>(i)].K];
  std::vector<KernelCounters> work(static_cast<std::size_t>(BatchJobs(ncmpmax, count)));
  std::vector<int> order(work.size());
  RunBatches(record, motion.DT, batched.data(), taskSteps.data(), ncmpmax, count, work.data(), order.data(), workers);
  for (int i = 0; i < count; ++i) tasks[slots[static_cast<std::size_t>(i)].K] = batched[static_cast<std::size_t>(i)];
}

float AccelerationInG(float A) { return R(X(A) / 981.0L); }

float FrequencyOf(float PER) { return R(1.0L / X(PER)); }

double OscillatorSteps(const PreparedMotion& motion, const PeriodSet& periods, double enough) {
  const int NSTEP = motion.NUSED - 1;
  double steps = 0.0;
  for (int J = 1; J <= periods.NPER && steps <= enough; ++J) {
    if (TakesCmpmax(motion.IEQDT, periods.PER[J], motion.DT)) {
      steps += NSTEP;
      continue;
    }
    for (int I = 1; I <= NSTEP && steps <= enough; ++I) {
      steps += SubstepCount(X(motion.TIM[I + 1]) - X(motion.TIM[I]), periods.PER[J]);
    }
  }
  return steps;
}

OscillatorTask OscillatorOf(float PER, float DAMP) {
  const float SQDAMP = R(std::sqrt(1.0L - X(DAMP) * X(DAMP)));
  OscillatorTask t;
  t.PER = PER;
  t.DAMP = DAMP;
  const Extended omega = std::asin(1.0L) * 4.0L / X(PER);
  t.OMEGA = R(omega);
  t.OMEGAD = R(omega * X(SQDAMP));
  const Extended omega2 = X(t.OMEGA) * X(t.OMEGA);
  t.OMEGA2 = R(omega2);
  t.OMEGA3 = R(omega2 * X(t.OMEGA));
  return t;
}
