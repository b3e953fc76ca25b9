#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "thread_pool.h"

namespace {

// Waits (for 20 s at most) until a job has started on a worker.
bool PollUntilStarted(const std::atomic<int>& started) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (started.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return started.load() > 0;
}

// Runs one round of `count` jobs, each counting its own index, and checks that every index ran once.
void CheckRound(ThreadPool& pool, int count) {
  std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
  auto job = [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1, std::memory_order_relaxed); };
  pool.ForEach(count, RefOf(job));
  for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "job " << i << " of " << count;
}

// Every job of every round runs exactly once and is done when ForEach returns, whether the workers
// sleep, wait actively after Expect, or are still being made; with more threads than processors too.
TEST(ThreadPool, EveryJobOfEveryRoundRunsOnce) {
  for (const int threads : {1, 2, 4, 15, 64}) {
    SCOPED_TRACE(threads);
    ThreadPool pool(threads);
    pool.Start();
    const int counts[] = {1, 0, 3, 1000, 179, 1, 64, 5000};
    for (int round = 0; round < 40; ++round) {
      if (round % 3 == 0) pool.Expect();
      if (round % 7 == 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // workers asleep
      CheckRound(pool, counts[round % 8]);
    }
  }
}

// A round begun runs on the workers while the caller does other work, and Finish returns with every
// job run once, whether the workers took them all meanwhile or the caller takes the rest.
TEST(ThreadPool, BegunRoundsRunEveryJobOnce) {
  for (const int threads : {1, 2, 4, 15}) {
    SCOPED_TRACE(threads);
    ThreadPool pool(threads);
    for (const int count : {1, 7, 500}) {
      for (const bool caller_waits : {false, true}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        auto job = [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1, std::memory_order_relaxed); };
        pool.Begin(count, RefOf(job));
        if (caller_waits) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pool.Finish();
        for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "job " << i;
      }
    }
  }
}

// Close with a round begun and not finished closes it and returns only when no job is midway: the
// end of a process never runs under a job.
TEST(ThreadPool, CloseWaitsForTheJobsOfARoundBegun) {
  ThreadPool pool(4);
  std::atomic<int> started{0}, done{0};
  auto job = [&](int) {
    started.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    done.fetch_add(1);
  };
  pool.Begin(10000, RefOf(job));
  ASSERT_TRUE(PollUntilStarted(started));
  pool.Close();
  EXPECT_EQ(started.load(), done.load());
  EXPECT_LT(done.load(), 10000);
  // The next round is whole.
  CheckRound(pool, 300);
}

// The workers take part: one job holds its round until a job has run on another thread.
TEST(ThreadPool, JobsRunOnTheWorkers) {
  ThreadPool pool(4);
  pool.Expect();  // before Start: nothing to get ready
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  auto job = [&](int i) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    if (i != 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!elsewhere && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  pool.ForEach(200, RefOf(job));
  EXPECT_TRUE(elsewhere);
}

// A pool is destroyed while its workers are being made, wait actively, or sleep: it ends.
TEST(ThreadPool, DestroyedInEveryState) {
  { ThreadPool pool(15); pool.Start(); }
  { ThreadPool pool(15); pool.Start(); pool.Expect(); }
  {
    ThreadPool pool(15);
    CheckRound(pool, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  { ThreadPool pool(3); }
}

// The threads of this process.
int Tasks() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Once Close returns no worker is made: not those not yet begun, nor any after a later Start. The
// workers there are still take jobs.
TEST(ThreadPool, NoWorkerIsMadeAfterClose) {
  {
    ThreadPool pool(64);
    pool.Start();
    pool.Close();
    const int tasks = Tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Tasks(), tasks);
    for (int round = 0; round < 10; ++round) CheckRound(pool, 1000);
  }
  ThreadPool pool(8);
  pool.Close();
  const int tasks = Tasks();
  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  auto job = [&](int) {
    if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
  };
  pool.ForEach(500, RefOf(job));
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_EQ(Tasks(), tasks);
}

// Under a limit on the user's processes, which threads count against, a pool of 64 threads makes
// the few workers it can, runs every job once on those, and is destroyed; nothing is thrown. In a
// child process of a user of its own (uid 40000 plus this process's id), since root has no limit.
TEST(ThreadPool, FewerWorkersUnderAProcessLimit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run under a user of its own with RLIMIT_NPROC";
  const uid_t own = static_cast<uid_t>(40000 + getpid());
  for (const rlim_t processes : {1, 3, 8}) {
    SCOPED_TRACE(processes);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);
      const rlimit limit{processes, processes};
      if (setgroups(0, nullptr) != 0 || setgid(own) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0 || setuid(own) != 0)
        _exit(10);
      int status = 0;
      {
        ThreadPool pool(64);
        pool.Start();
        std::mutex mutex;
        std::set<std::thread::id> threads;
        for (int round = 0; round < 30 && status == 0; ++round) {
          if (round % 2 == 0) pool.Expect();
          std::vector<std::atomic<int>> runs(1000);
          auto job = [&](int i) {
            runs[static_cast<std::size_t>(i)].fetch_add(1);
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
          };
          pool.ForEach(1000, RefOf(job));
          for (const auto& r : runs) {
            if (r.load() != 1) status = 11;
          }
        }
        if (threads.size() > processes) status = 12;
      }
      _exit(status);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "10: no user of its own; 11: a job not run once; 12: too many threads";
  }
}

}  // namespace
