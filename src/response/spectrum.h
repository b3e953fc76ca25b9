#pragma once

#include <algorithm>

#include "kernel.h"
#include "motion_prep.h"
#include "period_set.h"
#include "refusal.h"
#include "run_options.h"
#include "spectral_table.h"
#include "workers.h"

// The responses of one motion's oscillators, for every damping ratio K and period J, with everything
// the report shows of them.
struct MotionResponses {
  OscillatorTask at[MAXDMP + 1][MAXPER + 1];  // at[K][J]: RMAX and TMAX of damping ratio K at period J
  bool cmpmax[MAXPER + 1];                    // CMPMAX computed period J; UCMPMX otherwise
  long long steps[MAXPER + 1];                // the oscillator's steps at period J: CMPMAX's steps or
                                              // UCMPMX's substeps, the same for every damping ratio
};

// The times of the maxima each exact routine keeps from its last call, in the report's order: a call
// with no step to take shows them. The run owns them from motion to motion.
struct KeptTimes {
  float CMPMAX[4] = {};
  float UCMPMX[4] = {};
};

// The work of a motion's responses, once counted: every oscillator's steps (CMPMAX's steps, UCMPMX's
// substeps), the jobs they are cut into, and the jobs' steps, a job's lanes stepping together (its
// cost is the largest of its oscillators' steps): all of them, which is the time on one thread, and
// the longest, which bounds how soon the jobs can be done on any number of threads.
struct RoundWork {
  long long steps = 0;
  long long jobSteps = 0;
  long long longest = 0;
  int jobs = 0;
};

// The batcher's own: a task (the routine and period that decide its cost, and where the caller keeps
// it), and the tasks cut into batches of the kernel's width (the record made ready, the tasks CMPMAX
// computes, which come first, the batches and their work).
struct BatchSlot {
  bool cmpmax;
  float PER;
  int place;
};
struct BatchPlan {
  PreparedRecord record;
  KernelChoice kernel;
  float DT = 0.0f;
  int count = 0;
  int ncmpmax = 0;
  int width = 1;
  int cmpmaxJobs = 0;
  int njobs = 0;
  RoundWork work;
  int firstOf(int j) const { return j < cmpmaxJobs ? j * width : ncmpmax + (j - cmpmaxJobs) * width; }
  int endOf(int j) const { return std::min(firstOf(j) + width, j < cmpmaxJobs ? ncmpmax : count); }
};

// ComputeResponses in three calls, so that the caller decides where the jobs run once their work is
// counted, and does other work while they run. Prepare makes the oscillators, orders them and counts
// their steps; Begin starts the jobs, on the workers (Workers::Begin) or, without, here and now;
// Finish waits for them and completes `out` and `kept`. Prepare of the next motion comes after
// Finish; the motion, workspace and results stay untouched in between. The storage, for the deck
// program's largest motion, is the object's own.
class ResponseRound {
 public:
  RoundWork Prepare(const float DAMPS[], int NDAMP, const PreparedMotion& motion, const PeriodSet& periods,
                    KernelChoice kernel, const RecordWorkspace& workspace, KeptTimes& kept, MotionResponses& out);
  void Begin(Workers* workers);
  void Finish(KernelCounters* counters = nullptr);

 private:
  static constexpr int MAXTASKS = MAXDMP * MAXPER;
  static void RunJob(void* round, int o);
  OscillatorTask& Place(int place);
  MotionResponses* out_ = nullptr;
  KeptTimes* kept_ = nullptr;
  Workers* workers_ = nullptr;  // running the jobs begun
  int NDAMP_ = 0, NPER_ = 0;
  int count_ = 0;  // tasks
  BatchPlan batches_;
  BatchSlot slots_[MAXTASKS];
  long long steps_[MAXTASKS];
  OscillatorTask tasks_[MAXTASKS];
  KernelCounters work_[MAXTASKS];
  int order_[MAXTASKS];
};

// The responses of the prepared motion at every period and damping ratio DAMPS[1..NDAMP], with the
// kernel the caller chose (its lanes using `workspace`, the caller's storage); bit for bit the same
// whichever it is. `kept` goes in with the times of the previous motion's last calls and comes out
// with this motion's. With `workers`, the batches (the kernel's batch width of oscillators each) run
// as their jobs, with the same bits as on the calling thread. Counts the kernel's work in `counters`
// when given.
void ComputeResponses(const float DAMPS[], int NDAMP, const PreparedMotion& motion, const PeriodSet& periods,
                      KernelChoice kernel, const RecordWorkspace& workspace, KeptTimes& kept, MotionResponses& out,
                      KernelCounters* counters = nullptr, Workers* workers = nullptr);

// The responses of any number of oscillators to the prepared motion, with at least one step (two
// points used), that has passed CheckPreparedMotion for their periods: RMAX and TMAX of tasks[0..count),
// each made by OscillatorOf, bit for bit those ComputeResponses gives the same period and damping
// ratio. `workspace` holds at least the motion's NUSED - 1 steps. Takes storage of its own for the
// order of the batches.
void ComputeOscillators(const PreparedMotion& motion, KernelChoice kernel, const RecordWorkspace& workspace,
                        OscillatorTask tasks[], int count, Workers* workers = nullptr);

// An absolute acceleration in cm/sec**2 in g, as the table's AA.
float AccelerationInG(float A);
// The frequency (Hz) of a period, as the table's FRQ.
float FrequencyOf(float PER);

// True when the period is computed by CMPMAX: a uniform step no longer than a tenth of the period,
// the product DT x 10.0 compared in extended precision.
bool TakesCmpmax(int IEQDT, float PER, float DT);

// The oscillator steps of the motion's spectra at one damping ratio (CMPMAX steps, UCMPMX substeps),
// counted until they pass `enough`. The motion has passed CheckPreparedMotion.
double OscillatorSteps(const PreparedMotion& motion, const PeriodSet& periods, double enough);

// The oscillator of period PER and damping ratio DAMP as the assembly hands it to the routines: its
// circular frequencies OMEGA (2 pi / PER, with pi from asin(1.0)), OMEGA2, OMEGA3 and OMEGAD.
OscillatorTask OscillatorOf(float PER, float DAMP);
