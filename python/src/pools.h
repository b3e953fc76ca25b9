#pragma once

#include "thread_pool.h"

// The module's worker threads: a pool of each size asked for, kept from call to call (a pool's threads
// start with its first jobs) and lent to one call at a time, so that calls from several Python threads
// never share one. A process made by fork does not have the threads of its parent's pools: it makes
// its own and leaves those untouched.
class PoolLease {
 public:
  explicit PoolLease(int threads);  // no pool for one thread
  ~PoolLease();
  PoolLease(const PoolLease&) = delete;
  PoolLease& operator=(const PoolLease&) = delete;
  Workers* workers() const { return pool_; }

 private:
  int threads_;
  ThreadPool* pool_ = nullptr;
};
