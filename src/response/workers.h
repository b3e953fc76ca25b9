#pragma once

// Where the computation's independent jobs run: the caller's threads, or none. The computation keeps
// no threads of its own; a job writes only its own slots of the results, so that the results are
// the same bits whoever runs which job.

// A job, by reference: fn(context, i) runs job i.
struct JobRef {
  void* context = nullptr;
  void (*fn)(void* context, int i) = nullptr;
  void operator()(int i) const { fn(context, i); }
};

// Makes a JobRef of any callable the caller keeps alive for the call.
template <class F>
JobRef RefOf(F& f) {
  return JobRef{&f, [](void* c, int i) { (*static_cast<F*>(c))(i); }};
}

class Workers {
 public:
  virtual ~Workers() = default;
  // Runs job(i) for every i in [0, count) and returns when all of them are done.
  virtual void ForEach(int count, JobRef job) = 0;
  // A ForEach comes soon (after the caller's own preparation): the threads may get ready for it.
  virtual void Expect() {}
  // ForEach in two halves, so that the caller does other work while the jobs run: Begin hands them
  // out and returns at once; Finish, on the same thread, runs those not yet taken and returns when
  // every job is done. Nothing else is called on the Workers in between. By default Finish runs them
  // all through ForEach.
  virtual void Begin(int count, JobRef job) {
    begun_ = job;
    begunCount_ = count;
  }
  virtual void Finish() {
    const int count = begunCount_;
    begunCount_ = 0;
    if (count > 0) ForEach(count, begun_);
  }

 private:
  JobRef begun_;
  int begunCount_ = 0;
};
