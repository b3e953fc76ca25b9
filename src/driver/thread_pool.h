#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "workers.h"

// The run's worker threads, made once per run: by Start, which the run calls at its start, or else by
// the first jobs. ForEach hands out the jobs by an atomic index to the workers and to the calling
// thread, and returns when every job is done.
//
// The workers make one another, in a tree (worker k makes workers 2k and 2k + 1), so that the calling
// thread pays for one thread only and goes on with its own work while the rest start. A worker takes
// part in a round of jobs only if it joins while the round is open, which it is until its last job is
// taken; a worker that could not be made (a limit on threads) is simply absent. The workers block the
// stop signals, so that a signal is handled on the run's own thread.
//
// A thread that sleeps takes a quarter of a millisecond or more to wake on this kind of machine, which
// is as long as a small motion's whole computation. So a round that is known to be coming is waited
// for actively, for a bounded time (with the processor yielded to any other thread that wants it),
// after Expect; the round's end is waited for actively too. Not when there are more threads than
// processors: a thread that waits actively would then hold up one that computes.
class ThreadPool final : public Workers {
 public:
  explicit ThreadPool(int threads) : threads_(threads) {}  // threads - 1 workers beside the caller
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int Threads() const { return threads_; }
  // Starts making the workers, if not yet started; returns at once.
  void Start();
  // A round comes soon: sleeping workers wake and wait for it actively. Returns at once.
  void Expect() override;
  void ForEach(int count, JobRef job) override;

 private:
  void Make(int k);  // worker k, 1-based
  void Work(int k);
  void TakeJobs();
  bool Open(unsigned seen) const;  // a round is open that is not round `seen`

  // Wakes the sleeping workers, after a change they may wait for.
  void Signal();

  // The workers' making, which the destructor waits for.
  std::mutex mutex_;
  std::condition_variable made_;
  int settled_ = 0;                    // workers made, or failed to be made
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
  std::vector<std::jthread> workers_;  // slot k - 1 written once, by the maker of worker k
};

// The processors the process may use: the smaller of its CPU affinity and a cgroup CPU quota.
int AvailableProcessors();
