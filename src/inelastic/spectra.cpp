// The constant-ductility and constant-strength spectra: runs of the yielding oscillator at strengths
// relative to the elastic peak force, one job per period.
#include <algorithm>
#include <cmath>

#include "inelastic.h"
#include "prepared.h"

namespace inelastic {
namespace {

constexpr double SCAN_FACTOR = 0.99, SCAN_LOWEST = 0.001;
constexpr double MU_TOLERANCE = 1e-4;
constexpr int BISECTIONS = 60;

bool CheckCommon(const Record& record, std::span<const double> periods, double zeta, double alpha,
                 std::string& error) {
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
  d.uResidual = r.plasticOffset;
  d.uFinal = r.uFinal;
  d.excursions = r.excursions;
  d.hysteretic = r.energy.hysteretic;
  return d;
}

// The totals of one period's runs.
struct Tally {
  int runs = 0;
  long long events = 0, intervals = 0;
  detail::Prepared prepared;
  double period = -1;
  Result Run(const Record& record, double t, double zeta, double fy, double alpha, bool energies) {
    if (t != period) {
      prepared = detail::PrepareOf(t, zeta, alpha, record.dt);
      period = t;
    }
    Result r;
    detail::RunPrepared(record, prepared, fy, energies, nullptr, r);
    ++runs;
    events += r.events;
    intervals += r.intervals;
    return r;
  }
};

// The elastic ordinate: f_y = f_o, mu = 1 and the elastic peak.
Ordinate ElasticOrdinate(Tally& tally, const Record& record, double period, double zeta, double alpha,
                         const ElasticPeak& e) {
  if (!(e.fo > 0)) {
    Ordinate d;
    d.reached = true;
    d.mu = 1.0;
    d.rMu = 1.0;
    return d;
  }
  // Run a hair above f_o, so that the peak's tangency with the yield line is not taken for a yield.
  Result r = tally.Run(record, period, zeta, e.fo * (1 + 1e-9), alpha, false);
  r.ductility = 1.0;
  r.uMax = e.uo;
  return OrdinateOf(r, e.fo, e.fo, true);
}

void DuctilityPeriod(const Record& record, double period, double zeta, std::span<const double> targets,
                     double alpha, const std::vector<double>& ratios, Spectrum& out, std::size_t p,
                     Tally& tally) {
  const ElasticPeak e = ElasticPeakOf(record, period, zeta);
  out.fo[p] = e.fo;
  const std::size_t np = out.periods.size();
  std::vector<int> open;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (targets[t] == 1.0 || !(e.fo > 0)) {
      Ordinate d = ElasticOrdinate(tally, record, period, zeta, alpha, e);
      d.reached = targets[t] == 1.0;
      out.ordinates[t * np + p] = d;
    } else {
      open.push_back(static_cast<int>(t));
    }
  }
  if (open.empty()) return;
  // The scan, strongest first, until every target has its first crossing.
  double muBefore = 1.0;
  Result last;
  double lastRatio = 1.0;
  for (std::size_t j = 1; j < ratios.size() && !open.empty(); ++j) {
    const Result r = tally.Run(record, period, zeta, ratios[j] * e.fo, alpha, false);
    last = r;
    lastRatio = ratios[j];
    for (std::size_t k = 0; k < open.size();) {
      const double target = targets[static_cast<std::size_t>(open[k])];
      if (!(r.ductility >= target && muBefore < target)) {
        ++k;
        continue;
      }
      // Illinois regula falsi on mu(ratio) - target in (ratios[j], ratios[j - 1]).
      double weak = ratios[j], strong = ratios[j - 1];
      double fWeak = r.ductility - target, fStrong = muBefore - target;
      double best = weak, bestF = fWeak;
      int side = 0;
      for (int it = 0; it < BISECTIONS && std::fabs(bestF) > MU_TOLERANCE; ++it) {
        double x = weak - fWeak * (strong - weak) / (fStrong - fWeak);
        if (!(x > weak && x < strong)) x = 0.5 * (weak + strong);
        const double fx = tally.Run(record, period, zeta, x * e.fo, alpha, false).ductility - target;
        if (std::fabs(fx) < std::fabs(bestF) || (std::fabs(fx) == std::fabs(bestF) && x > best)) {
          best = x;
          bestF = fx;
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
      const Result fin = tally.Run(record, period, zeta, best * e.fo, alpha, false);
      out.ordinates[static_cast<std::size_t>(open[k]) * np + p] = OrdinateOf(fin, best * e.fo, e.fo, true);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
    }
    muBefore = r.ductility;
  }
  if (open.empty()) return;
  // Targets not reached: the weakest strength tried, flagged.
  const Result fin = tally.Run(record, period, zeta, lastRatio * e.fo, alpha, false);
  (void)last;
  for (const int t : open) out.ordinates[static_cast<std::size_t>(t) * np + p] = OrdinateOf(fin, lastRatio * e.fo, e.fo, false);
}

void DemandPeriod(const Record& record, double period, double zeta, std::span<const double> reductions, double alpha,
                  Spectrum& out, std::size_t p, Tally& tally) {
  const ElasticPeak e = ElasticPeakOf(record, period, zeta);
  out.fo[p] = e.fo;
  const std::size_t np = out.periods.size();
  for (std::size_t t = 0; t < reductions.size(); ++t) {
    const double R = reductions[t];
    Ordinate d;
    if (R == 1.0 || !(e.fo > 0)) {
      d = ElasticOrdinate(tally, record, period, zeta, alpha, e);
      if (e.fo > 0) {
        d.rMu = 1.0;
      } else {
        d.reached = false;
      }
    } else {
      const double fy = e.fo / R;
      d = OrdinateOf(tally.Run(record, period, zeta, fy, alpha, false), fy, e.fo, true);
    }
    out.ordinates[t * np + p] = d;
  }
}

template <class PerPeriod>
void ForPeriods(Spectrum& out, Workers* workers, PerPeriod perPeriod) {
  const int n = static_cast<int>(out.periods.size());
  std::vector<Tally> tallies(static_cast<std::size_t>(n));
  // The shortest periods first: they cost the most (more events and searches per interval), and the
  // jobs are taken in order.
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return out.periods[static_cast<std::size_t>(a)] < out.periods[static_cast<std::size_t>(b)];
  });
  auto job = [&](int i) {
    const std::size_t p = static_cast<std::size_t>(order[static_cast<std::size_t>(i)]);
    perPeriod(p, tallies[p]);
  };
  if (workers) {
    workers->ForEach(n, RefOf(job));
  } else {
    for (int i = 0; i < n; ++i) job(i);
  }
  for (std::size_t i = 0; i < tallies.size(); ++i) {
    out.strengthsTried[i] = tallies[i].runs;
    out.events += tallies[i].events;
    out.intervals += tallies[i].intervals;
  }
}

void Prepare(Spectrum& out, std::span<const double> periods, std::span<const double> targets) {
  out = Spectrum{};
  out.periods.assign(periods.begin(), periods.end());
  out.targets.assign(targets.begin(), targets.end());
  out.ordinates.assign(periods.size() * targets.size(), Ordinate{});
  out.fo.assign(periods.size(), 0.0);
  out.strengthsTried.assign(periods.size(), 0);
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
  if (!CheckCommon(record, periods, zeta, alpha, error)) return false;
  for (const double mu : ductilities) {
    if (!(mu >= 1) || !std::isfinite(mu)) {
      error = "every target ductility must be at least 1";
      return false;
    }
  }
  Prepare(out, periods, ductilities);
  const std::vector<double> ratios = ScanRatios();
  ForPeriods(out, workers, [&](std::size_t p, Tally& tally) {
    DuctilityPeriod(record, periods[p], zeta, ductilities, alpha, ratios, out, p, tally);
  });
  return true;
}

bool DuctilityDemand(const Record& record, std::span<const double> periods, double zeta,
                     std::span<const double> reductions, double alpha, Spectrum& out, std::string& error,
                     Workers* workers) {
  if (!CheckCommon(record, periods, zeta, alpha, error)) return false;
  for (const double R : reductions) {
    if (!(R > 0) || !std::isfinite(R)) {
      error = "every strength reduction factor must be positive";
      return false;
    }
  }
  Prepare(out, periods, reductions);
  ForPeriods(out, workers, [&](std::size_t p, Tally& tally) {
    DemandPeriod(record, periods[p], zeta, reductions, alpha, out, p, tally);
  });
  return true;
}

}  // namespace inelastic
