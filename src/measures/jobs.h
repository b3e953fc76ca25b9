// Where a computation's independent jobs run, for the measures: the caller's threads or none.
#pragma once

#include <functional>

// Runs job(i) for every i in [0, count) and returns when all are done: on the caller's threads, or
// in turn when it is empty. A job writes only its own results, so the values do not depend on which
// thread runs it.
using ForEachJob = std::function<void(int count, const std::function<void(int)>& job)>;

inline void RunJobs(const ForEachJob& forEach, int count, const std::function<void(int)>& job) {
  if (forEach) {
    forEach(count, job);
  } else {
    for (int i = 0; i < count; ++i) job(i);
  }
}
