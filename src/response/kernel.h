#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Batched oscillator responses: the maxima and their times of several oscillators at once, bit for
// bit those of CMPMAX and UCMPMX.
//
// Each oscillator is a lane of SIMD double arithmetic. Every value the exact routines round to 32 bits
// is formed in double together with a bound on how far both the double and the 80-bit evaluation
// can lie from its exact value; when the 32-bit rounding of that whole interval is one value, it is
// the value the 80-bit evaluation rounds to. When it is not, the step of that lane is redone with
// the exact formulas. The coefficients (exp, sin, cos and the rest) are always the exact ones.

struct OscillatorTask {
  float PER = 0.0f, OMEGA = 0.0f, OMEGA2 = 0.0f, OMEGA3 = 0.0f, OMEGAD = 0.0f, DAMP = 0.0f;
  float RMAX[4] = {};  // out: RMAX[1..3]
  float TMAX[4] = {};  // out: TMAX[1..3], the times of the maxima
};

// How much work a batch did: oscillator steps (substeps of UCMPMX) over all lanes, and the steps
// redone with the exact formulas.
struct KernelCounters {
  long long steps = 0;
  long long exactSteps = 0;
};

struct RecordDifferences;

// A row of the lane kernels: the lanes of one instruction set, each lane a task. The routines take
// `count` tasks the lanes can take (any number from 1), `batch` at a time.
struct LaneKernel {
  const char* name;
  int batch;             // tasks per batch: the lanes of the row's vectors
  bool (*supported)();   // this processor runs the row
  void (*cmpmax)(float TSTART, int NSTEP, const float ACC[], float DT, const RecordDifferences& rd,
                 OscillatorTask* tasks, int count, KernelCounters& counters);
  void (*ucmpmx)(float TSTART, int NSTEP, const float ACC[], const float TIM[], const RecordDifferences& rd,
                 OscillatorTask* tasks, int count, KernelCounters& counters);
};

// The routines a computation uses: a row of lane kernels (and the exact routines for any task or
// record out of the lanes' reach) or, with no row, the exact routines alone. The caller chooses.
struct KernelChoice {
  const LaneKernel* lanes = nullptr;
};

// The kernel of a name: "exact", "fast" (the widest row this processor runs) or the name of a row this
// processor runs; none for any other name.
std::optional<KernelChoice> KernelNamed(std::string_view name);
// The widest row this processor runs.
KernelChoice FastKernel();
// "exact" or the row's name.
const char* KernelName(KernelChoice kernel);
// The names KernelNamed takes on this processor, for a message: "exact, fast, sse2, avx2".
std::string KernelNames();
// Tasks a batch of the kernel takes: the row's batch width, 1 for the exact routines.
int BatchWidth(KernelChoice kernel);

// Storage for a record made ready for the batches, of up to `capacity` steps: its caller's, so that
// the kernel keeps no state of its own and serves records of any length. SLOT_ID has `slots` entries,
// a power of two at least twice the capacity; the other arrays capacity + 2.
struct RecordWorkspace {
  int capacity = 0;
  double* D = nullptr;
  double* DERR = nullptr;
  float* DA = nullptr;
  unsigned char* SHORT = nullptr;
  double* ZEROACC = nullptr;
  double* ZERODA = nullptr;
  int* ID = nullptr;
  long double* LENGTH = nullptr;
  int* COUNT = nullptr;  // COUNT[id]: the intervals of length LENGTH[id]
  int* SLOT_ID = nullptr;
  int slots = 0;
};

// A workspace of fixed capacity in one block, for fixed storage (the deck program's).
template <int STEPS>
struct FixedRecordStorage {
  static constexpr int SLOTS = [] {
    int n = 1;
    while (n < 2 * STEPS) n *= 2;
    return n;
  }();
  double D[STEPS + 2], DERR[STEPS + 2], ZEROACC[STEPS + 2], ZERODA[STEPS + 2];
  float DA[STEPS + 2];
  unsigned char SHORT[STEPS + 2];
  int ID[STEPS + 2];
  int COUNT[STEPS + 2];
  long double LENGTH[STEPS + 2];
  int SLOT_ID[SLOTS];
  RecordWorkspace View() { return {STEPS, D, DERR, DA, SHORT, ZEROACC, ZERODA, ID, LENGTH, COUNT, SLOT_ID, SLOTS}; }
};

// A workspace for a record of any number of steps, on the heap (the Python module's and
// korvab-spectra's, which take records of any length).
class HeapRecordStorage {
 public:
  explicit HeapRecordStorage(int steps) : n_(steps) {
    while (slots_ < 2 * n_) slots_ *= 2;
    const std::size_t m = static_cast<std::size_t>(n_) + 2;
    D_.reset(new double[m]);
    DERR_.reset(new double[m]);
    ZEROACC_.reset(new double[m]);
    ZERODA_.reset(new double[m]);
    DA_.reset(new float[m]);
    SHORT_.reset(new unsigned char[m]);
    ID_.reset(new int[m]);
    COUNT_.reset(new int[m]);
    LENGTH_.reset(new long double[m]);
    SLOT_ID_.reset(new int[static_cast<std::size_t>(slots_)]);
  }
  RecordWorkspace View() const {
    return {n_,         D_.get(),      DERR_.get(), DA_.get(),     SHORT_.get(),  ZEROACC_.get(),
            ZERODA_.get(), ID_.get(), LENGTH_.get(), COUNT_.get(), SLOT_ID_.get(), slots_};
  }

 private:
  int n_, slots_ = 1;
  std::unique_ptr<double[]> D_, DERR_, ZEROACC_, ZERODA_;
  std::unique_ptr<float[]> DA_;
  std::unique_ptr<unsigned char[]> SHORT_;
  std::unique_ptr<int[]> ID_, COUNT_;
  std::unique_ptr<long double[]> LENGTH_;
  std::unique_ptr<int[]> SLOT_ID_;
};

// A record made ready for the batches: the differences of its accelerations and, with a time axis,
// the lengths of its intervals, shared by every period and damping ratio, held in the workspace it
// was prepared in. The record's values and the workspace must not change while it is used.
struct PreparedRecord {
  int NSTEP = 0;
  const float* ACC = nullptr;
  const float* TIM = nullptr;
  bool differences = false;  // the accelerations are within the lanes' reach
  bool lengths = false;      // so are the times, which increase
  int distinct = 0;          // with lengths: the distinct interval lengths, ids 0 .. distinct - 1
  RecordWorkspace workspace;
};
PreparedRecord PrepareRecord(const RecordWorkspace& workspace, int NSTEP, const float ACC[], const float TIM[]);

// Fills RMAX and TMAX of every task exactly as CMPMAX and UCMPMX would with a TMAX of the
// task's own, with the kernel's lanes where they reach. NSTEP must be at least 1.
void CmpmaxBatch(KernelChoice kernel, float TSTART, const PreparedRecord& record, float DT, OscillatorTask* tasks,
                 int count, KernelCounters* counters = nullptr);
void UcmpmxBatch(KernelChoice kernel, float TSTART, const PreparedRecord& record, OscillatorTask* tasks, int count,
                 KernelCounters* counters = nullptr);
