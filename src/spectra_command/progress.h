#pragma once

#include <atomic>
#include <cstdio>
#include <thread>

// A progress bar on standard error: drawn only when standard error is a terminal and the work has
// lasted more than a second, so that short runs and logs see nothing of it.
struct ProgressCounter {
  std::atomic<double> done{0.0};
  double total = 0.0;
  void Add(double work) {
    double seen = done.load(std::memory_order_relaxed);
    while (!done.compare_exchange_weak(seen, seen + work, std::memory_order_relaxed)) {
    }
  }
};

class ProgressBar {
 public:
  // Starts watching `counter` when `wanted` and standard error is a terminal.
  ProgressBar(ProgressCounter& counter, bool wanted);
  ~ProgressBar();  // stops, and clears the bar's line if it drew one
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

 private:
  void Watch();
  ProgressCounter& counter_;
  std::atomic<bool> stop_{false};
  bool drawn_ = false;
  std::thread thread_;
};
