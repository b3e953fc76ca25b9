#include "thread_pool.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sched.h>
#include <string>
#include <system_error>

void ThreadPool::Start() {
  if (started_ || threads_ < 2) return;
  started_ = true;
  workers_.resize(static_cast<std::size_t>(threads_ - 1));
  // Made with the stop signals blocked, the workers keep them blocked, and so do those they make.
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  Make(1);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ThreadPool::Make(int k) {
  if (k >= threads_) return;
  bool made = true;
  try {
    workers_[static_cast<std::size_t>(k - 1)] = std::jthread([this, k](std::stop_token stop) { Work(stop, k); });
  } catch (const std::system_error&) {
    made = false;
  }
  std::lock_guard lock(mutex_);
  // A worker that was not made cannot make its own: they count as settled with it.
  int settled = 1;
  if (!made) {
    for (int first = 2 * k, last = 2 * k + 1; first < threads_; first = 2 * first, last = 2 * last + 1)
      settled += std::min(last, threads_ - 1) - first + 1;
  }
  settled_ += settled;
  if (settled_ == threads_ - 1) done_.notify_all();
}

ThreadPool::~ThreadPool() {
  {
    // Every slot is written before the workers are stopped and joined.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return settled_ == static_cast<int>(workers_.size()); });
  }
  for (auto& w : workers_) w.request_stop();
  wake_.notify_all();
}

void ThreadPool::TakeJobs() {
  for (int i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) job_(i);
}

void ThreadPool::Work(std::stop_token stop, int k) {
  Make(2 * k);
  Make(2 * k + 1);
  unsigned seen = 0;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [&] { return open_ && round_ != seen; })) return;
      seen = round_;
      ++busy_;
    }
    TakeJobs();
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) done_.notify_all();
  }
}

void ThreadPool::ForEach(int count, JobRef job) {
  Start();
  {
    std::lock_guard lock(mutex_);
    job_ = job;
    count_ = count;
    next_.store(0);
    open_ = true;
    ++round_;
  }
  wake_.notify_all();
  TakeJobs();
  // Every job is taken: those the workers took are done when none of them is still inside the round.
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  open_ = false;
}

namespace {

// CPUs a cgroup quota allows ("quota period" of cgroup v2's cpu.max, or v1's cfs files); 0 for none.
int QuotaProcessors() {
  std::string path = "/";
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  long long quota = -1, period = 0;
  std::ifstream v2("/sys/fs/cgroup" + path + "/cpu.max");
  std::string q;
  if (v2 >> q >> period) {
    if (q != "max") quota = std::stoll(q);
  } else {
    std::ifstream cq("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"), cp("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    if (!(cq >> quota && cp >> period)) return 0;
  }
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<int>((quota + period - 1) / period);
}

}  // namespace

int AvailableProcessors() {
  int n = 1;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  const int quota = QuotaProcessors();
  if (quota > 0 && quota < n) n = quota;
  return n < 1 ? 1 : n;
}
