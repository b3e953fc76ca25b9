/*
 * Computes response spectra for records held in memory, in double precision or in the deck
 * program's float32 arithmetic, and fills rows of SpectraValues. OscillatorsOf settles the periods
 * and damping ratios; ComputeSpectra and ComputeRotDRows then branch on set.precision, and each
 * branch readies its records, checks them, computes the oscillators and lays the results out in
 * table columns. A record that fails its check gets a sentence in refused and no rows, and in
 * ComputeSpectra the other records still go on. Tasks, step matrices and rows share one numbering,
 * damping * periods + period, which the stages rely on to match each other.
 */
#include "compute.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "deck_builder.h"
#include "ground_motion.h"
#include "motion_prep.h"
#include "precise_kernel.h"
#include "precise_rotd.h"
#include "progress.h"
#include "rotd.h"
#include "spectrum.h"
#include "peaks.h"
#include "step_matrix.h"

namespace {

// NaN marks a cell without a value, so that it cannot be taken for a computed zero. It compares
// unequal to itself, so test for it with isnan.
constexpr double NOT_GIVEN = std::numeric_limits<double>::quiet_NaN();
constexpr double TWO_PI = 6.283185307179586476925286766559;
constexpr double G_CM = 981.0;
// 2^30 = 1073741824 fits an int, which the cast to record.freeSteps needs; held as a double so
// that the comparison can come before the cast.
constexpr double MAX_FREE_STEPS = 1 << 30;  // the Python module's bound too

// Every cell starts as NaN, so the functions that fill rows write just the cells they have a value
// for.
SpectraValues::Row EmptyRow() {
  SpectraValues::Row row;
  std::fill(std::begin(row.value), std::end(row.value), NOT_GIVEN);
  std::fill(std::begin(row.time), std::end(row.time), NOT_GIVEN);
  return row;
}

using Workspace = HeapRecordStorage;

// A record made ready for the program's arithmetic, as the deck program takes the motion of the deck
// korvab-deck makes of it: the values as read in g times FACTOR, the step DT as a float.
struct ProgramMotion {
  // ACC, TIM, ACCCM and TIMES are 1-based: element 0 is filler, hence the n + 1 sizes. They are
  // members, not locals, so the pointers given to PrepareValues stay valid as long as the object.
  std::vector<float> ACC, TIM, ACCCM, TIMES;
  PreparedMotion prepared;

  // points must not exceed the number of accelerations, nor of times where the record has them.
  ProgramMotion(const Record& r, int points) {
    const std::size_t n = static_cast<std::size_t>(points);
    ACC.assign(n + 1, 0.0f);
    std::copy(r.acc.begin(), r.acc.begin() + points, ACC.begin() + 1);
    MotionValues v;
    v.NPTS = v.NUSED = points;
    v.FACTOR = DeckFactor(r.units);
    v.ACC = ACC.data();
    // IEQDT says which description of time is filled in: 1 for the uniform step DT, with TIMES
    // given room, or 0 for the record's own times in TIM, with TIMES left empty.
    if (r.times.empty()) {
      v.IEQDT = 1;
      v.DT = static_cast<float>(r.dt);
      TIMES.assign(n + 1, 0.0f);
    } else {
      TIM.assign(n + 1, 0.0f);
      std::copy(r.times.begin(), r.times.begin() + points, TIM.begin() + 1);
      v.IEQDT = 0;
      v.TIM = TIM.data();
    }
    ACCCM.assign(n + 1, 0.0f);
    prepared = PrepareValues(v, ACCCM.data(), TIMES.data());
  }
};

// Gives "field = value rule" as one line, the text that goes into refused when the program's check
// fails.
std::string Sentence(const Refusal& r) { return std::string(r.field) + " = " + r.value + " " + r.rule; }

// The floats of the program's periods and damping ratios, 1-based.
std::vector<float> OneBased(const std::vector<double>& values) {
  // Periods {0.1, 0.2} become {0, 0.1f, 0.2f}. For a set made in Program precision the values are
  // already floats held as doubles, so the cast changes nothing.
  std::vector<float> out(values.size() + 1, 0.0f);
  for (std::size_t i = 0; i < values.size(); ++i) out[i + 1] = static_cast<float>(values[i]);
  return out;
}

// The double arithmetic's record: accelerations in cm/s2, its own times, the free vibration after it.
struct DoubleMotion {
  std::vector<double> acc, times;
  PreciseRecord record;

  DoubleMotion(const Record& r, int points, double freeVibration, const DoubleAccelerations* replaced)
      : acc(AccelerationsInCm(r, points)) {
    // The record is looked up by its address, so a copy of it would not be found. When replaced is
    // null the iterator is a mere placeholder, and testing replaced first keeps it from being
    // compared. The values found are in cm/s2 already, take no factor, and must number at least
    // points.
    if (const auto it = replaced ? replaced->find(&r) : DoubleAccelerations::const_iterator(); replaced && it != replaced->end()) {
      acc.assign(it->second.begin(), it->second.begin() + points);  // the record processed
    }
    record.acc = acc;
    record.dt = r.dt;
    double step = r.dt;
    if (!r.times.empty()) {
      times.assign(r.times.begin(), r.times.begin() + points);
      record.times = times;
      record.dt = 0.0;
      // With times of its own a record has no single step, so dt is 0 and the last interval sets
      // the free vibration's step, which needs two points or more. Times ending 9.98, 10.00 give a
      // step of 0.02, and 5 s of free vibration make 250 steps.
      step = times[times.size() - 1] - times[times.size() - 2];
    }
    // Rounded half to even, as the Python module rounds it; too many steps are refused (DoubleRefusal).
    freeSteps = std::nearbyint(freeVibration / step);
    // Compared before it is cast: converting an infinite, NaN or too large double to int is
    // undefined. Those cases leave 0 here, and DoubleRefusal tells them from a true 0 by the
    // unlimited freeSteps.
    record.freeSteps = freeSteps <= MAX_FREE_STEPS ? static_cast<int>(freeSteps) : 0;
  }
  double freeSteps = 0.0;
};

// Whether a double record can be computed; why not otherwise.
std::string DoubleRefusal(const DoubleMotion& m, double freeVibration) {
  // Points are numbered from 1 in the messages, and the first bad one is reported.
  for (std::size_t i = 0; i < m.acc.size(); ++i) {
    if (!std::isfinite(m.acc[i])) return "acceleration " + std::to_string(i + 1) + " is not finite once in cm/s2";
  }
  for (std::size_t i = 1; i < m.times.size(); ++i) {
    // Written as a negation so that a NaN time is refused along with an equal or earlier one.
    if (!(m.times[i] > m.times[i - 1])) return "time " + std::to_string(i + 1) + " does not increase";
  }
  // Also a negation, to catch a NaN count. Without free vibration the count does not matter and is
  // not judged.
  if (freeVibration > 0.0 && !(m.freeSteps <= MAX_FREE_STEPS)) return "--free-vibration is too many steps of the record's";
  return "";
}

// Turns the peaks of one record's oscillators into table rows, in the order of tasks. For period
// 0.5 s, w is 12.566 rad/s; a displacement of 2 cm then gives PRV = 25.13 cm/s and PAA = 157.91 *
// 2 / 981 = 0.322 g.
void FillDouble(const std::vector<PreciseOscillator>& tasks, const PreciseGroundMotion& ground, SpectraValues& out) {
  const double pgaG = ground.pga.value / G_CM;
  // Looked up on the first call and shared by the later ones; the language makes this
  // initialization safe when several finish jobs arrive at once. A negative index makes put skip
  // that column.
  static const int RD = ColumnIndex("RD"), RV = ColumnIndex("RV"), PRV = ColumnIndex("PRV"), AA = ColumnIndex("AA"),
                   PAA = ColumnIndex("PAA"), RATIO = ColumnIndex("RATIO");
  out.rows.assign(tasks.size(), EmptyRow());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const PreciseOscillator& o = tasks[i];
    const double w = TWO_PI / o.period;
    SpectraValues::Row& row = out.rows[i];
    auto put = [&row](int c, double value, double time) {
      if (c < 0) return;
      row.value[c] = value;
      row.time[c] = time;
    };
    put(RD, o.rd.value, o.rd.time);
    put(RV, o.rv.value, o.rv.time);
    // The pseudo values are worked out from the displacement peak and are not maxima of a series
    // of their own, so they have no time.
    put(PRV, w * o.rd.value, NOT_GIVEN);
    put(AA, o.aa.value / G_CM, o.aa.time);
    put(PAA, w * w * o.rd.value / G_CM, NOT_GIVEN);
    // A record without motion has a zero peak; its ratio is set to 0 rather than dividing by zero.
    put(RATIO, pgaG > 0.0 ? o.aa.value / G_CM / pgaG : 0.0, NOT_GIVEN);
  }
  const double g[6] = {ground.pgd.value, ground.pgd.time, ground.pgv.value, ground.pgv.time, pgaG, ground.pga.time};
  std::copy(std::begin(g), std::end(g), out.ground);
}

// Copies the program's float values into the double rows, which is exact. A column whose time
// entry is 0 has no time and keeps its NaN; otherwise the entry picks the element of TMAX.
void FillProgram(const std::vector<OscillatorTask>& tasks, const PreparedMotion& p, SpectraValues& out) {
  out.rows.assign(tasks.size(), EmptyRow());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const SpectralValues v = ValuesOf(tasks[i], p.PGAG);
    for (int c = 0; c < NCOLUMNS; ++c) {
      out.rows[i].value[c] = v.value[c];
      if (SPECTRAL_COLUMNS[c].time != 0) out.rows[i].time[c] = tasks[i].TMAX[SPECTRAL_COLUMNS[c].time];
    }
  }
  const float g[6] = {p.PGD, p.TPGD, p.PGV, p.TPGV, p.PGAG, p.TPGA};
  std::copy(std::begin(g), std::end(g), out.ground);
}

}  // namespace

// The factor goes through FillReal's text and back, so any rounding of that text is in the result,
// as it is for a deck that is read.
float DeckFactor(Units units) {
  return std::strtof(FillReal(UnitsToG(units), 10).c_str(), nullptr);
}

// Each value is widened before it is multiplied, so the product is not rounded to float: 2 m/s2
// becomes 200. points must not exceed the values the record has.
std::vector<double> AccelerationsInCm(const Record& record, int points) {
  const double toCm = record.units == Units::G ? G_CM : record.units == Units::MPerS2 ? 100.0 : 1.0;
  std::vector<double> acc(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) acc[static_cast<std::size_t>(i)] = static_cast<double>(record.acc[static_cast<std::size_t>(i)]) * toCm;
  return acc;
}

// Without periods in the request the standard ones are used, in either precision. In Program
// precision periodTexts and dampingTexts must run parallel to the numbers, since the texts are
// what is converted.
OscillatorSet OscillatorsOf(const SpectraRequest& request, const std::vector<float>& standardPeriods) {
  OscillatorSet set;
  set.precision = request.precision;
  const bool program = request.precision == Precision::Program;
  if (request.periods.empty()) {
    for (float p : standardPeriods) set.periods.push_back(p);
  } else {
    // strtof rounds the decimal text to float once; going through the double would round twice and
    // could end on a neighbouring float. A period worked out from a frequency has no text of its
    // own, so its double is cast.
    for (std::size_t j = 0; j < request.periods.size(); ++j) {
      // The program's period is the float of its text, as a deck's period list is read.
      const double p = program ? static_cast<double>(request.fromFrequencies
                                                         ? static_cast<float>(request.periods[j])
                                                         : std::strtof(request.periodTexts[j].c_str(), nullptr))
                               : request.periods[j];
      set.periods.push_back(p);
    }
  }
  for (std::size_t k = 0; k < request.damping.size(); ++k) {
    set.damping.push_back(program ? static_cast<double>(std::strtof(request.dampingTexts[k].c_str(), nullptr))
                                  : request.damping[k]);
  }
  return set;
}

// Results come back in the order of records, one entry each. In double precision the work is a
// series of rounds, each finished before the next starts, and a job writes only the slots of its
// own record, matrix or batch, so the results need no lock.
std::vector<SpectraValues> ComputeSpectra(const std::vector<const Record*>& records, const OscillatorSet& set,
                                          double freeVibration, Workers* workers, int threads,
                                          ProgressCounter* done, const DoubleAccelerations* replaced) {
  const std::size_t R = records.size();
  const int NPER = static_cast<int>(set.periods.size()), NDAMP = static_cast<int>(set.damping.size());
  const std::size_t count = static_cast<std::size_t>(NPER) * static_cast<std::size_t>(NDAMP);
  std::vector<SpectraValues> out(R);
  // Without workers, or for a single job, the loop runs on the calling thread. RefOf only points
  // at job, which is enough because ForEach returns after the last job is done.
  auto run = [&](int n, auto&& job) {
    if (workers && n > 1) {
      workers->ForEach(n, RefOf(job));
    } else {
      for (int i = 0; i < n; ++i) job(i);
    }
  };

  if (set.precision == Precision::Double) {
    const PreciseKernel& kernel = *BestPreciseKernel();
    std::vector<std::unique_ptr<DoubleMotion>> motions(R);
    std::vector<std::vector<PreciseOscillator>> tasks(R);
    auto prepare = [&](int r) {
      const Record& rec = *records[static_cast<std::size_t>(r)];
      auto m = std::make_unique<DoubleMotion>(rec, rec.npts, freeVibration, replaced);
      out[static_cast<std::size_t>(r)].refused = DoubleRefusal(*m, freeVibration);
      // The tasks of a refused record stay empty, and the later stages know by that to skip it.
      if (out[static_cast<std::size_t>(r)].refused.empty()) {
        std::vector<PreciseOscillator>& t = tasks[static_cast<std::size_t>(r)];
        t.resize(count);
        for (int K = 0; K < NDAMP; ++K) {
          for (int J = 0; J < NPER; ++J) {
            // With 3 periods, damping 1 and period 2 (both from 0) go to task 1 * 3 + 2 = 5.
            PreciseOscillator& o = t[static_cast<std::size_t>(K) * NPER + J];
            o.period = set.periods[static_cast<std::size_t>(J)];
            o.zeta = set.damping[static_cast<std::size_t>(K)];
          }
        }
      }
      // Kept for refused records too, since the loops below reach through motions[r] before they
      // look at the tasks.
      motions[static_cast<std::size_t>(r)] = std::move(m);
    };
    run(static_cast<int>(R), prepare);
    // The step matrices made once for all the records of one uniform step: for short records they
    // cost as much as stepping the record.
    std::vector<std::pair<double, std::vector<StepMatrix>>> matrices;
    for (std::size_t r = 0; r < R; ++r) {
      const PreciseRecord& rec = motions[r]->record;
      if (tasks[r].empty() || !rec.times.empty()) continue;
      // Steps are compared exactly: a matrix holds for one step, so two that differ in the last
      // bit get a set each.
      if (std::none_of(matrices.begin(), matrices.end(), [&](const auto& m) { return m.first == rec.dt; })) {
        matrices.emplace_back(rec.dt, std::vector<StepMatrix>(count));
      }
    }
    for (auto& [dt, m] : matrices) {
      // Undoes the numbering of the tasks, so matrix i belongs to task i: with 3 periods, i = 5
      // gives period 2 and damping 1.
      auto make = [&, h = dt](int i) {
        const double period = set.periods[static_cast<std::size_t>(i % NPER)];
        const double zeta = set.damping[static_cast<std::size_t>(i / NPER)];
        m[static_cast<std::size_t>(i)] = StepMatrixOf(precise::ShapeOf(period, zeta).omega, zeta, h);
      };
      run(static_cast<int>(count), make);
    }
    for (std::size_t r = 0; r < R; ++r) {
      const PreciseRecord& rec = motions[r]->record;
      if (tasks[r].empty() || !rec.times.empty()) continue;
      const auto it = std::find_if(matrices.begin(), matrices.end(), [&](const auto& m) { return m.first == rec.dt; });
      // The tasks keep pointers into matrices, which must stay unchanged until every batch has
      // been computed.
      for (std::size_t i = 0; i < count; ++i) tasks[r][i].matrix = &it->second[i];
    }
    // One job a batch of the kernel's lanes of one record, the records' jobs in one round, the
    // longest records' first.
    struct Job {
      std::size_t record, first, n;
    };
    std::vector<Job> jobs;
    // At least 1, or the loop that cuts the batches would never advance.
    const std::size_t lanes = static_cast<std::size_t>(std::max(1, kernel.lanes));
    std::vector<std::size_t> order(R);
    for (std::size_t r = 0; r < R; ++r) order[r] = r;
    // A long batch started last would keep one thread busy while the others wait. The stable sort
    // leaves records of equal length in the caller's order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return records[a]->npts > records[b]->npts; });
    for (std::size_t r : order) {
      for (std::size_t first = 0; first < tasks[r].size(); first += lanes) {
        // The last batch takes what is left: 10 oscillators on 4 lanes make batches of 4, 4 and 2.
        jobs.push_back({r, first, std::min(lanes, tasks[r].size() - first)});
      }
    }
    // Each record made ready once for all its batches; then one job a thread, each taking the next
    // batch in order until none is left, with scratch storage of its own for all its batches.
    std::vector<std::unique_ptr<PreparedPreciseRecord>> prepared(R);
    // Several threads may call Responses on one prepared record at once, so what a call changes
    // has to be in its own span of tasks and its thread's scratch.
    auto ready = [&](int r) {
      const std::size_t i = static_cast<std::size_t>(r);
      if (!tasks[i].empty()) prepared[i] = std::make_unique<PreparedPreciseRecord>(motions[i]->record, kernel);
    };
    run(static_cast<int>(R), ready);
    std::atomic<std::size_t> next{0};
    // No more participants than batches, 3 for 3 batches on 8 threads, and at least one, so the
    // work gets done even if threads is 0.
    const int participants = std::max(1, std::min(threads, static_cast<int>(jobs.size())));
    auto job = [&](int) {
      precise::LaneScratch scratch;
      // fetch_add gives each index to exactly one participant; one that draws an index past the
      // end stops.
      for (std::size_t j = next.fetch_add(1); j < jobs.size(); j = next.fetch_add(1)) {
        const Job& b = jobs[j];
        prepared[b.record]->Responses(std::span<PreciseOscillator>(tasks[b.record].data() + b.first, b.n), scratch);
        // A record's shares add up to one: batches of 4, 4 and 2 of 10 count 0.4, 0.4 and 0.2. A
        // refused record adds nothing.
        if (done) done->Add(static_cast<double>(b.n) / static_cast<double>(count));
      }
    };
    run(participants, job);
    auto finish = [&](int r) {
      const std::size_t i = static_cast<std::size_t>(r);
      if (!out[i].refused.empty()) return;
      FillDouble(tasks[i], GroundMotionOf(motions[i]->record), out[i]);
      // Frees the record's values as soon as its rows are filled, not when the last record is
      // done.
      motions[i].reset();
    };
    run(static_cast<int>(R), finish);
    return out;
  }

  // The program's arithmetic: many records, a record a job; few, a record at a time on every worker.
  const std::vector<float> PER = OneBased(set.periods), DAMPS = OneBased(set.damping);
  // inner is null when records are themselves jobs, so that a job does not start a round of its
  // own on the same workers. Each call has its own motion, tasks and workspace.
  auto one = [&](std::size_t r, Workers* inner) {
    const Record& rec = *records[r];
    ProgramMotion m(rec, rec.npts);
    const PreparedMotion& p = m.prepared;
    const DeckOutcome outcome = CheckPreparedMotion(p, PER.data(), NPER, NDAMP);
    if (outcome.status != DeckStatus::Ok) {
      out[r].refused = Sentence(outcome.refusal);
      return;
    }
    std::vector<OscillatorTask> tasks(count);
    for (int K = 1; K <= NDAMP; ++K) {
      for (int J = 1; J <= NPER; ++J) {
        // PER and DAMPS count from 1 and tasks from 0: with 3 periods, K = 2 and J = 3 go to 1 * 3
        // + 2 = 5.
        tasks[static_cast<std::size_t>(K - 1) * NPER + (J - 1)] =
            OscillatorOf(PER[static_cast<std::size_t>(J)], DAMPS[static_cast<std::size_t>(K)]);
      }
    }
    const Workspace workspace(p.NUSED - 1);
    ComputeOscillators(p, FastKernel(), workspace.View(), tasks.data(), static_cast<int>(count), inner);
    FillProgram(tasks, p, out[r]);
    if (done) done->Add(1.0);
  };
  // With 8 threads, 8 or more records run as one job each. Three records would occupy just three
  // threads that way, so they go one after another, each spread over the workers.
  if (static_cast<int>(R) >= threads) {
    auto job = [&](int r) { one(static_cast<std::size_t>(r), nullptr); };
    run(static_cast<int>(R), job);
  } else {
    for (std::size_t r = 0; r < R; ++r) one(r, workers);
  }
  return out;
}

namespace {

// RotD in double precision: each angle's peak of the continuous response to the rotated record.
void RotDDouble(const PreciseRecord& a, const PreciseRecord& b, const OscillatorSet& set,
                const std::vector<double>& percentiles, int angles, double D[], Workers* workers) {
  // The step, times and free vibration are taken from a alone, so b must share them; the caller
  // sees to that.
  precise::RotDPair pair;
  pair.acc1 = a.acc;
  pair.acc2 = b.acc;
  pair.dt = a.dt;
  pair.times = a.times;
  pair.freeSteps = a.freeSteps;
  precise::RotDRequest request;
  request.periods = set.periods;
  request.damping = set.damping;
  request.angles = angles;
  request.percentiles = percentiles;
  const std::size_t oscillators = set.periods.size() * set.damping.size();
  // Room that ComputeRotD asks for; nothing here reads it.
  std::vector<double> low(oscillators), high(oscillators);
  precise::ComputeRotD(pair, request, D, low.data(), high.data(), workers);
}

constexpr int ROTD_ANGLES = 180;

}  // namespace

// The rows of D run by percentile, then damping, then period. A refusal names the component by its
// path, and the first one found ends the call.
SpectraValues ComputeRotDRows(const Record& a, const Record& b, int points, const OscillatorSet& set,
                              const std::vector<double>& percentiles, double freeVibration, Workers* workers,
                              const DoubleAccelerations* replaced) {
  SpectraValues out;
  // The ground motion stays NaN: the result is for a pair of records, with no single ground motion
  // to give.
  std::fill(std::begin(out.ground), std::end(out.ground), NOT_GIVEN);
  const int NPER = static_cast<int>(set.periods.size()), NDAMP = static_cast<int>(set.damping.size());
  const std::size_t oscillators = static_cast<std::size_t>(NPER) * static_cast<std::size_t>(NDAMP);
  std::vector<double> D(oscillators * percentiles.size());
  std::vector<double> omega(static_cast<std::size_t>(NPER));
  if (set.precision == Precision::Double) {
    DoubleMotion ma(a, points, freeVibration, replaced), mb(b, points, freeVibration, replaced);
    if (std::string why = DoubleRefusal(ma, freeVibration); !why.empty()) {
      out.refused = a.path + ": " + why;
      return out;
    }
    if (std::string why = DoubleRefusal(mb, freeVibration); !why.empty()) {
      out.refused = b.path + ": " + why;
      return out;
    }
    mb.record.freeSteps = ma.record.freeSteps;
    RotDDouble(ma.record, mb.record, set, percentiles, ROTD_ANGLES, D.data(), workers);
    for (int J = 0; J < NPER; ++J) omega[static_cast<std::size_t>(J)] = TWO_PI / set.periods[static_cast<std::size_t>(J)];
  } else {
    ProgramMotion ma(a, points), mb(b, points);
    const std::vector<float> PER = OneBased(set.periods);
    // Counted from 0, unlike PER, which has the filler element that CheckPreparedMotion is given.
    // The request below skips that filler with PER.data() + 1.
    std::vector<float> DAMPS(set.damping.begin(), set.damping.end());
    for (const ProgramMotion* m : {&ma, &mb}) {
      const DeckOutcome outcome = CheckPreparedMotion(m->prepared, PER.data(), NPER, NDAMP, false);
      if (outcome.status != DeckStatus::Ok) {
        out.refused = (m == &ma ? a.path : b.path) + ": " + Sentence(outcome.refusal);
        return out;
      }
    }
    RotDRequest request;
    request.PER = PER.data() + 1;
    request.NPER = NPER;
    request.DAMPS = DAMPS.data();
    request.NDAMP = NDAMP;
    request.angles = ROTD_ANGLES;
    request.percentiles = percentiles.data();
    request.count = static_cast<int>(percentiles.size());
    std::vector<double> low(oscillators), high(oscillators);
    ComputeRotD(ma.prepared, mb.prepared, request, D.data(), low.data(), high.data(), workers);
    for (int J = 0; J < NPER; ++J) {
      // The frequency comes from the program's own float arithmetic rather than from TWO_PI, and
      // the damping passed is 0 as only OMEGA is used.
      omega[static_cast<std::size_t>(J)] = OscillatorOf(PER[static_cast<std::size_t>(J) + 1], 0.0f).OMEGA;
    }
  }
  static const int RD = ColumnIndex("RD"), PRV = ColumnIndex("PRV"), PAA = ColumnIndex("PAA");
  out.rows.assign(D.size(), EmptyRow());
  for (std::size_t i = 0; i < D.size(); ++i) {
    // One bad value refuses the whole result and clears the rows, so that no half-filled table is
    // returned.
    if (!std::isfinite(D[i])) {
      out.refused = "a rotated displacement is not finite";
      out.rows.clear();
      return out;
    }
    // The first remainder drops the percentile, the second the damping. With 2 dampings and 3
    // periods, i = 10 gives 10 % 6 = 4, then 4 % 3 = 1, the second period.
    const double w = omega[(i % oscillators) % static_cast<std::size_t>(NPER)];
    if (RD >= 0) out.rows[i].value[RD] = D[i];
    if (PRV >= 0) out.rows[i].value[PRV] = w * D[i];
    if (PAA >= 0) out.rows[i].value[PAA] = w * w * D[i] / G_CM;
  }
  return out;
}
