#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <vector>

#include "workers.h"

// Worker threads for the computation's jobs, made once: by Start, or else by the first jobs. ForEach
// hands out the jobs by an atomic index to the workers and to the calling thread, and returns when
// every job is done.
//
// The workers make one another, in a tree (worker k makes workers 2k and 2k + 1), so that the calling
// thread pays for one thread only and goes on with its own work while the rest start. A worker takes
// part in a round of jobs only if it joins while the round is open, which it is until its last job is
// taken. A thread is made with pthread_create, which reports a failure instead of throwing: a worker
// that could not be made (a limit on processes or threads, on memory) is simply absent, with the
// workers below it in the tree, and the jobs run on those there are. The workers block the
// asynchronous signals, so that a signal is handled on the caller's thread.
//
// A thread that sleeps takes a quarter of a millisecond or more to wake on this kind of machine, which
// is as long as a small motion's whole computation. So a round that is known to be coming is waited
// for actively, for a bounded time (with the processor yielded to any other thread that wants it),
// after Expect; the round's end is waited for actively too. Not when there are more threads than
// processors: a thread that waits actively would then hold up one that computes.
class ThreadPool final : public Workers {
 public:
  explicit ThreadPool(int threads) : threads_(threads) {}  // threads - 1 workers beside the caller
  // Waits for the workers being made, then stops and joins every worker.
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int Threads() const { return threads_; }
  bool Started() const { return started_; }
  // Starts making the workers, if not yet started; returns at once.
  void Start();
  // No worker is made once this returns: a worker being made is waited for (one thread's creation),
  // those not yet begun are not made. A round begun and not finished is abandoned: its jobs not yet
  // taken are never run, those taken are waited for. The workers there are stay and take the jobs of
  // later rounds as before. For the end of a process
  // that does not destroy its pool, so that the end never overlaps a thread's creation or a job.
  // On the thread that calls Begin and Finish.
  void Close();
  // A round comes soon: sleeping workers wake and wait for it actively. Returns at once.
  void Expect() override;
  void ForEach(int count, JobRef job) override;
  void Begin(int count, JobRef job) override;
  void Finish() override;

  // In a build with KORVAB_BUSY_COUNT, the time the threads spent inside jobs since the pool was
  // made (the workers' and the calling thread's apart; waiting, active or not, is not counted) and
  // the time since the pool was made. Zero in any other build.
  struct BusyTime {
    double workers = 0.0;  // seconds, over all the workers
    double caller = 0.0;   // seconds, the calling thread's jobs
    double wall = 0.0;     // seconds since the pool was made
  };
  static constexpr bool COUNTS_BUSY =
#ifdef KORVAB_BUSY_COUNT
      true;
#else
      false;
#endif
  BusyTime Busy() const;

 private:
  // A worker's thread: its pool and number (1-based), and the thread once made.
  struct Slot {
    ThreadPool* pool = nullptr;
    int k = 0;
    bool made = false;
    pthread_t thread{};
  };
  static void* Run(void* slot);
  void Make(int k);  // worker k
  void Work(int k);
  void TakeJobs(bool worker);
  bool Open(unsigned seen) const;  // a round is open that is not round `seen`

  // Wakes the sleeping workers, after a change they may wait for.
  void Signal();

  // The workers' making, which the destructor waits for.
  std::mutex mutex_;
  std::condition_variable made_;
  int settled_ = 0;                    // workers made, or failed or refused to be made
  std::atomic<int> making_{0};         // makers between their check of closed_ and their settling
  std::atomic<bool> closed_{false};    // Close was called: no worker is made
  std::atomic<bool> abandoned_{false}; // Close was called during a round: no job of it is taken
  // What the workers read while they wait actively, on cache lines of its own, apart from anything
  // the caller writes meanwhile.
  struct alignas(64) Posted {
    std::atomic<unsigned> state{0};     // round number * 2, plus 1 while the round is open
    std::atomic<unsigned> expected{0};  // calls of Expect
    std::atomic<unsigned> signal{0};    // changes a sleeping worker waits for
    std::atomic<bool> stopping{false};  // the pool is being destroyed
  };
  // The round's jobs, and the index by which they are taken.
  struct alignas(64) Jobs {
    JobRef job;
    int count = 0;
    std::atomic<int> next{0};
  };
  Posted posted_;
  Jobs jobs_;
  alignas(64) std::atomic<int> busy_{0};  // workers that joined the round and are still inside it
  unsigned round_ = 0;                 // the caller's count of rounds
  bool started_ = false;
  int threads_;
  cpu_set_t allowed_;     // the processors the process may use
  std::vector<int> cpus_; // the workers' processors, in order
  bool spread_ = false;   // every worker has a processor of its own: the waits are active
  std::vector<Slot> slots_;  // sized by Start; slot k - 1 written once, by the maker of worker k
  // Nanoseconds inside jobs (KORVAB_BUSY_COUNT builds only), and when the pool was made.
  alignas(64) std::atomic<long long> workerBusy_{0};
  std::atomic<long long> callerBusy_{0};
  std::chrono::steady_clock::time_point made_at_ = std::chrono::steady_clock::now();
};

// The processors the process may use: the smaller of its CPU affinity and a cgroup CPU quota.
int AvailableProcessors();
