/*
 * A background thread redraws a bar on standard error from a shared counter about ten times a
 * second, until the destructor sets a flag and joins it.
 */
#include "progress.h"

#include <algorithm>
#include <chrono>
#include <string>

#include <unistd.h>

ProgressBar::ProgressBar(ProgressCounter& counter, bool wanted) : counter_(counter) {
  if (wanted && isatty(2) && counter.total > 0.0) thread_ = std::thread([this] { Watch(); });
}

ProgressBar::~ProgressBar() {
  stop_ = true;
  // Once joined, the thread can no longer write drawn_, which is why a plain bool is enough.
  if (thread_.joinable()) thread_.join();
  if (drawn_) std::fprintf(stderr, "\r%*s\r", 60, "");
}

void ProgressBar::Watch() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while (!stop_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (stop_ || Clock::now() - start < std::chrono::seconds(1)) continue;
    const double share = std::min(1.0, counter_.done.load(std::memory_order_relaxed) / counter_.total);
    constexpr int WIDTH = 40;
    // The cap at 1 keeps WIDTH - filled from going negative; a share of 0.5 gives 20 of each
    // character.
    const int filled = static_cast<int>(share * WIDTH);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(WIDTH - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), static_cast<int>(share * 100.0));
    std::fflush(stderr);
    drawn_ = true;
  }
}
