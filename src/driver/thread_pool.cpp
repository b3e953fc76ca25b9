#include "thread_pool.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sched.h>
#include <string>

void ThreadPool::Start() {
  // Made with the stop signals blocked, the workers keep them blocked.
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  workers_.reserve(static_cast<std::size_t>(threads_ - 1));
  for (int i = 1; i < threads_; ++i) workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

ThreadPool::~ThreadPool() {
  for (auto& w : workers_) w.request_stop();
  wake_.notify_all();
}

void ThreadPool::TakeJobs() {
  for (int i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) job_(i);
}

void ThreadPool::Work(std::stop_token stop) {
  unsigned seen = 0;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [&] { return round_ != seen; })) return;
      seen = round_;
    }
    TakeJobs();
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

void ThreadPool::ForEach(int count, JobRef job) {
  if (workers_.empty()) Start();
  {
    std::lock_guard lock(mutex_);
    job_ = job;
    count_ = count;
    next_.store(0);
    busy_ = static_cast<int>(workers_.size());
    ++round_;
  }
  wake_.notify_all();
  TakeJobs();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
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
