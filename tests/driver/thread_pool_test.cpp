#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "thread_pool.h"

namespace {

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

}  // namespace
