#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "workers.h"

// The run's worker threads, made once per run: by Start, which the run calls at its start, or else by
// the first jobs. ForEach hands out the jobs by an atomic index
// to the workers and to the calling thread, and returns when every job is done.
//
// The workers make one another, in a tree (worker k makes workers 2k and 2k + 1), so that the calling
// thread pays for one thread only and goes on with its own work while the rest start. A worker takes
// part in a round of jobs only if it is there while the round is open; a worker that could not be
// made (a limit on threads) is simply absent. The workers block the stop signals, so that a signal is
// handled on the run's own thread.
class ThreadPool final : public Workers {
 public:
  explicit ThreadPool(int threads) : threads_(threads) {}  // threads - 1 workers beside the caller
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int Threads() const { return threads_; }
  // Starts making the workers, if not yet started; returns at once.
  void Start();
  void ForEach(int count, JobRef job) override;

 private:
  void Make(int k);  // worker k, 1-based
  void Work(std::stop_token stop, int k);
  void TakeJobs();

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  JobRef job_;
  int count_ = 0;
  std::atomic<int> next_{0};
  int busy_ = 0;        // workers inside the open round
  bool open_ = false;   // a round whose jobs a worker may still join
  unsigned round_ = 0;
  int settled_ = 0;     // workers made, or failed to be made
  bool started_ = false;
  int threads_;
  std::vector<std::jthread> workers_;  // slot k - 1 written once, by the maker of worker k
};

// The processors the process may use: the smaller of its CPU affinity and a cgroup CPU quota.
int AvailableProcessors();
