// The constant-ductility and constant-strength spectra: runs of the yielding oscillator at strengths
// relative to the elastic peak force. The work is cut finer than a period, so that it spreads evenly
// over the threads: the elastic peaks (one job a period), then the strength scan in blocks of a few
// strengths (a job a block of a period), then the regula falsi of each period and target (a job
// each). The results, and the counts of runs, events and intervals that describe them, are the same
// whoever runs which job.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "inelastic.h"
#include "prepared.h"

namespace inelastic {
namespace {

constexpr double SCAN_FACTOR = 0.99, SCAN_LOWEST = 0.001;
constexpr double MU_TOLERANCE = 1e-4;
constexpr int BISECTIONS = 60;
// Strengths of the scan a job runs (a run of El Centro takes some 60 us): few, so that the last
// periods still open spread over the threads and few runs are made past a period's last crossing, yet
// far more work than taking a job costs (an atomic increment, a short lock on the period's frontier).
constexpr int SCAN_BLOCK = 2;

bool CheckCommon(const Record& record, std::span<const double> periods, std::size_t targets, double zeta,
                 double alpha, std::string& error) {
  // The jobs are counted in an int: periods x the scan's blocks, or periods x targets.
  if (periods.size() > (1u << 20) || targets > (1u << 10)) {
    error = "too many periods or targets for one call (at most 1048576 periods and 1024 targets)";
    return false;
  }
  Oscillator o{1.0, zeta, 1.0, alpha};
  for (const double t : periods) {
    if (!(t > 0) || !std::isfinite(t)) {
      error = "every period must be positive";
      return false;
    }
  }
  // The run's own checks of the record and the parameters.
  Result r;
  const double probe[2] = {0.0, 0.0};
  Record empty{probe, record.dt};
  if (!Run(empty, o, r, error, false)) return false;
  for (const double a : record.acc) {
    if (!std::isfinite(a)) {
      error = "the record holds a value that is not finite";
      return false;
    }
  }
  if (record.acc.size() < 2) {
    error = "the record needs at least two points";
    return false;
  }
  return true;
}

Ordinate OrdinateOf(const Result& r, double fy, double fo, bool reached) {
  Ordinate d;
  d.reached = reached;
  d.fy = fy;
  d.cy = fy / GRAVITY;
  d.rMu = fo / fy;
  d.mu = r.ductility;
  d.uMax = r.uMax;
  d.tMax = r.tMax;
  d.uResidual = r.plasticOffset;
  d.uFinal = r.uFinal;
  d.excursions = r.excursions;
  d.hysteretic = r.energy.hysteretic;
  return d;
}

// What a job's runs add up to.
struct Count {
  int runs = 0;
  long long events = 0, intervals = 0;
  void Add(const Result& r) {
    ++runs;
    events += r.events;
    intervals += r.intervals;
  }
  void Add(const Count& c) {
    runs += c.runs;
    events += c.events;
    intervals += c.intervals;
  }
};

// One period's work: its elastic peak and constants, and the strength scan.
struct Period {
  double period = 0;
  ElasticPeak e;
  detail::Prepared prepared;
  Count elastic;                // the elastic ordinate's run
  Ordinate elasticOrdinate;
  // The scan's ductilities, runs and events by strength index (1 .. ratios - 1), as the blocks fill them.
  std::vector<double> mu;
  std::vector<long long> events, intervals;
  std::unique_ptr<std::atomic<bool>[]> blockDone;
  // The frontier: every block before it is done and has been searched for crossings, in order.
  std::mutex mutex;
  int frontier = 0;
  double muBefore = 1.0;
  std::vector<int> open;        // targets without a crossing before the frontier
  std::vector<int> crossing;    // per target: the strength index of its first crossing, 0 if none
  int needed = 0;               // the scan's strengths the search used (1 .. needed)
  std::atomic<bool> closed{false};

  Result RunAt(const Record& record, double fy, Count& count) const {
    Result r;
    detail::RunPrepared(record, prepared, fy, false, nullptr, r);
    count.Add(r);
    return r;
  }
};

// Runs job(i) for i in [0, n), on the workers if any.
template <class Job>
void Jobs(Workers* workers, int n, Job job) {
  if (n <= 0) return;
  if (workers) {
    workers->ForEach(n, RefOf(job));
  } else {
    for (int i = 0; i < n; ++i) job(i);
  }
}

// The order the periods' jobs are handed out in: the shortest periods first, whose runs cost the most
// (more events and searches per interval).
std::vector<int> ShortestFirst(std::span<const double> periods) {
  std::vector<int> order(periods.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return periods[static_cast<std::size_t>(a)] < periods[static_cast<std::size_t>(b)];
  });
  return order;
}

// The elastic peak and the oscillator's constants of every period, and for the periods that need it
// the elastic ordinate: f_y = f_o, mu = 1, from a run a hair above f_o, so that the peak's tangency
// with the yield line is not taken for a yield.
void ElasticPhase(const Record& record, std::span<const double> periods, double zeta, double alpha,
                  std::vector<Period>& work, const std::vector<int>& order, bool wantsElastic,
                  Workers* workers) {
  Jobs(workers, static_cast<int>(order.size()), [&](int i) {
    const std::size_t p = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
    Period& w = work[p];
    w.period = periods[p];
    w.e = ElasticPeakOf(record, periods[p], zeta);
    w.prepared = detail::PrepareOf(periods[p], zeta, alpha, record.dt);
    Ordinate& d = w.elasticOrdinate;
    if (!(w.e.fo > 0)) {
      d.reached = true;
      d.mu = 1.0;
      d.rMu = 1.0;
    } else if (wantsElastic) {
      Result r = w.RunAt(record, w.e.fo * (1 + 1e-9), w.elastic);
      r.ductility = 1.0;
      r.uMax = w.e.uo;
      d = OrdinateOf(r, w.e.fo, w.e.fo, true);
    }
  });
}

void Prepare(Spectrum& out, std::span<const double> periods, std::span<const double> targets) {
  out = Spectrum{};
  out.periods.assign(periods.begin(), periods.end());
  out.targets.assign(targets.begin(), targets.end());
  out.ordinates.assign(periods.size() * targets.size(), Ordinate{});
  out.fo.assign(periods.size(), 0.0);
  out.uo.assign(periods.size(), 0.0);
  out.strengthsTried.assign(periods.size(), 0);
}

// A period's blocks done so far, searched in order for the targets' first crossings: the strongest
// strength index j where mu rises through the target, mu(j) >= target > mu(j - 1). The scan is closed
// once every target has its crossing, or at its last strength.
void Advance(Period& w, std::span<const double> targets, int blocks, int strengths) {
  std::lock_guard lock(w.mutex);
  while (!w.closed.load(std::memory_order_relaxed) && w.frontier < blocks &&
         w.blockDone[static_cast<std::size_t>(w.frontier)].load(std::memory_order_acquire)) {
    const int first = 1 + w.frontier * SCAN_BLOCK, end = std::min(first + SCAN_BLOCK, strengths);
    for (int j = first; j < end; ++j) {
      const double mu = w.mu[static_cast<std::size_t>(j)];
      for (std::size_t k = 0; k < w.open.size();) {
        const int t = w.open[k];
        const double target = targets[static_cast<std::size_t>(t)];
        if (mu >= target && w.muBefore < target) {
          w.crossing[static_cast<std::size_t>(t)] = j;
          w.open.erase(w.open.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
          ++k;
        }
      }
      w.muBefore = mu;
      if (w.open.empty() || j == strengths - 1) {
        w.needed = j;
        w.closed.store(true, std::memory_order_release);
        break;
      }
    }
    ++w.frontier;
  }
}

// Illinois regula falsi on mu(ratio) - target in the scan's bracket (ratios[j], ratios[j - 1]), to
// MU_TOLERANCE; the ordinate of the best strength found, the strongest of equally good ones.
Ordinate Bisect(const Record& record, const Period& w, double target, int j, const std::vector<double>& ratios,
                Count& count) {
  const double fo = w.e.fo;
  double weak = ratios[static_cast<std::size_t>(j)], strong = ratios[static_cast<std::size_t>(j) - 1];
  double fWeak = w.mu[static_cast<std::size_t>(j)] - target;
  double fStrong = (j > 1 ? w.mu[static_cast<std::size_t>(j) - 1] : 1.0) - target;
  double best = weak, bestF = fWeak;
  Result bestRun;
  bool bestRunKept = false;
  int side = 0;
  for (int it = 0; it < BISECTIONS && std::fabs(bestF) > MU_TOLERANCE; ++it) {
    double x = weak - fWeak * (strong - weak) / (fStrong - fWeak);
    if (!(x > weak && x < strong)) x = 0.5 * (weak + strong);
    const Result r = w.RunAt(record, x * fo, count);
    const double fx = r.ductility - target;
    if (std::fabs(fx) < std::fabs(bestF) || (std::fabs(fx) == std::fabs(bestF) && x > best)) {
      best = x;
      bestF = fx;
      bestRun = r;
      bestRunKept = true;
    }
    if (fx >= 0) {
      weak = x;
      fWeak = fx;
      if (side == 1) fStrong *= 0.5;
      side = 1;
    } else {
      strong = x;
      fStrong = fx;
      if (side == -1) fWeak *= 0.5;
      side = -1;
    }
  }
  // The scan's own strength was close enough: its run again, for what the scan did not keep.
  if (!bestRunKept) bestRun = w.RunAt(record, best * fo, count);
  return OrdinateOf(bestRun, best * fo, fo, true);
}

}  // namespace

std::vector<double> ScanRatios() {
  std::vector<double> r{1.0};
  for (double x = SCAN_FACTOR; x >= SCAN_LOWEST; x *= SCAN_FACTOR) r.push_back(x);
  return r;
}

bool ConstantDuctility(const Record& record, std::span<const double> periods, double zeta,
                       std::span<const double> ductilities, double alpha, Spectrum& out, std::string& error,
                       Workers* workers) {
  if (!CheckCommon(record, periods, ductilities.size(), zeta, alpha, error)) return false;
  for (const double mu : ductilities) {
    if (!(mu >= 1) || !std::isfinite(mu)) {
      error = "every target ductility must be at least 1";
      return false;
    }
  }
  if (workers) workers->Expect();
  Prepare(out, periods, ductilities);
  const std::vector<double> ratios = ScanRatios();
  const int strengths = static_cast<int>(ratios.size());
  const int blocks = (strengths - 1 + SCAN_BLOCK - 1) / SCAN_BLOCK;
  const std::size_t np = periods.size(), nt = ductilities.size();
  const std::vector<int> order = ShortestFirst(periods);
  std::vector<Period> work(np);
  bool anyElastic = false;
  for (const double mu : ductilities) anyElastic = anyElastic || mu == 1.0;
  ElasticPhase(record, periods, zeta, alpha, work, order, anyElastic, workers);

  // The scan: job i is block i / np of the period order[i % np], so that every period's first blocks
  // come before any period's later ones. A block is run unless its period's search is known to be
  // over; one taken while earlier blocks are still running may turn out not to be needed.
  bool anyOpen = false;
  for (std::size_t p = 0; p < np; ++p) {
    Period& w = work[p];
    w.crossing.assign(nt, 0);
    if (w.e.fo > 0) {
      for (std::size_t t = 0; t < nt; ++t) {
        if (ductilities[t] != 1.0) w.open.push_back(static_cast<int>(t));
      }
    }
    if (w.open.empty()) {
      w.closed.store(true);
      continue;
    }
    anyOpen = true;
    w.mu.assign(static_cast<std::size_t>(strengths), 0.0);
    w.events.assign(static_cast<std::size_t>(strengths), 0);
    w.intervals.assign(static_cast<std::size_t>(strengths), 0);
    w.blockDone.reset(new std::atomic<bool>[static_cast<std::size_t>(blocks)]);
    for (int b = 0; b < blocks; ++b) w.blockDone[static_cast<std::size_t>(b)].store(false);
  }
  std::atomic<long long> scanRuns{0};
  if (anyOpen) {
    Jobs(workers, static_cast<int>(np) * blocks, [&](int i) {
      const int b = i / static_cast<int>(np);
      Period& w = work[static_cast<std::size_t>(order[static_cast<std::size_t>(i) % np])];
      if (w.closed.load(std::memory_order_acquire)) return;
      const int first = 1 + b * SCAN_BLOCK, end = std::min(first + SCAN_BLOCK, strengths);
      Count count;
      for (int j = first; j < end; ++j) {
        const Result r = w.RunAt(record, ratios[static_cast<std::size_t>(j)] * w.e.fo, count);
        w.mu[static_cast<std::size_t>(j)] = r.ductility;
        w.events[static_cast<std::size_t>(j)] = r.events;
        w.intervals[static_cast<std::size_t>(j)] = r.intervals;
      }
      scanRuns.fetch_add(count.runs, std::memory_order_relaxed);
      w.blockDone[static_cast<std::size_t>(b)].store(true, std::memory_order_release);
      Advance(w, ductilities, blocks, strengths);
    });
  }

  // The regula falsi of each crossing, and the weakest strength's run for a period with a target the
  // scan did not reach: one job each, the shortest periods' first.
  struct Search {
    int p, t;  // t < 0: the unreached targets' run
    Ordinate d;
    Count count;
  };
  std::vector<Search> searches;
  for (const int q : order) {
    const Period& w = work[static_cast<std::size_t>(q)];
    bool unreached = false;
    for (std::size_t t = 0; t < nt; ++t) {
      if (w.crossing[t] > 0) searches.push_back({q, static_cast<int>(t), {}, {}});
      unreached = unreached || (w.e.fo > 0 && ductilities[t] != 1.0 && w.crossing[t] == 0);
    }
    if (unreached) searches.push_back({q, -1, {}, {}});
  }
  Jobs(workers, static_cast<int>(searches.size()), [&](int i) {
    Search& s = searches[static_cast<std::size_t>(i)];
    const Period& w = work[static_cast<std::size_t>(s.p)];
    if (s.t >= 0) {
      s.d = Bisect(record, w, ductilities[static_cast<std::size_t>(s.t)], w.crossing[static_cast<std::size_t>(s.t)],
                   ratios, s.count);
    } else {
      const double weakest = ratios[static_cast<std::size_t>(w.needed)];
      s.d = OrdinateOf(w.RunAt(record, weakest * w.e.fo, s.count), weakest * w.e.fo, w.e.fo, false);
    }
  });

  // Gathered in a fixed order.
  std::vector<Count> counts(np);
  for (std::size_t p = 0; p < np; ++p) {
    const Period& w = work[p];
    out.fo[p] = w.e.fo;
    out.uo[p] = w.e.uo;
    counts[p].Add(w.elastic);
    for (int j = 1; j <= w.needed; ++j) {
      ++counts[p].runs;
      counts[p].events += w.events[static_cast<std::size_t>(j)];
      counts[p].intervals += w.intervals[static_cast<std::size_t>(j)];
    }
    for (std::size_t t = 0; t < nt; ++t) {
      if (ductilities[t] == 1.0 || !(w.e.fo > 0)) {
        Ordinate d = w.elasticOrdinate;
        d.reached = ductilities[t] == 1.0;
        out.ordinates[t * np + p] = d;
      }
    }
  }
  for (const Search& s : searches) {
    const std::size_t p = static_cast<std::size_t>(s.p);
    counts[p].Add(s.count);
    if (s.t >= 0) {
      out.ordinates[static_cast<std::size_t>(s.t) * np + p] = s.d;
    } else {
      for (std::size_t t = 0; t < nt; ++t) {
        if (ductilities[t] != 1.0 && work[p].crossing[t] == 0) out.ordinates[t * np + p] = s.d;
      }
    }
  }
  long long runs = 0;
  for (std::size_t p = 0; p < np; ++p) {
    out.strengthsTried[p] = counts[p].runs;
    out.events += counts[p].events;
    out.intervals += counts[p].intervals;
    runs += counts[p].runs;
  }
  // The scan's blocks run beyond what the search needed: taken before their period was known to be done.
  long long scanNeeded = 0;
  for (const Period& w : work) scanNeeded += w.needed;
  out.runs = runs + (scanRuns.load() - scanNeeded);
  return true;
}

bool DuctilityDemand(const Record& record, std::span<const double> periods, double zeta,
                     std::span<const double> reductions, double alpha, Spectrum& out, std::string& error,
                     Workers* workers) {
  if (!CheckCommon(record, periods, reductions.size(), zeta, alpha, error)) return false;
  for (const double R : reductions) {
    if (!(R > 0) || !std::isfinite(R)) {
      error = "every strength reduction factor must be positive";
      return false;
    }
  }
  if (workers) workers->Expect();
  Prepare(out, periods, reductions);
  const std::size_t np = periods.size(), nt = reductions.size();
  const std::vector<int> order = ShortestFirst(periods);
  std::vector<Period> work(np);
  bool anyElastic = false;
  for (const double R : reductions) anyElastic = anyElastic || R == 1.0;
  ElasticPhase(record, periods, zeta, alpha, work, order, anyElastic, workers);
  // One job a run: period and strength reduction, the shortest periods first.
  std::vector<Count> counts(np * nt);
  Jobs(workers, static_cast<int>(np * nt), [&](int i) {
    const std::size_t p = static_cast<std::size_t>(order[static_cast<std::size_t>(i) / nt]);
    const std::size_t t = static_cast<std::size_t>(i) % nt;
    const Period& w = work[p];
    const double R = reductions[t];
    Ordinate d;
    if (R == 1.0 || !(w.e.fo > 0)) {
      d = w.elasticOrdinate;
      if (w.e.fo > 0) {
        d.rMu = 1.0;
      } else {
        d.reached = false;
      }
    } else {
      const double fy = w.e.fo / R;
      d = OrdinateOf(w.RunAt(record, fy, counts[t * np + p]), fy, w.e.fo, true);
    }
    out.ordinates[t * np + p] = d;
  });
  for (std::size_t p = 0; p < np; ++p) {
    out.fo[p] = work[p].e.fo;
    out.uo[p] = work[p].e.uo;
    Count c = work[p].elastic;
    for (std::size_t t = 0; t < nt; ++t) c.Add(counts[t * np + p]);
    out.strengthsTried[p] = c.runs;
    out.events += c.events;
    out.intervals += c.intervals;
    out.runs += c.runs;
  }
  return true;
}

}  // namespace inelastic
