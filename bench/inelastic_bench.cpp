// The constant-ductility spectrum of El Centro NS (143 standard periods, ductilities 1, 1.5, 2, 4, 6,
// 5 % damping, alpha = 0): the event-to-event solution against a scalar Newmark solution (average
// acceleration, Newton iteration, sub-steps of at most T/100) with the same strength search, one
// thread against one thread; then the event-to-event spectrum on 2, 4, 8, 12 and all threads. Prints
// seconds (the fastest of a few runs: `inelastic_bench [REPS]`, 5 by default), the ratios, the load
// average, the events per interval and the strengths tried per period; and, as what the machine's
// load leaves to compare the scaling with, that of as many independent runs with nothing between
// them, and the scaling the jobs would have if each took on every thread the time it took alone.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "inelastic.h"
#include "thread_pool.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Peak ductility by Newmark's average acceleration with Newton iteration on the elastic-perfectly-plastic
// law, per unit mass.
double NewmarkDuctility(const std::vector<double>& acc, double dt, double period, double zeta, double fy) {
  const double omega = 2 * 3.14159265358979323846 / period, k = omega * omega, c = 2 * zeta * omega;
  const int sub = std::max(1, static_cast<int>(std::ceil(dt * 100 / period)));
  const double h = dt / sub, a1 = 4 / (h * h), a2 = 2 * c / h;
  double u = 0, v = 0, f = 0, a = -acc[0], peak = 0;
  for (std::size_t i = 0; i + 1 < acc.size(); ++i) {
    for (int j = 1; j <= sub; ++j) {
      const double ag = acc[i] + (acc[i + 1] - acc[i]) * j / sub;
      double x = u, ft = f;
      for (int it = 0; it < 30; ++it) {
        ft = f + k * (x - u);
        double kt = k;
        if (ft > fy) {
          ft = fy;
          kt = 0;
        } else if (ft < -fy) {
          ft = -fy;
          kt = 0;
        }
        const double an = a1 * (x - u) - 4 * v / h - a, vn = v + h / 2 * (a + an);
        const double dx = -(an + c * vn + ft + ag) / (a1 + a2 + kt);
        x += dx;
        if (std::fabs(dx) <= 1e-12 * std::fmax(std::fabs(x), fy / k)) break;
      }
      ft = std::fmin(std::fmax(f + k * (x - u), -fy), fy);
      const double an = a1 * (x - u) - 4 * v / h - a;
      v += h / 2 * (a + an);
      u = x;
      a = an;
      f = ft;
      peak = std::fmax(peak, std::fabs(u));
    }
  }
  return peak / (fy / k);
}

// The same search as the library's: the scan by 0.99 from f_o, stopped when every target has its first
// crossing, and Illinois regula falsi to 1e-4 on mu. Returns the strengths tried.
int NewmarkSpectrumPeriod(const std::vector<double>& acc, double dt, double period, double zeta, double fo,
                          const std::vector<double>& mus, const std::vector<double>& ratios) {
  int runs = 0;
  auto mu = [&](double ratio) {
    ++runs;
    return NewmarkDuctility(acc, dt, period, zeta, ratio * fo);
  };
  std::vector<double> open;
  for (const double m : mus) {
    if (m > 1) open.push_back(m);
  }
  double before = 1.0;
  for (std::size_t j = 1; j < ratios.size() && !open.empty(); ++j) {
    const double now = mu(ratios[j]);
    for (std::size_t k = 0; k < open.size();) {
      const double target = open[k];
      if (!(now >= target && before < target)) {
        ++k;
        continue;
      }
      double weak = ratios[j], strong = ratios[j - 1], fw = now - target, fs = before - target, best = fw;
      int side = 0;
      for (int it = 0; it < 60 && std::fabs(best) > 1e-4; ++it) {
        double x = weak - fw * (strong - weak) / (fs - fw);
        if (!(x > weak && x < strong)) x = 0.5 * (weak + strong);
        const double fx = mu(x) - target;
        if (std::fabs(fx) < std::fabs(best)) best = fx;
        if (fx >= 0) {
          weak = x, fw = fx;
          if (side == 1) fs *= 0.5;
          side = 1;
        } else {
          strong = x, fs = fx;
          if (side == -1) fw *= 0.5;
          side = -1;
        }
      }
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
    }
    before = now;
  }
  return runs;
}

// Every field of every ordinate, and the counts of the search, the same.
bool Same(const inelastic::Spectrum& a, const inelastic::Spectrum& b) {
  if (a.ordinates.size() != b.ordinates.size() || a.strengthsTried != b.strengthsTried || a.events != b.events ||
      a.intervals != b.intervals || a.fo != b.fo) {
    return false;
  }
  for (std::size_t i = 0; i < a.ordinates.size(); ++i) {
    const inelastic::Ordinate &x = a.ordinates[i], &y = b.ordinates[i];
    if (x.reached != y.reached || x.cy != y.cy || x.rMu != y.rMu || x.fy != y.fy || x.mu != y.mu ||
        x.uMax != y.uMax || x.tMax != y.tMax || x.uResidual != y.uResidual || x.uFinal != y.uFinal ||
        x.excursions != y.excursions || x.hysteretic != y.hysteretic) {
      return false;
    }
  }
  return true;
}

// Runs the jobs on the calling thread, in order, and keeps each one's time, round by round.
class TimedJobs final : public Workers {
 public:
  void ForEach(int count, JobRef job) override {
    rounds_.emplace_back();
    for (int i = 0; i < count; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      job(i);
      rounds_.back().push_back(Seconds(t0));
    }
  }
  // The time the rounds would take on `threads` threads that take the jobs in order, each the next one
  // when it is free (as the pool hands them out), with every job as long as it was here.
  double Schedule(int threads) const {
    double total = 0;
    for (const std::vector<double>& round : rounds_) {
      std::vector<double> free(static_cast<std::size_t>(threads), 0.0);
      for (const double t : round) {
        auto first = std::min_element(free.begin(), free.end());
        *first += t;
      }
      total += *std::max_element(free.begin(), free.end());
    }
    return total;
  }

 private:
  std::vector<std::vector<double>> rounds_;
};

double Load() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of each timing (the fastest is kept); the Newmark solution is timed once.
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> acc, periods;
  {
    std::ifstream in(std::string(KORVAB_SOURCE_DIR) + "/../shared/data/elcentro_ns.txt");
    for (double g; in >> g;) acc.push_back(g * inelastic::GRAVITY);
    std::ifstream freq(std::string(KORVAB_SOURCE_DIR) + "/data/FREQ.DAT");
    for (double f; freq >> f;) periods.push_back(1.0 / f);
  }
  if (acc.empty() || periods.empty()) {
    std::fprintf(stderr, "inelastic_bench: the El Centro record or FREQ.DAT is missing\n");
    return 1;
  }
  const double dt = 0.02, zeta = 0.05;
  const std::vector<double> mus = {1, 1.5, 2, 4, 6};
  const inelastic::Record rec{acc, dt};
  std::string error;
  const int available = AvailableProcessors();
  std::printf("%d processors available, load average %.1f\n", available, Load());
  inelastic::Spectrum s;
  double exactSeconds = 1e30;
  for (int rep = 0; rep < reps; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!inelastic::ConstantDuctility(rec, periods, zeta, mus, 0.0, s, error)) {
      std::fprintf(stderr, "inelastic_bench: %s\n", error.c_str());
      return 1;
    }
    exactSeconds = std::min(exactSeconds, Seconds(t0));
  }
  long long tried = 0;
  int most = 0;
  for (const int n : s.strengthsTried) {
    tried += n;
    most = std::max(most, n);
  }
  // How evenly the jobs spread: the one-thread run's jobs as the pool would hand them out.
  TimedJobs timed;
  inelastic::Spectrum timedSpectrum;
  inelastic::ConstantDuctility(rec, periods, zeta, mus, 0.0, timedSpectrum, error, &timed);
  const double timedTotal = timed.Schedule(1);
  const std::vector<double> ratios = inelastic::ScanRatios();
  auto t0 = std::chrono::steady_clock::now();
  long long newmarkTried = 0;
  for (std::size_t p = 0; p < periods.size(); ++p) {
    newmarkTried += NewmarkSpectrumPeriod(acc, dt, periods[p], zeta, s.fo[p], mus, ratios);
  }
  const double newmarkSeconds = Seconds(t0);
  std::printf("event to event, 1 thread:   %.3f s  (%lld runs, %.1f strengths per period, %d at most, "
              "%.4f events per interval)\n",
              exactSeconds, tried, static_cast<double>(tried) / static_cast<double>(periods.size()), most,
              static_cast<double>(s.events) / static_cast<double>(s.intervals));
  std::printf("Newmark T/100, 1 thread:    %.3f s  (%lld runs, same search)\n", newmarkSeconds, newmarkTried);
  std::printf("ratio, one thread each:     %.1f\n", newmarkSeconds / exactSeconds);
  // What the machine gives at the moment, for comparison: the same number of independent runs, one
  // job each (every period at 0.3 f_o, over and over), with nothing to wait for between them.
  const int independentRuns = 2000;
  auto independent = [&](int i) {
    const std::size_t p = static_cast<std::size_t>(i) % periods.size();
    inelastic::Result r;
    std::string e;
    inelastic::Run(rec, {periods[p], zeta, 0.3 * s.fo[p], 0.0}, r, e, false);
  };
  double independentOne = 1e30;
  for (int rep = 0; rep < reps; ++rep) {
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < independentRuns; ++i) independent(i);
    independentOne = std::min(independentOne, Seconds(t0));
  }
  for (const int threads : {2, 4, 8, 12, available}) {
    if (threads > available || (threads == 12 && available <= 12)) continue;
    ThreadPool pool(threads);
    pool.Start();
    inelastic::Spectrum par;
    double best = 1e30, bestIndependent = 1e30;
    long long runs = 0;
    for (int rep = 0; rep < 2 * reps; ++rep) {
      t0 = std::chrono::steady_clock::now();
      inelastic::ConstantDuctility(rec, periods, zeta, mus, 0.0, par, error, &pool);
      best = std::min(best, Seconds(t0));
      runs = std::max(runs, par.runs);
      t0 = std::chrono::steady_clock::now();
      pool.ForEach(independentRuns, RefOf(independent));
      bestIndependent = std::min(bestIndependent, Seconds(t0));
    }
    std::printf("event to event, %2d threads: %.3f s  (scaling %.1f, %.1f x Newmark's one thread; %lld runs made, "
                "at most; same results: %s; independent runs scale %.1f)\n",
                threads, best, exactSeconds / best, newmarkSeconds / best, runs, Same(s, par) ? "yes" : "NO",
                independentOne / bestIndependent);
  }
  std::printf("the jobs' balance (one thread's job times, scheduled as the pool takes them):");
  for (const int threads : {2, 4, 8, 15, 30}) std::printf(" %d threads %.1f;", threads, timedTotal / timed.Schedule(threads));
  std::printf("\nload average at the end %.1f\n", Load());
  return 0;
}
