/*
 * Picks a kernel by name or by what the processor supports, readies a record, and sends each
 * oscillator task either to SIMD lanes or to the exact CMPMAX or UCMPMX. PrepareRecord comes
 * first: it fills the caller's workspace and sets flags that tell the batch functions whether the
 * lanes may take the record. Batches then splits the tasks between the two paths, which write
 * their maxima into the same task array. A null lanes pointer stands for the exact routines alone.
 * CmpmaxBatchNamed and UcmpmxBatchNamed do all of this in one call, with a workspace of their own.
 */
#include "kernel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel_record.h"
#include "kernel_testing.h"
#include "oscillator.h"
#include "oscillator_steps.h"

namespace {

// Beyond these magnitudes a task, or a whole record, is left to the exact routines, so that no
// single operation of the lanes can overflow (docs/kernel.md §11).
constexpr float LARGEST_COEFFICIENT = 0x1p100f;
constexpr float LARGEST_ACCELERATION = 0x1p100f;

// The rows, narrowest first: "fast" is the last one this processor runs.
const LaneKernel* const LANE_KERNELS[] = {&SSE2_LANES, &AVX2_LANES, &AVX512_LANES};

const LaneKernel* RowNamed(std::string_view name) {
  for (const LaneKernel* k : LANE_KERNELS) {
    if (name == k->name) return k;
  }
  return nullptr;
}

// The limit is strict and ignores the sign: 2^100 itself is refused, and so are infinities and
// NaN.
bool Usable(float v) { return std::isfinite(v) && std::fabs(v) < LARGEST_COEFFICIENT; }

// The differences of the record; false when the record is out of the lanes' reach.
bool Differences(const RecordWorkspace& w, int NSTEP, const float ACC[]) {
  // Refusing a record longer than the workspace here keeps the writes below, and those of Lengths,
  // within the arrays.
  if (NSTEP < 1 || NSTEP > w.capacity) return false;
  for (int I = 1; I <= NSTEP + 1; ++I) {
    // Written as a negated "less than" so that a NaN, which fails every comparison, is refused
    // too.
    if (!(std::fabs(ACC[I]) < LARGEST_ACCELERATION)) return false;
  }
  for (int I = 1; I <= NSTEP; ++I) {
    const double a0 = ACC[I], a1 = ACC[I + 1];
    const double d = a1 - a0;
    // The difference is exact when its rounding error, found as in the two-sum algorithm, is zero;
    // it is then exact in extended precision too.
    const double b = d - a1;
    // For a0 = 1 and a1 = 2^-60, d rounds to -1, b is -1 and err comes out as 2^-60, so the
    // difference is marked inexact. The grouping must stay as written: algebraically the
    // expression is zero, and reordering it would lose the error.
    const double err = (a1 - (d - b)) + (-a0 - b);
    w.D[I] = d;
    // Twice the bound on the two evaluations' error, scaled as the lanes keep their bounds
    // (docs/kernel.md §2).
    w.DERR[I] = err == 0.0 ? 0.0 : BOUND_SCALE * 2.0 * 0x1p-52 * std::fabs(d);
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // With its low 24 bits zero, d has at most 53 - 24 = 29 significant bits. Its product with a
    // 24-bit float such as RW2 then fits the 53 bits of a double, so CmpmaxLanes can skip the
    // bound check on DAW.
    w.SHORT[I] = err == 0.0 && (bits & ((1ull << 24) - 1)) == 0;
    w.DA[I] = R(X(ACC[I + 1]) - X(ACC[I]));
    // The infinity takes a zero term out of the minimum that ExactThreeSum compares with, since a
    // zero cannot spoil the exactness of a sum.
    w.ZEROACC[I] = ACC[I] == 0.0f ? HUGE_VAL : 0.0;
    w.ZERODA[I] = w.DA[I] == 0.0f ? HUGE_VAL : 0.0;
  }
  return true;
}

// The ids of the interval lengths; false when the times do not increase or are out of reach.
bool Lengths(const RecordWorkspace& w, int NSTEP, const float TIM[], int* lengths) {
  for (int I = 1; I <= NSTEP + 1; ++I) {
    if (!Usable(TIM[I])) return false;
  }
  // Bytes of 0xFF make each int -1, the mark of a free slot. LENGTH and COUNT need no clearing,
  // because an id's entries are written when the id is given out.
  std::memset(w.SLOT_ID, -1, sizeof(int) * static_cast<std::size_t>(w.slots));
  // Becomes the base-2 logarithm of slots. NSTEP is at least 1 here and slots at least twice the
  // capacity, so bits is at least 1 and the shift by 64 - bits stays below 64.
  int bits = 0;
  while ((1 << bits) < w.slots) ++bits;
  int distinct = 0;
  for (int I = 1; I <= NSTEP; ++I) {
    if (!(TIM[I + 1] > TIM[I])) return false;
    const Extended dti = X(TIM[I + 1]) - X(TIM[I]);
    std::uint64_t significand = 0;
    // The first eight bytes of an x87 extended value are its significand; sign and exponent follow
    // and are left out of the hash.
    std::memcpy(&significand, &dti, sizeof significand);
    // Multiplicative hashing: the top bits of the product choose the slot. Lengths 0.5 and 1.0
    // have the same significand and so start at the same slot; the comparison of whole values
    // below tells them apart.
    unsigned slot = static_cast<unsigned>((significand * 0x9e3779b97f4a7c15ull) >> (64 - bits));
    while (true) {
      const int id = w.SLOT_ID[slot];
      if (id < 0) {
        w.SLOT_ID[slot] = distinct;
        w.LENGTH[distinct] = dti;
        w.COUNT[distinct] = 1;
        // Ids follow first appearance: times 0, 0.5, 1, 2 give ids 0, 0, 1, counts 2 and 1, and
        // distinct = 2.
        w.ID[I] = distinct++;
        break;
      }
      if (w.LENGTH[id] == dti) {
        w.ID[I] = id;
        ++w.COUNT[id];
        break;
      }
      // Linear probing, wrapped by the mask because slots is a power of two. At most half the
      // slots are ever filled, so the search always meets a free one or its own length.
      slot = (slot + 1) & static_cast<unsigned>(w.slots - 1);
    }
  }
  *lengths = distinct;
  return true;
}

// The bounds of the lanes take |ES| <= 1, which a damping ratio from 0 to 1 and a positive frequency
// give: the program's own tasks always have them (docs/kernel.md §11).
bool BoundsApply(const OscillatorTask& t) { return t.DAMP >= 0.0f && t.DAMP < 1.0f && t.OMEGA > 0.0f; }

// Forms the coefficients the lanes would use and tests each one. A refused task still gets its
// result, from CMPMAX.
bool CmpmaxTaskUsable(const OscillatorTask& t, float DT) {
  if (!BoundsApply(t)) return false;
  const CmpmaxCoefficients c = CmpmaxCoefficientsOf(t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT);
  const float values[] = {c.CZ3, c.RW2, c.ZW, c.RWD, c.ZWD, c.ZW2, c.ES, c.EC, c.EP, c.EQ, t.OMEGA2, DT};
  for (float v : values) {
    if (!Usable(v)) return false;
  }
  return true;
}

// Tests the values that hold for the whole record; the coefficients that depend on an interval's
// length are formed later, in UcmpmxLanes.
bool UcmpmxTaskUsable(const OscillatorTask& t) {
  if (!BoundsApply(t)) return false;
  const UcmpmxConstants k = UcmpmxConstantsOf(t.OMEGA, t.OMEGA2, t.OMEGAD, t.DAMP);
  const float values[] = {k.RW2, k.ZW, k.RWD, k.ZWD, k.ZW2, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.PER};
  for (float v : values) {
    if (!Usable(v)) return false;
  }
  return t.PER > 0.0f;
}

// Runs the usable tasks through the lanes, a run of consecutive ones at a time, and the others
// through the exact routine. `lanes` runs a number of tasks; `exact` one task.
template <class Lanes, class Exact, class Usable>
void Batches(OscillatorTask* tasks, int count, Lanes lanes, Exact exact, Usable usable, bool recordUsable) {
  int first = 0;  // the first task of the run
  // Goes one past the last task so that a run still open at the end is handed over. With five
  // tasks and only task 2 unusable, lanes gets tasks 0 and 1, exact gets task 2, and at i = 5
  // lanes gets tasks 3 and 4. When recordUsable is false, lanes is not called at all.
  for (int i = 0; i <= count; ++i) {
    if (i < count && recordUsable && usable(tasks[i])) continue;
    if (i > first) lanes(tasks + first, i - first);
    if (i < count) exact(tasks[i]);
    first = i + 1;
  }
}

void RunCmpmaxBatches(const LaneKernel* lanes, float TSTART, const PreparedRecord& record, float DT, OscillatorTask* tasks,
                 int count, KernelCounters* counters) {
  // Takes the counts when the caller wants none, so the code below needs no null checks.
  KernelCounters local;
  KernelCounters& c = counters ? *counters : local;
  const int NSTEP = record.NSTEP;
  const float* ACC = record.ACC;
  // Includes the test for a null lanes, which the lambda below relies on when it dereferences the
  // pointer.
  const bool recordUsable = lanes && record.differences && Usable(DT) && DT > 0.0f;
  const RecordWorkspace& w = record.workspace;
  // ID and LENGTH may be unfilled here, as a record without times has none; CmpmaxLanes does not
  // read them.
  const RecordDifferences rd{w.D, w.DERR, w.DA, w.SHORT, w.ZEROACC, w.ZERODA, w.ID, w.LENGTH};
  Batches(
      tasks, count, [&](OscillatorTask* run, int n) { lanes->cmpmax(TSTART, NSTEP, ACC, DT, rd, run, n, c); },
      [&](OscillatorTask& t) {
        CMPMAX(TSTART, NSTEP, ACC, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, DT, t.RMAX, t.TMAX);
        c.steps += NSTEP > 0 ? NSTEP : 0;
        c.exactSteps += NSTEP > 0 ? NSTEP : 0;
      },
      [&](const OscillatorTask& t) { return CmpmaxTaskUsable(t, DT); }, recordUsable);
}

void RunUcmpmxBatches(const LaneKernel* lanes, float TSTART, const PreparedRecord& record, OscillatorTask* tasks, int count,
                 KernelCounters* counters) {
  KernelCounters local;
  KernelCounters& c = counters ? *counters : local;
  const int NSTEP = record.NSTEP;
  const float* ACC = record.ACC;
  const float* TIM = record.TIM;
  const bool recordUsable = lanes && record.differences && record.lengths;
  const RecordWorkspace& w = record.workspace;
  const RecordDifferences rd{w.D, w.DERR, w.DA, w.SHORT, w.ZEROACC, w.ZERODA, w.ID, w.LENGTH};
  Batches(
      tasks, count, [&](OscillatorTask* run, int n) { lanes->ucmpmx(TSTART, NSTEP, ACC, TIM, rd, run, n, c); },
      [&](OscillatorTask& t) {
        UCMPMX(TSTART, NSTEP, ACC, TIM, t.PER, t.OMEGA, t.OMEGA2, t.OMEGA3, t.OMEGAD, t.DAMP, t.RMAX, t.TMAX);
        c.exactSteps += NSTEP > 0 ? NSTEP : 0;
        c.steps += NSTEP > 0 ? NSTEP : 0;
      },
      UcmpmxTaskUsable, recordUsable);
}

}  // namespace

bool RunsSse2() { return true; }  // every x86-64 CPU
bool RunsAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
bool RunsAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

KernelChoice FastKernel() {
  // A function-local static, so the processor is asked once and later calls reuse the answer. The
  // table runs from narrowest to widest, so the last supported row wins.
  static const LaneKernel* const widest = [] {
    const LaneKernel* found = LANE_KERNELS[0];
    for (const LaneKernel* k : LANE_KERNELS) {
      if (k->supported()) found = k;
    }
    return found;
  }();
  return KernelChoice{widest};
}

std::optional<KernelChoice> KernelNamed(std::string_view name) {
  if (name == "exact") return KernelChoice{};
  if (name == "fast") return FastKernel();
  const LaneKernel* row = RowNamed(name);
  // A known row that this processor cannot run gives the same empty result as an unknown name.
  if (row && row->supported()) return KernelChoice{row};
  return std::nullopt;
}

const char* KernelName(KernelChoice kernel) { return kernel.lanes ? kernel.lanes->name : "exact"; }

std::string KernelNames() {
  std::string names = "exact, fast";
  for (const LaneKernel* k : LANE_KERNELS) {
    if (k->supported()) names += std::string(", ") + k->name;
  }
  return names;
}

int BatchWidth(KernelChoice kernel) { return kernel.lanes ? kernel.lanes->batch : 1; }

// Lists the whole table, including rows this processor cannot run, unlike KernelNames and
// KernelsRun.
std::vector<const char*> LaneKernelNames() {
  std::vector<const char*> names;
  for (const LaneKernel* k : LANE_KERNELS) names.push_back(k->name);
  return names;
}

std::vector<KernelChoice> KernelsRun() {
  std::vector<KernelChoice> kernels{KernelChoice{}};
  for (const LaneKernel* k : LANE_KERNELS) {
    if (k->supported()) kernels.push_back(KernelChoice{k});
  }
  return kernels;
}

PreparedRecord PrepareRecord(const RecordWorkspace& workspace, int NSTEP, const float ACC[], const float TIM[]) {
  PreparedRecord record;
  record.NSTEP = NSTEP;
  record.ACC = ACC;
  record.TIM = TIM;
  record.workspace = workspace;
  record.differences = Differences(workspace, NSTEP, ACC);
  // Lengths must come after Differences and only if it succeeded, since it relies on the check of
  // NSTEP against the capacity. A false flag is no error: it sends the record's tasks to the exact
  // routines.
  record.lengths = TIM != nullptr && record.differences && Lengths(workspace, NSTEP, TIM, &record.distinct);
  return record;
}

void CmpmaxBatch(KernelChoice kernel, float TSTART, const PreparedRecord& record, float DT, OscillatorTask* tasks,
                 int count, KernelCounters* counters) {
  RunCmpmaxBatches(kernel.lanes, TSTART, record, DT, tasks, count, counters);
}

void UcmpmxBatch(KernelChoice kernel, float TSTART, const PreparedRecord& record, OscillatorTask* tasks, int count,
                 KernelCounters* counters) {
  RunUcmpmxBatches(kernel.lanes, TSTART, record, tasks, count, counters);
}

namespace {

// A workspace on the heap for a record of `steps` steps.
class RecordStorage {
 public:
  explicit RecordStorage(int steps) : n_(steps > 0 ? steps : 0) {
    // Doubles up to a power of two at least twice the steps: 5 steps give 16 slots.
    slots_ = 1;
    while (slots_ < 2 * n_) slots_ *= 2;
    D_.resize(n_ + 2);
    DERR_.resize(n_ + 2);
    ZEROACC_.resize(n_ + 2);
    ZERODA_.resize(n_ + 2);
    DA_.resize(n_ + 2);
    SHORT_.resize(n_ + 2);
    ID_.resize(n_ + 2);
    COUNT_.resize(n_ + 2);
    LENGTH_.resize(n_ + 2);
    SLOT_ID_.resize(static_cast<std::size_t>(slots_));
  }
  // The pointers belong to this object, which must outlive any record prepared in them.
  RecordWorkspace View() {
    return {n_, D_.data(), DERR_.data(), DA_.data(), SHORT_.data(), ZEROACC_.data(), ZERODA_.data(), ID_.data(),
            LENGTH_.data(), COUNT_.data(), SLOT_ID_.data(), slots_};
  }

 private:
  int n_, slots_;
  std::vector<double> D_, DERR_, ZEROACC_, ZERODA_;
  std::vector<float> DA_;
  std::vector<unsigned char> SHORT_;
  std::vector<int> ID_, COUNT_;
  std::vector<long double> LENGTH_;
  std::vector<int> SLOT_ID_;
};

}  // namespace

// Returns false, with the tasks untouched, when the name gives no kernel on this processor.
bool CmpmaxBatchNamed(const char* name, float TSTART, int NSTEP, const float ACC[], float DT, OscillatorTask* tasks,
                      int count, KernelCounters* counters) {
  const std::optional<KernelChoice> kernel = KernelNamed(name);
  if (!kernel) return false;
  RecordStorage storage(NSTEP);
  // Without times the lengths flag stays false, which RunCmpmaxBatches does not consult.
  const PreparedRecord record = PrepareRecord(storage.View(), NSTEP, ACC, nullptr);
  RunCmpmaxBatches(kernel->lanes, TSTART, record, DT, tasks, count, counters);
  return true;
}

bool UcmpmxBatchNamed(const char* name, float TSTART, int NSTEP, const float ACC[], const float TIM[],
                      OscillatorTask* tasks, int count, KernelCounters* counters) {
  const std::optional<KernelChoice> kernel = KernelNamed(name);
  if (!kernel) return false;
  RecordStorage storage(NSTEP);
  const PreparedRecord record = PrepareRecord(storage.View(), NSTEP, ACC, TIM);
  RunUcmpmxBatches(kernel->lanes, TSTART, record, tasks, count, counters);
  return true;
}
