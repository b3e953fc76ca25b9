// korvab._core: the computation of the deck program for Python callers. Arrays come in as float32,
// already checked by the package (korvab/__init__.py); the work runs with the GIL released, on the
// program's worker threads, in storage sized to the record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "history.h"
#include "inelastic_module.h"
#include "kernel.h"
#include "measures_module.h"
#include "ground_motion.h"
#include "motion_prep.h"
#include "precise_kernel.h"
#include "precise_rotd.h"
#include "pools.h"
#include "records_module.h"
#include "rotd.h"
#include "spectral_results.h"
#include "spectrum.h"
#include "thread_pool.h"

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

using Workspace = HeapRecordStorage;

// A motion copied from the caller's arrays into 1-based storage of its own, and made ready.
struct Motion1 {
  std::vector<float> ACC, TIM, ACCCM, TIMES;
  PreparedMotion prepared;

  // Reads Python objects, so it must run while the GIL is held; the callers build their motions
  // before they release it.
  Motion1(const FloatArray& acc, const py::object& time, float DT, float FACTOR, bool scaled) {
    if (acc.ndim() != 1) throw py::value_error("acc must be one-dimensional");
    const py::ssize_t n = acc.size();
    if (n < 2) throw py::value_error("a motion needs at least two points");
    // Keeps the number of points, and the indices just past it, within an int.
    if (n > INT_MAX - 2) throw py::value_error("a motion has at most " + std::to_string(INT_MAX - 2) + " points");
    const std::size_t N = static_cast<std::size_t>(n);
    // Element 0 is unused: acc[0] of the caller becomes ACC[1].
    ACC.resize(N + 1);
    std::copy(acc.data(), acc.data() + n, ACC.begin() + 1);
    MotionValues v;
    v.NPTS = v.NUSED = static_cast<int>(n);
    v.FACTOR = FACTOR;
    v.scaled = scaled;
    v.ACC = ACC.data();
    if (time.is_none()) {
      v.IEQDT = 1;
      v.DT = DT;
    } else {
      // The cast may make a converted array that lives only in this block, so its values are
      // copied into TIM before the pointer is handed on.
      const FloatArray tim = time.cast<FloatArray>();
      if (tim.ndim() != 1 || tim.size() != n) throw py::value_error("time must hold one time for each point of acc");
      TIM.resize(N + 1);
      std::copy(tim.data(), tim.data() + n, TIM.begin() + 1);
      v.IEQDT = 0;
      v.DT = 0.0f;
      v.TIM = TIM.data();
    }
    ACCCM.resize(N + 1);
    // Needed only for a constant step. With times given, TIMES stays empty and its pointer must
    // not be written through.
    if (v.IEQDT == 1) TIMES.resize(N + 1);
    // Gets raw pointers into the vectors, so they have their final size by now and must not be
    // resized afterwards.
    prepared = PrepareValues(v, ACCCM.data(), TIMES.data());
  }
};

// The record layer's refusal as one sentence, with the module's names and indices from 0.
std::string Sentence(const Refusal& r) {
  std::string field = r.field;
  // Both conversions must succeed and the second must be the closing parenthesis: "ACC(12)" gives
  // k = 12 and becomes acc[11]. A field without an index falls through to the names below.
  int k = 0;
  char tail = 0;
  if (std::sscanf(r.field, "ACC(%d%c", &k, &tail) == 2 && tail == ')') {
    field = "acc[" + std::to_string(k - 1) + "]";
  } else if (std::sscanf(r.field, "PER(%d%c", &k, &tail) == 2 && tail == ')') {
    field = "periods[" + std::to_string(k - 1) + "]";
  } else if (field == "PGAG") {
    field = "the peak ground acceleration (PGAG)";
  } else if (field == "PGA" || field == "PGV" || field == "PGD") {
    field = "the peak ground " + std::string(field == "PGA" ? "acceleration" : field == "PGV" ? "velocity" : "displacement") +
            " (" + field + ")";
  }
  return field + " = " + r.value + " " + r.rule;
}

// May be called with the GIL released: the exception is a plain C++ object until pybind11
// translates it, and unwinding takes the GIL back first.
void Check(const DeckOutcome& outcome) {
  if (outcome.status != DeckStatus::Ok) throw py::value_error(Sentence(outcome.refusal));
}

float* Data(py::array_t<float>& a) { return a.mutable_data(); }

// How many threads a call uses: `threads` as asked, or every processor the process may use.
int ThreadsOf(int threads) { return threads > 0 ? threads : AvailableProcessors(); }

// The kernel of a name as KORVAB_KERNEL takes it, or, for an empty name, KORVAB_KERNEL's (unset or
// empty: fast).
KernelChoice KernelOf(const std::string& name) {
  const char* env = std::getenv("KORVAB_KERNEL");
  const std::string chosen = !name.empty() ? name : env ? env : "";
  if (chosen.empty()) return FastKernel();
  if (const std::optional<KernelChoice> kernel = KernelNamed(chosen)) return *kernel;
  const std::string what = name.empty() ? "KORVAB_KERNEL=" + chosen : "kernel '" + chosen + "'";
  throw py::value_error(what + ": this processor runs " + KernelNames());
}

// Counts the threads that ran a call's jobs: a thread writes its id into the slots of its jobs.
class CountingWorkers final : public Workers {
 public:
  // The inner workers are borrowed. They may be null as long as ForEach is not called, which is
  // why Spectra then passes no workers at all.
  explicit CountingWorkers(Workers* inner) : inner_(inner) {}
  // Each job writes only its own slot, sized beforehand, so the threads need no lock. The slots
  // are read after the inner ForEach returns, which must therefore be after the last job; the
  // wrapped job is also a local that ends with this call.
  void ForEach(int count, JobRef job) override {
    ids_.resize(static_cast<std::size_t>(count));
    auto counted = [&](int i) {
      ids_[static_cast<std::size_t>(i)] = std::this_thread::get_id();
      job(i);
    };
    inner_->ForEach(count, RefOf(counted));
    // Adds the new ids to those of earlier calls: slots of threads A, B, A, A add two threads, and
    // a later call that runs on B adds none.
    for (const auto id : ids_) {
      bool seen = false;
      for (const auto s : seen_) seen = seen || s == id;
      if (!seen) seen_.push_back(id);
    }
  }
  // With no job counted, the work ran on the calling thread alone, which makes one.
  int Threads() const { return seen_.empty() ? 1 : static_cast<int>(seen_.size()); }

 private:
  Workers* inner_;
  std::vector<std::thread::id> ids_, seen_;
};

py::dict Spectra(const FloatArray& acc, const py::object& time, float DT, float FACTOR, bool scaled,
                 const FloatArray& damping, const FloatArray& periods, int threads, const std::string& kernelName) {
  const KernelChoice kernel = KernelOf(kernelName);
  const int NDAMP = static_cast<int>(damping.size());
  const int NPER = static_cast<int>(periods.size());
  if (NDAMP < 1 || NPER < 1) throw py::value_error("no damping ratio or no period to compute");
  const long long count = static_cast<long long>(NDAMP) * NPER;
  if (count > INT_MAX) throw py::value_error("too many oscillators (damping ratios x periods) for one call");
  Motion1 m(acc, time, DT, FACTOR, scaled);
  std::vector<float> PER(static_cast<std::size_t>(NPER) + 1), DAMPS(static_cast<std::size_t>(NDAMP) + 1);
  std::copy(periods.data(), periods.data() + NPER, PER.begin() + 1);
  std::copy(damping.data(), damping.data() + NDAMP, DAMPS.begin() + 1);

  SpectralResults out({NDAMP, NPER});

  std::string refused;
  int used = 1;
  {
    py::gil_scoped_release release;
    const PreparedMotion& p = m.prepared;
    const DeckOutcome outcome = CheckPreparedMotion(p, PER.data(), NPER, NDAMP);
    if (outcome.status != DeckStatus::Ok) {
      refused = Sentence(outcome.refusal);
    } else {
      std::vector<OscillatorTask> tasks(static_cast<std::size_t>(count));
      for (int K = 1; K <= NDAMP; ++K) {
        for (int J = 1; J <= NPER; ++J) {
          tasks[static_cast<std::size_t>(K - 1) * NPER + (J - 1)] = OscillatorOf(PER[J], DAMPS[K]);
        }
      }
      const Workspace workspace(p.NUSED - 1);
      PoolLease lease(ThreadsOf(threads));
      CountingWorkers counting(lease.workers());
      ComputeOscillators(p, kernel, workspace.View(), tasks.data(), static_cast<int>(count),
                         lease.workers() ? &counting : nullptr);
      used = counting.Threads();
      refused = out.Fill(tasks.data(), tasks.size(), p.PGAG);
    }
  }
  if (!refused.empty()) throw py::value_error(refused);

  py::dict result;
  out.Into(result);
  const PreparedMotion& p = m.prepared;
  // The ground-motion peaks and their times, PGAG and the shortest reliable period, in that order.
  const float peaks[] = {p.PGD, p.TPGD, p.PGV, p.TPGV, p.PGA, p.TPGA, p.PGAG, p.PERLIM};
  py::array_t<float> ground(8);
  std::copy(std::begin(peaks), std::end(peaks), ground.mutable_data());
  result["ground"] = ground;
  py::array_t<float> frequency(NPER);
  for (int J = 1; J <= NPER; ++J) frequency.mutable_data()[J - 1] = FrequencyOf(PER[static_cast<std::size_t>(J)]);
  result["frequency"] = frequency;
  result["threads_used"] = used;
  return result;
}

// A record for the double-precision oscillator: its arrays kept alive for the call.
struct DoubleMotion {
  DoubleArray acc, times;
  PreciseRecord record;
  std::vector<PreciseOscillator> tasks;  // in the order of the (damping, period) arrays
  PreciseGroundMotion ground;
};

// The accelerations in cm/s**2 as given, a uniform step or times (then dt, the step of the free
// vibration), free vibration after the record as a count of further steps.
DoubleMotion DoubleMotionOf(const py::object& acc, const py::object& time, double dt, int freeSteps) {
  DoubleMotion m;
  m.acc = acc.cast<DoubleArray>();
  m.record.acc = std::span<const double>(m.acc.data(), static_cast<std::size_t>(m.acc.size()));
  m.record.dt = dt;
  m.record.freeSteps = freeSteps;
  if (!time.is_none()) {
    m.times = time.cast<DoubleArray>();
    if (m.times.size() != m.acc.size()) throw py::value_error("time must hold one time for each point of acc");
    m.record.times = std::span<const double>(m.times.data(), static_cast<std::size_t>(m.times.size()));
  }
  return m;
}

const PreciseKernel& PreciseKernelOf(const std::string& name) {
  const PreciseKernel* kernel = name.empty() ? BestPreciseKernel() : PreciseKernelNamed(name);
  if (!kernel) throw py::value_error("no double-precision kernel '" + name + "' on this processor");
  return *kernel;
}

// The spectral values of one record's oscillators, float64 arrays of shape (damping, period).
py::dict DoubleResult(const DoubleMotion& m, int NDAMP, int NPER, const PreciseKernel& kernel) {
  const std::vector<py::ssize_t> shape{NDAMP, NPER};
  const char* const names[] = {"rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa",
                               "rd_points", "rv_points", "aa_points"};
  py::dict result;
  double* c[12];
  for (int k = 0; k < 12; ++k) {
    py::array_t<double> column(shape);
    c[k] = column.mutable_data();
    result[names[k]] = column;
  }
  const PreciseGroundMotion& ground = m.ground;
  const double pgaG = ground.pga.value / 981.0;
  for (std::size_t i = 0; i < m.tasks.size(); ++i) {
    const PreciseOscillator& o = m.tasks[i];
    const double w = 6.283185307179586476925286766559 / o.period;
    c[0][i] = o.rd.value;
    c[1][i] = o.rv.value;
    c[2][i] = w * o.rd.value;
    c[3][i] = o.aa.value / 981.0;
    c[4][i] = w * w * o.rd.value / 981.0;
    c[5][i] = pgaG > 0.0 ? o.aa.value / 981.0 / pgaG : 0.0;
    c[6][i] = o.rd.time;
    c[7][i] = o.rv.time;
    c[8][i] = o.aa.time;
    c[9][i] = o.rdPoints.value;
    c[10][i] = o.rvPoints.value;
    c[11][i] = o.aaPoints.value / 981.0;
  }
  py::array_t<double> peaks(7);
  const double g[] = {ground.pgd.value, ground.pgd.time, ground.pgv.value, ground.pgv.time,
                      ground.pga.value, ground.pga.time, pgaG};
  std::copy(std::begin(g), std::end(g), peaks.mutable_data());
  result["ground"] = peaks;
  result["kernel"] = std::string(kernel.name);
  return result;
}

// The spectra in double precision (src/precise) of several records at once: each a tuple (acc,
// time or None, dt, free steps). Every record's oscillators go to one pool together, a batch of the
// kernel's width at a time, so that short records keep every worker busy. Every value in float64;
// the kernel is the best the processor runs, or the one named ("scalar", "avx2", "avx512"). Returns
// one dict a record.
py::list SpectraDoubleMany(const py::list& records, const DoubleArray& damping, const DoubleArray& periods,
                           int threads, const std::string& kernelName) {
  const PreciseKernel& kernel = PreciseKernelOf(kernelName);
  const int NDAMP = static_cast<int>(damping.size()), NPER = static_cast<int>(periods.size());
  if (NDAMP < 1 || NPER < 1) throw py::value_error("no damping ratio or no period to compute");
  if (static_cast<long long>(NDAMP) * NPER > INT_MAX) throw py::value_error("too many oscillators for one call");
  std::vector<DoubleMotion> motions;
  motions.reserve(records.size());
  for (const py::handle item : records) {
    const py::tuple t = item.cast<py::tuple>();
    if (t.size() != 4) throw py::value_error("a record is (acc, time, dt, free_steps)");
    motions.push_back(DoubleMotionOf(t[0], t[1], t[2].cast<double>(), t[3].cast<int>()));
  }
  // A batch is the kernel's width of one record: oscillators of one damping ratio at neighbouring
  // periods, as given, whose lanes then need their peaks refined about as often (a batch of mixed
  // damping ratios takes twice the time). The short periods cost the most (their peaks between the
  // points are refined most often): the batches go by their shortest period in steps of their record,
  // so that the long ones start first and the short ones fill the end. The bits do not depend on the
  // order.
  struct Batch {
    double steps;
    std::size_t record, first, count;
  };
  std::vector<Batch> batches;
  const std::size_t nper = static_cast<std::size_t>(NPER);
  for (std::size_t r = 0; r < motions.size(); ++r) {
    DoubleMotion& m = motions[r];
    m.tasks.resize(static_cast<std::size_t>(NDAMP) * nper);
    for (std::size_t t = 0; t < m.tasks.size(); ++t) {
      m.tasks[t].period = periods.data()[t % nper];
      m.tasks[t].zeta = damping.data()[t / nper];
    }
    // Records with times of their own take the scalar pass, one oscillator a batch.
    const std::size_t lanes = static_cast<std::size_t>(m.record.times.empty() ? kernel.lanes : 1);
    const std::size_t n = m.record.acc.size();
    const double step = m.record.times.empty() ? m.record.dt
                        : n > 1 ? (m.record.times[n - 1] - m.record.times[0]) / static_cast<double>(n - 1)
                                : 1.0;
    for (std::size_t K = 0; K < static_cast<std::size_t>(NDAMP); ++K) {
      for (std::size_t J = 0; J < nper; J += lanes) {
        const std::size_t count = std::min(lanes, nper - J);
        const double shortest = *std::min_element(periods.data() + J, periods.data() + J + count);
        batches.push_back({shortest / step, r, K * nper + J, count});
      }
    }
  }
  if (batches.size() > static_cast<std::size_t>(INT_MAX)) throw py::value_error("too many oscillators for one call");
  std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.steps < b.steps; });
  {
    py::gil_scoped_release release;
    PoolLease lease(ThreadsOf(threads));
    Workers* const workers = lease.workers();
    auto forEach = [&](int count, auto&& job) {
      if (workers) {
        workers->ForEach(count, RefOf(job));
      } else {
        for (int j = 0; j < count; ++j) job(j);
      }
    };
    // Each record made ready once (its slopes and block maxima), then read by all its batches: one
    // record on the calling thread (a round of one job would only wake the workers), several in a
    // round of their own.
    std::vector<std::unique_ptr<PreparedPreciseRecord>> prepared(motions.size());
    auto prepare = [&](int r) {
      const std::size_t i = static_cast<std::size_t>(r);
      prepared[i] = std::make_unique<PreparedPreciseRecord>(motions[i].record, kernel);
    };
    if (motions.size() > 1) {
      forEach(static_cast<int>(motions.size()), prepare);
    } else if (!motions.empty()) {
      prepare(0);
    }
    // One job a thread, each taking the next batch in order until none is left, with scratch storage
    // of its own for all its batches (a batch needs some hundreds of kilobytes, which a fresh
    // allocation pays for in page faults).
    std::atomic<std::size_t> next{0};
    const int participants = workers ? std::min(ThreadsOf(threads), static_cast<int>(batches.size())) : 1;
    if (!batches.empty()) forEach(participants, [&](int) {
      precise::LaneScratch scratch;
      for (std::size_t j = next.fetch_add(1); j < batches.size(); j = next.fetch_add(1)) {
        const Batch& b = batches[j];
        prepared[b.record]->Responses(std::span<PreciseOscillator>(motions[b.record].tasks.data() + b.first, b.count),
                                      scratch);
      }
    });
    for (DoubleMotion& m : motions) m.ground = GroundMotionOf(m.record);
  }
  py::list out;
  for (const DoubleMotion& m : motions) out.append(DoubleResult(m, NDAMP, NPER, kernel));
  return out;
}

// The response history of one oscillator in double precision: a value at every point of the record
// and of its free vibration (time, rd, rv, aa in g), and the continuous peaks with their times.
py::dict HistoryDouble(const py::object& acc, const py::object& time, double dt, int freeSteps, double period,
                       double zeta) {
  DoubleMotion m = DoubleMotionOf(acc, time, dt, freeSteps);
  const long long n = PreciseHistoryLength(m.record);
  py::array_t<double> T(n), RD(n), RV(n), AA(n);
  PreciseOscillator o;
  o.period = period;
  o.zeta = zeta;
  {
    py::gil_scoped_release release;
    double* aa = AA.mutable_data();
    PreciseHistory(m.record, o, {T.mutable_data(), RD.mutable_data(), RV.mutable_data(), aa});
    for (long long i = 0; i < n; ++i) aa[i] /= 981.0;
  }
  py::dict result;
  result["time"] = T;
  result["rd"] = RD;
  result["rv"] = RV;
  result["aa"] = AA;
  const double peaks[] = {o.rd.value, o.rd.time, o.rv.value, o.rv.time, o.aa.value / 981.0, o.aa.time};
  py::array_t<double> p(6);
  std::copy(std::begin(peaks), std::end(peaks), p.mutable_data());
  result["peaks"] = p;
  return result;
}

// Releases the GIL twice, because the arrays must be created under it and their length is known
// only once the motion has been checked.
py::dict History(const FloatArray& acc, const py::object& time, float DT, float FACTOR, bool scaled, float PER,
                 float DAMP) {
  Motion1 m(acc, time, DT, FACTOR, scaled);
  const PreparedMotion& p = m.prepared;
  long long n = 0;
  {
    py::gil_scoped_release release;
    // The check reads its periods from index 1, so a dummy comes first.
    const float periods[2] = {0.0f, PER};  // PER(1)
    Check(CheckPreparedMotion(p, periods, 1, 1));
    // Comes after the check, so a refused motion or period never sizes an array.
    n = HistoryLength(p, PER);
  }
  // The new arrays are not filled with zeros; ResponseHistory has to write all n elements of each.
  py::array_t<float> T(n), RD(n), RV(n), AA(n);
  float *t = Data(T), *rd = Data(RD), *rv = Data(RV), *aa = Data(AA);
  {
    py::gil_scoped_release release;
    const OscillatorTask task = OscillatorOf(PER, DAMP);
    ResponseHistory(p, task, t, rd, rv, aa);
    // Converted in place, after the whole history has been computed.
    for (long long i = 0; i < n; ++i) aa[i] = AccelerationInG(aa[i]);
  }
  py::dict result;
  result["time"] = T;
  result["rd"] = RD;
  result["rv"] = RV;
  result["aa"] = AA;
  // True when TakesCmpmax turns down this period and step, the same test that chooses between the
  // two routines.
  result["substeps"] = !TakesCmpmax(p.IEQDT, PER, p.DT);
  return result;
}

// RotD spectra of two components of one length, on one step or one set of times.
py::dict RotD(const FloatArray& acc1, const FloatArray& acc2, const py::object& time, float DT, bool scaled,
              const FloatArray& damping, const FloatArray& periods, int angles,
              const py::array_t<double, py::array::c_style | py::array::forcecast>& percentiles, int threads) {
  const int NDAMP = static_cast<int>(damping.size());
  const int NPER = static_cast<int>(periods.size());
  const int NPCT = static_cast<int>(percentiles.size());
  if (NDAMP < 1 || NPER < 1 || NPCT < 1) throw py::value_error("no damping ratio, period or percentile to compute");
  if (static_cast<long long>(NDAMP) * NPER > INT_MAX) throw py::value_error("too many oscillators for one call");
  // Compared before the motions are built, so unequal inputs are refused without copying them.
  if (acc1.size() != acc2.size()) throw py::value_error("the two components hold different numbers of points");
  // Both components share one time argument, one step and a factor of 1, so they differ only in
  // their accelerations.
  Motion1 m1(acc1, time, DT, 1.0f, scaled), m2(acc2, time, DT, 1.0f, scaled);
  std::vector<float> PER(static_cast<std::size_t>(NPER) + 1);
  std::copy(periods.data(), periods.data() + NPER, PER.begin() + 1);
  const std::size_t oscillators = static_cast<std::size_t>(NDAMP) * static_cast<std::size_t>(NPER);
  // One layer per percentile, then damping ratios by periods. The two angle arrays have no
  // percentile axis.
  py::array_t<double> D({static_cast<py::ssize_t>(NPCT), static_cast<py::ssize_t>(NDAMP), static_cast<py::ssize_t>(NPER)});
  py::array_t<double> low({static_cast<py::ssize_t>(NDAMP), static_cast<py::ssize_t>(NPER)});
  py::array_t<double> high({static_cast<py::ssize_t>(NDAMP), static_cast<py::ssize_t>(NPER)});
  py::array_t<float> omega(NPER);
  std::string refused;
  {
    py::gil_scoped_release release;
    for (const Motion1* m : {&m1, &m2}) {
      // A component at rest is a component like another here: no ratio divides by its peak.
      const DeckOutcome outcome = CheckPreparedMotion(m->prepared, PER.data(), NPER, NDAMP, false);
      // Keeps only the first refusal, so when both components fail the message is about acc1.
      if (outcome.status != DeckStatus::Ok && refused.empty()) {
        refused = (m == &m1 ? "acc1: " : "acc2: ") + Sentence(outcome.refusal);
      }
    }
    // The lengths given were compared above; this compares the numbers of points left in use after
    // the preparation.
    if (refused.empty() && m1.prepared.NUSED != m2.prepared.NUSED) refused = "the two components use different numbers of points";
    if (refused.empty()) {
      RotDRequest request;
      // The request counts its periods from 0, while the check above took the same vector counting
      // from 1; hence the step of one.
      request.PER = PER.data() + 1;
      request.NPER = NPER;
      request.DAMPS = damping.data();
      request.NDAMP = NDAMP;
      request.angles = angles;
      request.percentiles = percentiles.data();
      request.count = NPCT;
      PoolLease lease(ThreadsOf(threads));
      ComputeRotD(m1.prepared, m2.prepared, request, D.mutable_data(), low.mutable_data(), high.mutable_data(),
                  lease.workers());
      // One value per period, taken with zero damping, since the array has no axis for the ratios.
      for (int J = 1; J <= NPER; ++J) omega.mutable_data()[J - 1] = OscillatorOf(PER[static_cast<std::size_t>(J)], 0.0f).OMEGA;
      const double* d = D.data();
      // The total is formed as a size_t, because the check above bounds ratios times periods but
      // not their product with the percentiles. The scan stops at the first value that is not
      // finite.
      for (std::size_t i = 0; i < oscillators * static_cast<std::size_t>(NPCT) && refused.empty(); ++i) {
        if (!std::isfinite(d[i])) refused = "a rotated displacement is not finite";
      }
    }
  }
  if (!refused.empty()) throw py::value_error(refused);
  py::dict result;
  result["rd"] = D;
  result["angle_min"] = low;
  result["angle_max"] = high;
  result["omega"] = omega;
  return result;
}

// RotD spectra in double precision (src/precise): two components in cm/s**2 of one length, on one
// step or one set of times, free vibration after them as a count of further steps of dt.
py::dict RotDDouble(const DoubleArray& acc1, const DoubleArray& acc2, const py::object& time, double dt,
                    const DoubleArray& damping, const DoubleArray& periods, int angles, const DoubleArray& percentiles,
                    int freeSteps, int threads) {
  const std::size_t NDAMP = static_cast<std::size_t>(damping.size()), NPER = static_cast<std::size_t>(periods.size());
  const std::size_t NPCT = static_cast<std::size_t>(percentiles.size());
  if (NDAMP < 1 || NPER < 1 || NPCT < 1) throw py::value_error("no damping ratio, period or percentile to compute");
  if (NDAMP * NPER > INT_MAX) throw py::value_error("too many oscillators for one call");
  if (acc1.size() != acc2.size()) throw py::value_error("the two components hold different numbers of points");
  if (static_cast<long long>(acc1.size()) + freeSteps >= INT_MAX) {
    throw py::value_error("too many points with the free vibration for one call");
  }
  DoubleArray times;
  precise::RotDPair pair;
  pair.acc1 = std::span<const double>(acc1.data(), static_cast<std::size_t>(acc1.size()));
  pair.acc2 = std::span<const double>(acc2.data(), static_cast<std::size_t>(acc2.size()));
  pair.dt = dt;
  pair.freeSteps = freeSteps;
  if (!time.is_none()) {
    times = time.cast<DoubleArray>();
    pair.times = std::span<const double>(times.data(), static_cast<std::size_t>(times.size()));
  }
  precise::RotDRequest request;
  request.periods = std::span<const double>(periods.data(), NPER);
  request.damping = std::span<const double>(damping.data(), NDAMP);
  request.angles = angles;
  request.percentiles = std::span<const double>(percentiles.data(), NPCT);
  const auto n = [](std::size_t v) { return static_cast<py::ssize_t>(v); };
  py::array_t<double> D({n(NPCT), n(NDAMP), n(NPER)}), low({n(NDAMP), n(NPER)}), high({n(NDAMP), n(NPER)});
  bool finite = true;
  {
    py::gil_scoped_release release;
    PoolLease lease(ThreadsOf(threads));
    precise::ComputeRotD(pair, request, D.mutable_data(), low.mutable_data(), high.mutable_data(), lease.workers());
    const double* d = D.data();
    for (std::size_t i = 0; i < NPCT * NDAMP * NPER && finite; ++i) finite = std::isfinite(d[i]);
  }
  if (!finite) throw py::value_error("a rotated displacement is not finite");
  py::dict result;
  result["rd"] = D;
  result["angle_min"] = low;
  result["angle_max"] = high;
  return result;
}

// Python builds the exception from errno, so it is set just before the call; ENOENT, for one,
// arrives as FileNotFoundError. Needs the GIL.
[[noreturn]] void Raise(const FileError& e) {
  errno = e.error;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, e.path.c_str());
  throw py::error_already_set();
}

py::array_t<float> StandardPeriods(const std::string& path) {
  std::vector<float> PER;
  // The release lives inside the try block, so unwinding has taken the GIL back before a handler
  // runs, and the handlers may use Python.
  try {
    py::gil_scoped_release release;
    PER = ReadStandardPeriods(path);
  } catch (const FileError& e) {
    Raise(e);
  } catch (const BadFile& e) {
    throw py::value_error(e.what());
  }
  py::array_t<float> out(static_cast<py::ssize_t>(PER.size()));
  std::copy(PER.begin(), PER.end(), out.mutable_data());
  return out;
}

py::dict SpectralFile(const std::string& path) {
  DataFile f;
  try {
    py::gil_scoped_release release;
    f = ReadDataFile(path);
  } catch (const FileError& e) {
    Raise(e);
  } catch (const BadFile& e) {
    throw py::value_error(e.what());
  }
  py::dict result;
  // Latin-1 gives every byte a character, so a title with bytes outside ASCII cannot fail to
  // decode, as it could under UTF-8.
  result["title"] = py::bytes(f.title).attr("decode")("latin-1");
  result["name"] = py::bytes(f.name).attr("decode")("latin-1");
  result["damping"] = f.DAMP;
  // Points at the vectors instead of copying them; each is copied once, into its array.
  const std::pair<const char*, const std::vector<float>*> columns[] = {
      {"periods", &f.PER}, {"rd", &f.RD},   {"rv", &f.RV},      {"prv", &f.PRV},
      {"aa", &f.AA},       {"paa", &f.PAA}, {"ratio", &f.RATIO}};
  for (const auto& [name, values] : columns) {
    py::array_t<float> a(static_cast<py::ssize_t>(values->size()));
    std::copy(values->begin(), values->end(), a.mutable_data());
    result[name] = a;
  }
  return result;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The computation of korvab; use the functions of the korvab package.";
  m.def("spectra", &Spectra, py::arg("acc"), py::arg("time"), py::arg("dt"), py::arg("factor"), py::arg("scaled"),
        py::arg("damping"), py::arg("periods"), py::arg("threads"), py::arg("kernel"));
  m.def("spectra_double", &SpectraDoubleMany, py::arg("records"), py::arg("damping"), py::arg("periods"),
        py::arg("threads"), py::arg("kernel"));
  m.def("history_double", &HistoryDouble, py::arg("acc"), py::arg("time"), py::arg("dt"), py::arg("free_steps"),
        py::arg("period"), py::arg("damping"));
  m.def("history", &History, py::arg("acc"), py::arg("time"), py::arg("dt"), py::arg("factor"), py::arg("scaled"),
        py::arg("period"), py::arg("damping"));
  m.def("rotd", &RotD, py::arg("acc1"), py::arg("acc2"), py::arg("time"), py::arg("dt"), py::arg("scaled"),
        py::arg("damping"), py::arg("periods"), py::arg("angles"), py::arg("percentiles"), py::arg("threads"));
  m.def("rotd_double", &RotDDouble, py::arg("acc1"), py::arg("acc2"), py::arg("time"), py::arg("dt"),
        py::arg("damping"), py::arg("periods"), py::arg("angles"), py::arg("percentiles"), py::arg("free_steps"),
        py::arg("threads"));
  m.def("standard_periods", &StandardPeriods, py::arg("path"));
  m.def("read_spectral_file", &SpectralFile, py::arg("path"));
  m.def("available_processors", &AvailableProcessors);
  RegisterMeasures(m);
  m.def("kernel_name", [](const std::string& kernel) { return std::string(KernelName(KernelOf(kernel))); },
        py::arg("kernel") = "");
  RegisterRecords(m);
  RegisterInelastic(m);
}
