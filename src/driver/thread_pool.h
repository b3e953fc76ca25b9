#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "workers.h"

// The run's worker threads, made once per run when the first jobs come. ForEach hands out the jobs by an atomic index to the
// workers and to the calling thread, and returns when every job is done. The workers block the stop
// signals, so that a signal is handled on the run's own thread.
class ThreadPool final : public Workers {
 public:
  explicit ThreadPool(int threads) : threads_(threads) {}  // threads - 1 workers beside the caller
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void ForEach(int count, JobRef job) override;

 private:
  void Start();
  void Work(std::stop_token stop);
  void TakeJobs();

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  JobRef job_;
  int count_ = 0;
  std::atomic<int> next_{0};
  int busy_ = 0;
  unsigned round_ = 0;
  int threads_;
  std::vector<std::jthread> workers_;
};

// The processors the process may use: the smaller of its CPU affinity and a cgroup CPU quota.
int AvailableProcessors();
