#include "pools.h"

#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Idle {
  std::mutex mutex;
  pid_t owner = 0;
  std::vector<std::pair<int, ThreadPool*>> pools;  // (threads, pool) not lent out
};

// Never destroyed: a pool's threads are left to the end of the process rather than joined while the
// interpreter shuts down.
Idle& TheIdle() {
  static Idle* idle = new Idle;
  return *idle;
}

}  // namespace

PoolLease::PoolLease(int threads) : threads_(threads) {
  if (threads < 2) return;
  Idle& idle = TheIdle();
  std::lock_guard lock(idle.mutex);
  if (idle.owner != getpid()) {
    idle.pools.clear();  // a parent's pools, without their threads here: dropped, not destroyed
    idle.owner = getpid();
  }
  for (auto it = idle.pools.begin(); it != idle.pools.end(); ++it) {
    if (it->first == threads) {
      pool_ = it->second;
      idle.pools.erase(it);
      return;
    }
  }
  pool_ = new ThreadPool(threads);
}

PoolLease::~PoolLease() {
  if (!pool_) return;
  Idle& idle = TheIdle();
  std::lock_guard lock(idle.mutex);
  if (idle.owner == getpid()) idle.pools.emplace_back(threads_, pool_);
}
