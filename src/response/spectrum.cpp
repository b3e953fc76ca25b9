#include "spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "extended.h"
#include "oscillator.h"

namespace {

using Slot = BatchSlot;
using Batches = BatchPlan;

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

// A batch's lanes step together: its cost is the largest of its tasks' steps.
long long CostOf(const Batches& b, const BatchStorage& s, int j) {
  return *std::max_element(s.steps + b.firstOf(j), s.steps + b.endOf(j));
}

// Orders the caller's tasks for the batches and counts their steps: one of slots[0..count) each,
// taskAt(place) the task at a place, in with its oscillator. The tasks are copied in the order of
// the batches.
template <class TaskAt>
Batches PrepareBatches(const PreparedMotion& motion, KernelChoice kernel, const RecordWorkspace& workspace,
                       const BatchStorage& s, int count, TaskAt taskAt) {
  const int NSTEP = motion.NUSED - 1;
  std::sort(s.slots, s.slots + count, BatchOrder);
  const Slot* ucmpmx = std::partition_point(s.slots, s.slots + count, [](const Slot& t) { return t.cmpmax; });
  Batches b;
  b.kernel = kernel;
  b.DT = motion.DT;
  b.count = count;
  b.ncmpmax = static_cast<int>(ucmpmx - s.slots);
  b.record = PrepareRecord(workspace, NSTEP, motion.ACC, motion.TIM);
  for (int i = 0; i < count; ++i) {
    const Slot& t = s.slots[i];
    const bool same = i > 0 && t.cmpmax == s.slots[i - 1].cmpmax && t.PER == s.slots[i - 1].PER;
    s.steps[i] = same ? s.steps[i - 1] : t.cmpmax ? NSTEP : Substeps(motion, &b.record, t.PER);
    b.work.steps += s.steps[i];
  }
  for (int i = 0; i < count; ++i) s.tasks[i] = taskAt(s.slots[i].place);
  // A routine's batches start at its first task.
  b.width = BatchWidth(kernel);
  b.cmpmaxJobs = (b.ncmpmax + b.width - 1) / b.width;
  b.njobs = b.cmpmaxJobs + (count - b.ncmpmax + b.width - 1) / b.width;
  b.work.jobs = b.njobs;
  for (int j = 0; j < b.njobs; ++j) {
    s.order[j] = j;
    const long long cost = CostOf(b, s, j);
    b.work.jobSteps += cost;
    b.work.longest = std::max(b.work.longest, cost);
  }
  return b;
}

// The order of the jobs on the workers: the longest first, so that no long one is left to the end.
void OrderForWorkers(const Batches& b, const BatchStorage& s) {
  std::stable_sort(s.order, s.order + b.njobs, [&](int x, int y) { return CostOf(b, s, x) > CostOf(b, s, y); });
}

// Job o: the batch s.order[o], its lanes' results in s.tasks and its work in s.work. A lane's bits do
// not depend on its batch, nor on who runs it.
void RunBatch(const Batches& b, const BatchStorage& s, int o) {
  const int j = s.order[o];
  const int first = b.firstOf(j), n = b.endOf(j) - first;
  const float TSTART = 0.0f;
  s.work[j] = KernelCounters{};
  if (j < b.cmpmaxJobs) {
    CmpmaxBatch(b.kernel, TSTART, b.record, b.DT, s.tasks + first, n, &s.work[j]);
  } else {
    UcmpmxBatch(b.kernel, TSTART, b.record, s.tasks + first, n, &s.work[j]);
  }
}

// The computed tasks back in the caller's places, and the kernel's work added to `counters`.
template <class TaskAt>
void CompleteBatches(const Batches& b, const BatchStorage& s, TaskAt taskAt, KernelCounters* counters) {
  for (int i = 0; i < b.count; ++i) taskAt(s.slots[i].place) = s.tasks[i];
  if (counters) {
    for (int j = 0; j < b.njobs; ++j) {
      counters->steps += s.work[j].steps;
      counters->exactSteps += s.work[j].exactSteps;
    }
  }
}

}  // namespace

bool TakesCmpmax(int IEQDT, float PER, float DT) { return IEQDT == 1 && X(PER) >= X(DT) * 10.0L; }

RoundWork ResponseRound::Prepare(const float DAMPS[], int NDAMP, const PreparedMotion& motion,
                                 const PeriodSet& periods, KernelChoice kernel, const RecordWorkspace& workspace,
                                 KeptTimes& kept, MotionResponses& out) {
  const int NSTEP = motion.NUSED - 1;
  const int NPER = periods.NPER;
  out_ = &out;
  kept_ = &kept;
  NDAMP_ = NDAMP;
  NPER_ = NPER;
  count_ = 0;
  workers_ = nullptr;
  for (int J = 1; J <= NPER; ++J) out.cmpmax[J] = TakesCmpmax(motion.IEQDT, periods.PER[J], motion.DT);
  // Without a damping ratio there is no oscillator, and the periods' substep counts, which are
  // checked to fit only where an oscillator uses them, are never formed.
  if (NDAMP < 1) return RoundWork{};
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
    NDAMP_ = 0;  // nothing for Finish to do
    return RoundWork{};
  }
  // Place (J - 1) x NDAMP + K - 1 for period J and damping ratio K.
  int n = 0;
  for (int J = 1; J <= NPER; ++J) {
    for (int K = 1; K <= NDAMP; ++K) {
      out.at[K][J] = OscillatorOf(periods.PER[J], DAMPS[K]);
      slots_[n] = {out.cmpmax[J], periods.PER[J], n};
      ++n;
    }
  }
  count_ = n;
  const BatchStorage s{slots_, steps_, tasks_, work_, order_};
  batches_ = PrepareBatches(motion, kernel, workspace, s, n, [&](int place) -> OscillatorTask& { return Place(place); });
  return batches_.work;
}

OscillatorTask& ResponseRound::Place(int place) { return out_->at[place % NDAMP_ + 1][place / NDAMP_ + 1]; }

void ResponseRound::RunJob(void* round, int o) {
  ResponseRound& r = *static_cast<ResponseRound*>(round);
  RunBatch(r.batches_, BatchStorage{r.slots_, r.steps_, r.tasks_, r.work_, r.order_}, o);
}

void ResponseRound::Begin(Workers* workers) {
  if (count_ == 0) return;
  const BatchStorage s{slots_, steps_, tasks_, work_, order_};
  const JobRef job{this, &ResponseRound::RunJob};
  workers_ = batches_.njobs > 1 ? workers : nullptr;
  if (!workers_) {
    for (int o = 0; o < batches_.njobs; ++o) job(o);
    return;
  }
  OrderForWorkers(batches_, s);
  workers_->Begin(batches_.njobs, job);
}

void ResponseRound::Finish(KernelCounters* counters) {
  if (workers_) workers_->Finish();
  workers_ = nullptr;
  if (count_ == 0) return;
  const BatchStorage s{slots_, steps_, tasks_, work_, order_};
  CompleteBatches(batches_, s, [&](int place) -> OscillatorTask& { return Place(place); }, counters);
  MotionResponses& out = *out_;
  for (int i = 0; i < count_; ++i) out.steps[slots_[i].place / NDAMP_ + 1] = steps_[i];
  // Each routine keeps the times of its last call in the report's order.
  for (int K = 1; K <= NDAMP_; ++K) {
    for (int J = 1; J <= NPER_; ++J) {
      float* times = out.cmpmax[J] ? kept_->CMPMAX : kept_->UCMPMX;
      std::copy(out.at[K][J].TMAX, out.at[K][J].TMAX + 4, times);
    }
  }
  count_ = 0;
}

void ComputeResponses(const float DAMPS[], int NDAMP, const PreparedMotion& motion, const PeriodSet& periods,
                      KernelChoice kernel, const RecordWorkspace& workspace, KeptTimes& kept, MotionResponses& out,
                      KernelCounters* counters, Workers* workers) {
  // Enough steps for threads whatever the substeps: the workers get ready while the steps are counted.
  if (workers && NDAMP >= 1 && motion.NUSED >= 2 &&
      static_cast<long long>(motion.NUSED - 1) * periods.NPER * NDAMP >= THREADED_STEPS) {
    workers->Expect();
  }
  // As large as the deck program's motions make it: on the stack, as the caller's storage would be.
  ResponseRound round;
  const RoundWork work = round.Prepare(DAMPS, NDAMP, motion, periods, kernel, workspace, kept, out);
  round.Begin(work.steps < THREADED_STEPS ? nullptr : workers);
  round.Finish(counters);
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
  auto taskAt = [&](int place) -> OscillatorTask& { return tasks[place]; };
  const Batches b = PrepareBatches(motion, kernel, workspace, storage, count, taskAt);
  if (b.work.steps < THREADED_STEPS || b.njobs < 2) workers = nullptr;
  if (workers) {
    OrderForWorkers(b, storage);
    auto job = [&](int o) { RunBatch(b, storage, o); };
    workers->ForEach(b.njobs, RefOf(job));
  } else {
    for (int o = 0; o < b.njobs; ++o) RunBatch(b, storage, o);
  }
  CompleteBatches(b, storage, taskAt, nullptr);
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
