#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "extended.h"
#include "oscillator.h"

namespace {

// A task of the batcher: the routine and period that decide its cost, and where the caller keeps it.
struct Slot {
  bool cmpmax;  // CMPMAX computes it; UCMPMX otherwise
  float PER;
  int place;    // the caller's index of the task
};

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

// Below this many oscillator steps in a motion's spectra the jobs run on the calling thread: the
// workers would not be ready before the calling thread is done. Measured on 15 threads, with the
// workers told of the round beforehand (Workers::Expect): BM_ShortRecordRunStep (bench/) at about
// 13,000 steps (10 points, 143 periods, 5 damping ratios) 2.1 times faster, at 57,000 (40 points) 4.0
// times; the whole process on El Centro's first 10, 20 and 40 points 0.5 to 0.65 ms sooner than with
// the threshold at 100,000, and no slower on its first 5 (about 10,000 steps).
constexpr long long THREADED_STEPS = 10000;

// Runs job(i) for i in [0, count): on the workers when there are any, else here.
template <class F>
void Run(Workers* workers, int count, F job) {
  if (workers && count > 1) {
    workers->ForEach(count, RefOf(job));
  } else {
    for (int i = 0; i < count; ++i) job(i);
  }
}

// The order of the batches: CMPMAX's tasks, then UCMPMX's, each routine's by period and, within a
// period, by place (the deck program's places put the damping ratios of one period side by side). The
// substep counts of UCMPMX, which depend on the period and not on the damping, then differ within a
// batch only where its period changes, so that hardly any lane waits for another.
bool BatchOrder(const Slot& a, const Slot& b) {
  if (a.cmpmax != b.cmpmax) return a.cmpmax;
  if (a.PER != b.PER) return a.PER < b.PER;
  return a.place < b.place;
}

// The batcher's storage, the caller's, each array with room for every task (there are never more
// jobs than tasks), so that the deck program's stays fixed.
struct BatchStorage {
  Slot* slots;            // in: a slot per task, in any order; out: in the order of the batches
  long long* steps;       // out: the oscillator steps of slots[i] (CMPMAX's steps or UCMPMX's substeps)
  OscillatorTask* tasks;  // the tasks in the order of the batches
  KernelCounters* work;   // the counters of each job
  int* order;             // the order in which the jobs are run
};

// Computes the caller's tasks: one of slots[0..count) each, taskAt(place) the task at a place, in
// with its oscillator and out with RMAX and TMAX. The tasks are ordered for the batches and their
// steps counted; each batch of the kernel's width is one job, run on the workers when the steps are
// worth them, the longest first, so that no long one is left to the end (a batch's lanes step
// together: its cost is the largest of its tasks' steps). A lane's bits do not depend on its batch,
// nor on who runs it. Counts the kernel's work in `counters` when given.
template <class TaskAt>
void RunTasks(const PreparedMotion& motion, KernelChoice kernel, const RecordWorkspace& workspace,
              const BatchStorage& s, int count, TaskAt taskAt, KernelCounters* counters, Workers* workers) {
  const int NSTEP = motion.NUSED - 1;
  std::sort(s.slots, s.slots + count, BatchOrder);
  const Slot* ucmpmx = std::partition_point(s.slots, s.slots + count, [](const Slot& t) { return t.cmpmax; });
  const int ncmpmax = static_cast<int>(ucmpmx - s.slots);
  const PreparedRecord record = PrepareRecord(workspace, NSTEP, motion.ACC, motion.TIM);
  long long total = 0;
  for (int i = 0; i < count; ++i) {
    const Slot& t = s.slots[i];
    const bool same = i > 0 && t.cmpmax == s.slots[i - 1].cmpmax && t.PER == s.slots[i - 1].PER;
    s.steps[i] = same ? s.steps[i - 1] : t.cmpmax ? NSTEP : Substeps(motion, &record, t.PER);
    total += s.steps[i];
  }
  if (total < THREADED_STEPS) workers = nullptr;
  for (int i = 0; i < count; ++i) s.tasks[i] = taskAt(s.slots[i].place);

  // A routine's batches start at its first task.
  const int width = BatchWidth(kernel);
  const int cmpmaxJobs = (ncmpmax + width - 1) / width;
  const int njobs = cmpmaxJobs + (count - ncmpmax + width - 1) / width;
  auto firstOf = [&](int j) { return j < cmpmaxJobs ? j * width : ncmpmax + (j - cmpmaxJobs) * width; };
  auto endOf = [&](int j) { return std::min(firstOf(j) + width, j < cmpmaxJobs ? ncmpmax : count); };
  auto cost = [&](int j) { return *std::max_element(s.steps + firstOf(j), s.steps + endOf(j)); };
  for (int j = 0; j < njobs; ++j) s.order[j] = j;
  if (workers) std::stable_sort(s.order, s.order + njobs, [&](int a, int b) { return cost(a) > cost(b); });
  const float TSTART = 0.0f;
  Run(workers, njobs, [&](int o) {
    const int j = s.order[o];
    const int first = firstOf(j), n = endOf(j) - first;
    s.work[j] = KernelCounters{};
    if (j < cmpmaxJobs) {
      CmpmaxBatch(kernel, TSTART, record, motion.DT, s.tasks + first, n, &s.work[j]);
    } else {
      UcmpmxBatch(kernel, TSTART, record, s.tasks + first, n, &s.work[j]);
    }
  });

  for (int i = 0; i < count; ++i) taskAt(s.slots[i].place) = s.tasks[i];
  if (counters) {
    for (int j = 0; j < njobs; ++j) {
      counters->steps += s.work[j].steps;
      counters->exactSteps += s.work[j].exactSteps;
    }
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
    for (int J = 1; J <= NPER; ++J) out.steps[J] = 0;
    return;
  }
  // Enough steps for threads whatever the substeps: the workers get ready while the steps are counted.
  if (workers && static_cast<long long>(NSTEP) * NPER * NDAMP >= THREADED_STEPS) workers->Expect();
  // Place (J - 1) x NDAMP + K - 1 for period J and damping ratio K.
  constexpr int MAXTASKS = MAXDMP * MAXPER;
  Slot slots[MAXTASKS];
  long long steps[MAXTASKS];
  OscillatorTask tasks[MAXTASKS];
  KernelCounters work[MAXTASKS];
  int order[MAXTASKS];
  int n = 0;
  for (int J = 1; J <= NPER; ++J) {
    for (int K = 1; K <= NDAMP; ++K) {
      out.at[K][J] = OscillatorOf(periods.PER[J], DAMPS[K]);
      slots[n] = {out.cmpmax[J], periods.PER[J], n};
      ++n;
    }
  }
  RunTasks(motion, kernel, workspace, BatchStorage{slots, steps, tasks, work, order}, n,
           [&](int place) -> OscillatorTask& { return out.at[place % NDAMP + 1][place / NDAMP + 1]; }, counters,
           workers);
  for (int i = 0; i < n; ++i) out.steps[slots[i].place / NDAMP + 1] = steps[i];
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
  const std::size_t n = static_cast<std::size_t>(count);
  std::vector<Slot> slots(n);
  for (int i = 0; i < count; ++i) {
    slots[static_cast<std::size_t>(i)] = {TakesCmpmax(motion.IEQDT, tasks[i].PER, motion.DT), tasks[i].PER, i};
  }
  std::vector<long long> steps(n);
  std::vector<OscillatorTask> batched(n);
  std::vector<KernelCounters> work(n);
  std::vector<int> order(n);
  const BatchStorage storage{slots.data(), steps.data(), batched.data(), work.data(), order.data()};
  RunTasks(motion, kernel, workspace, storage, count, [&](int place) -> OscillatorTask& { return tasks[place]; },
           nullptr, workers);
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
