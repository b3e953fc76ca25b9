#include "thread_pool.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <system_error>
#include <unistd.h>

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

// The whole of a small system file ("" when it cannot be read), without the stream library, whose
// start-up costs more than the reading.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > (1 << 20)) break;
  }
  close(fd);
  return text;
}

// CPUs a cgroup quota allows ("quota period" of cgroup v2's cpu.max, or v1's cfs files); 0 for none.
int QuotaProcessors() {
  std::string path = "/";
  const std::string self = ReadSmallFile("/proc/self/cgroup");
  for (std::size_t at = 0; at < self.size();) {
    std::size_t end = self.find('\n', at);
    if (end == std::string::npos) end = self.size();
    if (self.compare(at, 3, "0::") == 0) path = self.substr(at + 3, end - at - 3);
    at = end + 1;
  }
  long long quota = -1, period = 0;
  const std::string v2 = ReadSmallFile("/sys/fs/cgroup" + path + "/cpu.max");
  if (!v2.empty()) {
    // "max 100000" or "50000 100000"
    const char* text = v2.c_str();
    char* end = nullptr;
    if (v2.compare(0, 3, "max") != 0) {
      quota = std::strtoll(text, &end, 10);
      if (end == text) return 0;
      text = end;
    } else {
      text += 3;
    }
    period = std::strtoll(text, &end, 10);
    if (end == text) return 0;
  } else {
    const std::string cq = ReadSmallFile("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string cp = ReadSmallFile("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    char* end = nullptr;
    quota = std::strtoll(cq.c_str(), &end, 10);
    if (end == cq.c_str()) return 0;
    period = std::strtoll(cp.c_str(), &end, 10);
    if (end == cp.c_str()) return 0;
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
