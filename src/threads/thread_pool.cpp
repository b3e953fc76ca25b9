#include "thread_pool.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

// How long a round that is expected is waited for actively before the thread sleeps: longer than
// reading and preparing the largest motion takes.
constexpr auto ACTIVE_WAIT = std::chrono::milliseconds(20);

// Waits actively until done(), yielding the processor to any thread that wants it, for ACTIVE_WAIT
// at most: done()'s last value.
template <class Done>
bool AwaitActively(Done done) {
  const auto until = std::chrono::steady_clock::now() + ACTIVE_WAIT;
  for (unsigned n = 1; !done(); ++n) {
    sched_yield();
    if (n % 16 == 0 && std::chrono::steady_clock::now() > until) return done();
  }
  return true;
}

}  // namespace

void ThreadPool::Start() {
  if (started_ || threads_ < 2) return;
  started_ = true;
  slots_.resize(static_cast<std::size_t>(threads_ - 1));
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i] = Slot{this, static_cast<int>(i) + 1};
  // The processors for the workers: those the process may use, from the one after the caller's.
  if (sched_getaffinity(0, sizeof allowed_, &allowed_) == 0) {
    const int mine = sched_getcpu();
    for (const bool after : {true, false}) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed_) && cpu != mine && (cpu > mine) == after) cpus_.push_back(cpu);
      }
    }
  }
  // Waiting actively pays only while every thread has a processor of its own.
  spread_ = static_cast<int>(cpus_.size()) >= threads_ - 1;
  // Made with the asynchronous signals blocked, the workers keep them blocked, and so do those they
  // make; a fault in a worker's own instructions is still its own.
  sigset_t blocked, old;
  sigfillset(&blocked);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&blocked, s);
  pthread_sigmask(SIG_BLOCK, &blocked, &old);
  Make(1);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void* ThreadPool::Run(void* slot) {
  const Slot& s = *static_cast<const Slot*>(slot);
  s.pool->Work(s.k);
  return nullptr;
}

void ThreadPool::Make(int k) {
  if (k >= threads_) return;
  Slot& slot = slots_[static_cast<std::size_t>(k - 1)];
  // Counted before closed_ is read, so that Close either is seen here or waits for this thread's
  // creation to end.
  making_.fetch_add(1);
  const bool made = !closed_.load() && pthread_create(&slot.thread, nullptr, &ThreadPool::Run, &slot) == 0;
  // A new thread would start on its maker's processor, busy with the maker, and stay there until the
  // load balancing moved it (milliseconds): it starts on a processor of its own instead, and is free
  // again once it runs.
  if (made && spread_) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus_[static_cast<std::size_t>(k - 1)], &one);
    pthread_setaffinity_np(slot.thread, sizeof one, &one);
  }
  {
    std::lock_guard lock(mutex_);
    slot.made = made;
    // A worker that was not made cannot make its own: they count as settled with it.
    int settled = 1;
    if (!made) {
      for (int first = 2 * k, last = 2 * k + 1; first < threads_; first = 2 * first, last = 2 * last + 1)
        settled += std::min(last, threads_ - 1) - first + 1;
    }
    settled_ += settled;
    if (settled_ == threads_ - 1) made_.notify_all();
  }
  if (making_.fetch_sub(1) == 1) making_.notify_all();
}

void ThreadPool::Close() {
  closed_.store(true);
  for (int n = making_.load(); n != 0; n = making_.load()) making_.wait(n);
  // A round begun and not finished (a run that ends while the workers compute) is abandoned: no job of
  // it is taken any more, and those the workers took are done before the process ends under them.
  if (posted_.state.load() & 1) {
    abandoned_.store(true);
    posted_.state.store(round_ * 2);
    for (int busy = busy_.load(); busy != 0; busy = busy_.load()) busy_.wait(busy);
  }
}

ThreadPool::~ThreadPool() {
  {
    // Every slot is written before the workers are stopped and joined.
    std::unique_lock lock(mutex_);
    made_.wait(lock, [&] { return settled_ == static_cast<int>(slots_.size()); });
  }
  posted_.stopping.store(true);
  Signal();
  for (const Slot& slot : slots_) {
    if (slot.made) pthread_join(slot.thread, nullptr);
  }
}

void ThreadPool::Signal() {
  posted_.signal.fetch_add(1);
  posted_.signal.notify_all();
}

bool ThreadPool::Open(unsigned seen) const {
  const unsigned state = posted_.state.load();
  return (state & 1) && (state >> 1) != seen;
}

void ThreadPool::TakeJobs([[maybe_unused]] bool worker) {
#ifdef KORVAB_BUSY_COUNT
  long long busy = 0;
  for (int i = jobs_.next.fetch_add(1); i < jobs_.count && !abandoned_.load(std::memory_order_relaxed);
       i = jobs_.next.fetch_add(1)) {
    const auto start = std::chrono::steady_clock::now();
    jobs_.job(i);
    busy += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }
  (worker ? workerBusy_ : callerBusy_).fetch_add(busy, std::memory_order_relaxed);
#else
  for (int i = jobs_.next.fetch_add(1); i < jobs_.count && !abandoned_.load(std::memory_order_relaxed);
       i = jobs_.next.fetch_add(1))
    jobs_.job(i);
#endif
}

ThreadPool::BusyTime ThreadPool::Busy() const {
  BusyTime t;
  if (!COUNTS_BUSY) return t;
  t.workers = static_cast<double>(workerBusy_.load()) * 1e-9;
  t.caller = static_cast<double>(callerBusy_.load()) * 1e-9;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - made_at_).count();
  return t;
}

void ThreadPool::Work(int k) {
  if (spread_) sched_setaffinity(0, sizeof allowed_, &allowed_);
  Make(2 * k);
  Make(2 * k + 1);
  unsigned seen = 0;  // the last round joined or passed
  unsigned expected = posted_.expected.load();
  bool active = false;  // waiting actively, after Expect
  auto wanted = [&] { return Open(seen) || posted_.stopping.load(); };
  while (true) {
    if (!active || !AwaitActively(wanted)) {
      // Asleep until something changes: every change comes with a new posted_.signal, so one made after
      // `signal` was read ends the wait at once.
      for (unsigned signal = posted_.signal.load(); !wanted() && posted_.expected.load() == expected;
           signal = posted_.signal.load())
        posted_.signal.wait(signal);
    }
    if (posted_.stopping.load()) return;
    const unsigned now = posted_.expected.load();
    active = spread_ && now != expected;
    expected = now;
    const unsigned state = posted_.state.load();
    if (!(state & 1) || (state >> 1) == seen) continue;
    seen = state >> 1;
    // Inside the round only if it is still open once counted: the caller closes a round before it
    // waits for the count to fall to zero, so that it either waits for this worker or this worker
    // sees the round closed.
    busy_.fetch_add(1);
    if (posted_.state.load() == state) TakeJobs(true);
    if (busy_.fetch_sub(1) == 1) busy_.notify_all();
    active = false;
  }
}

void ThreadPool::Expect() {
  if (!started_) return;
  posted_.expected.fetch_add(1);
  Signal();
}

void ThreadPool::ForEach(int count, JobRef job) {
  Begin(count, job);
  Finish();
}

void ThreadPool::Begin(int count, JobRef job) {
  Start();
  ++round_;
  abandoned_.store(false);  // the round Close abandoned, if any, has no worker inside it any more
  jobs_.job = job;
  jobs_.count = count;
  jobs_.next.store(0);
  posted_.state.store(round_ * 2 + 1);
  Signal();
}

void ThreadPool::Finish() {
  TakeJobs(false);
  // Every job is taken: the round closes, and the jobs the workers took are done when none of them is
  // still inside it (a job's time at most).
  posted_.state.store(round_ * 2);
  if (spread_ && AwaitActively([&] { return busy_.load() == 0; })) return;
  for (int busy = busy_.load(); busy != 0; busy = busy_.load()) busy_.wait(busy);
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
