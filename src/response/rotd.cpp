#include "rotd.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "history.h"
#include "spectrum.h"

void RotationOf(int k, int angles, double& c, double& s) {
  if (k == 0) {
    c = 1.0;
    s = 0.0;
  } else if (2 * k == angles) {
    c = 0.0;
    s = 1.0;
  } else {
    const double a = static_cast<double>(k) * std::numbers::pi / static_cast<double>(angles);
    c = std::cos(a);
    s = std::sin(a);
  }
}

void RotationsOf(int angles, std::vector<double>& cosines, std::vector<double>& sines) {
  cosines.resize(static_cast<std::size_t>(std::max(angles, 0)));
  sines.resize(cosines.size());
  for (int k = 0; k < angles; ++k) RotationOf(k, angles, cosines[static_cast<std::size_t>(k)], sines[static_cast<std::size_t>(k)]);
}

void PeaksOverAngles(std::span<const float> u1, std::span<const float> u2, int angles, std::span<double> peaks,
                     std::vector<int>& kept) {
  std::vector<double> cosines, sines;
  RotationsOf(angles, cosines, sines);
  std::fill(peaks.begin(), peaks.begin() + std::max(angles, 0), 0.0);
  AddPeaksOverAngles(u1, u2, cosines, sines, peaks, kept);
}

void AddPeaksOverAngles(std::span<const float> u1, std::span<const float> u2, std::span<const double> cosines,
                        std::span<const double> sines, std::span<double> peaks, std::vector<int>& kept) {
  const std::size_t n = std::min(u1.size(), u2.size());
  const int angles = static_cast<int>(cosines.size());
  if (n == 0 || angles < 1) return;
  // The points farthest out along the axes and the diagonals: their combinations, with the peaks
  // so far, bound every peak from below.
  constexpr int DIRECTIONS = 4;
  std::size_t extreme[DIRECTIONS] = {};
  double best[DIRECTIONS] = {-1.0, -1.0, -1.0, -1.0};
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u1[i], y = u2[i];
    const double along[DIRECTIONS] = {std::fabs(x), std::fabs(y), std::fabs(x + y), std::fabs(x - y)};
    for (int d = 0; d < DIRECTIONS; ++d) {
      if (along[d] > best[d]) {
        best[d] = along[d];
        extreme[d] = i;
      }
    }
  }
  double bound = INFINITY;
  for (int k = 0; k < angles; ++k) {
    const double c = cosines[static_cast<std::size_t>(k)], s = sines[static_cast<std::size_t>(k)];
    double p = peaks[static_cast<std::size_t>(k)];
    for (std::size_t i : extreme) p = std::max(p, std::fabs(u1[i] * c + u2[i] * s));
    peaks[static_cast<std::size_t>(k)] = p;
    bound = std::min(bound, p);
  }
  // A point nearer the origin than the bound has no projection as large as any peak (the margin
  // covers the roundings of its distance and of its projections).
  const double below = bound * (1.0 - 1e-9), below2 = below * below;
  kept.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = u1[i], y = u2[i];
    if (x * x + y * y >= below2) kept.push_back(static_cast<int>(i));
  }
  // Farthest first: at each angle, once a point is nearer than the peak so far, neither it nor any
  // after it can reach that peak. The farthest FIRST points in order, and the rest, unordered, only
  // for an angle whose peak the first do not settle.
  auto radius2 = [&](int i) {
    const double x = u1[static_cast<std::size_t>(i)], y = u2[static_cast<std::size_t>(i)];
    return x * x + y * y;
  };
  auto farther = [&](int a, int b) { return radius2(a) > radius2(b) || (radius2(a) == radius2(b) && a < b); };
  constexpr std::size_t FIRST = 256;
  const std::size_t first = std::min(FIRST, kept.size());
  if (first < kept.size()) std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(first), kept.end(), farther);
  std::sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(first), farther);
  for (int k = 0; k < angles; ++k) {
    const double c = cosines[static_cast<std::size_t>(k)], s = sines[static_cast<std::size_t>(k)];
    double p = peaks[static_cast<std::size_t>(k)];
    bool settled = false;
    for (std::size_t j = 0; j < first && !settled; ++j) {
      const int i = kept[j];
      if (radius2(i) * (1.0 + 1e-8) < p * p) {
        settled = true;
      } else {
        p = std::max(p, std::fabs(u1[static_cast<std::size_t>(i)] * c + u2[static_cast<std::size_t>(i)] * s));
      }
    }
    // The rest are no farther than the last of the first; all of them unless that one settles it.
    if (!settled && first < kept.size() && !(radius2(kept[first - 1]) * (1.0 + 1e-8) < p * p)) {
      for (std::size_t j = first; j < kept.size(); ++j) {
        const int i = kept[j];
        p = std::max(p, std::fabs(u1[static_cast<std::size_t>(i)] * c + u2[static_cast<std::size_t>(i)] * s));
      }
    }
    peaks[static_cast<std::size_t>(k)] = p;
  }
}

double Percentile(std::span<const double> sorted, double q) {
  const double n = static_cast<double>(sorted.size());
  const double quantile = q / 100.0;
  // numpy: n * q + (alpha + q * (1 - alpha - beta)) - 1 with alpha = beta = 1.
  const double virtualIndex = n * quantile + (1.0 + quantile * (1.0 - 1.0 - 1.0)) - 1.0;
  const double previous = std::floor(virtualIndex);
  const double gamma = virtualIndex - previous;
  const auto last = static_cast<double>(sorted.size() - 1);
  const auto at = [&](double index) { return sorted[static_cast<std::size_t>(std::clamp(index, 0.0, last))]; };
  const double a = at(previous), b = at(previous + 1.0);
  const double difference = b - a;
  return gamma >= 0.5 ? b - difference * (1.0 - gamma) : a + difference * gamma;
}

void ComputeRotD(const PreparedMotion& m1, const PreparedMotion& m2, const RotDRequest& request, double D[],
                 double angleMin[], double angleMax[], Workers* workers) {
  const int NPER = request.NPER, angles = request.angles;
  const std::size_t oscillators = static_cast<std::size_t>(request.NDAMP) * static_cast<std::size_t>(NPER);
  // One job for two oscillators of one damping ratio and one routine (one for the last left over),
  // so that their histories are computed side by side: on one thread about a tenth faster than each
  // oscillator alone (bench/rotd_bench.py); more at once gain nothing more.
  constexpr int GROUP = 2;
  struct Job {
    int at[GROUP];  // oscillator indices K * NPER + J
    int count;
  };
  // The substeps' oscillators first, shortest period (most substeps) first, so that the longest jobs
  // start first and the threads end together; they go one a job, since the longest of them bounds
  // the time on many threads.
  std::vector<Job> jobs;
  std::vector<int> byPeriod(static_cast<std::size_t>(NPER));
  std::iota(byPeriod.begin(), byPeriod.end(), 0);
  std::stable_sort(byPeriod.begin(), byPeriod.end(), [&](int a, int b) { return request.PER[a] < request.PER[b]; });
  for (const bool cmpmax : {false, true}) {
    for (int K = 0; K < request.NDAMP; ++K) {
      const int group = cmpmax ? GROUP : 1;
      Job job{{}, 0};
      for (const int J : byPeriod) {
        if (TakesCmpmax(m1.IEQDT, request.PER[J], m1.DT) != cmpmax) continue;
        job.at[job.count++] = K * NPER + J;
        if (job.count == group) {
          jobs.push_back(job);
          job.count = 0;
        }
      }
      if (job.count > 0) jobs.push_back(job);
    }
  }
  auto combine = [&](int i, std::vector<double>& peaks) {
    const auto low = std::min_element(peaks.begin(), peaks.end());
    const auto high = std::max_element(peaks.begin(), peaks.end());
    angleMin[i] = static_cast<double>(low - peaks.begin()) * 180.0 / angles;
    angleMax[i] = static_cast<double>(high - peaks.begin()) * 180.0 / angles;
    std::sort(peaks.begin(), peaks.end());
    for (int p = 0; p < request.count; ++p) {
      D[static_cast<std::size_t>(p) * oscillators + static_cast<std::size_t>(i)] = Percentile(peaks, request.percentiles[p]);
    }
  };
  // Each block of the histories goes into the running peaks of every angle as it is computed.
  std::vector<double> cosines, sines;
  RotationsOf(angles, cosines, sines);
  struct RunningPeaks final : DisplacementBlocks {
    std::span<const double> cosines, sines;
    std::vector<double> peaks[GROUP];
    std::vector<int> kept;
    void Take(int o, std::span<const float> RD1, std::span<const float> RD2) override {
      AddPeaksOverAngles(RD1, RD2, cosines, sines, peaks[o], kept);
    }
  };
  auto job = [&](int j) {
    const Job& w = jobs[static_cast<std::size_t>(j)];
    OscillatorTask t[GROUP];
    RunningPeaks running;
    running.cosines = cosines;
    running.sines = sines;
    for (int o = 0; o < w.count; ++o) {
      t[o] = OscillatorOf(request.PER[w.at[o] % NPER], request.DAMPS[w.at[o] / NPER]);
      running.peaks[o].assign(static_cast<std::size_t>(angles), 0.0);
    }
    PairDisplacementBlocks(m1, m2, t, w.count, running);
    for (int o = 0; o < w.count; ++o) combine(w.at[o], running.peaks[o]);
  };
  const int count = static_cast<int>(jobs.size());
  if (workers && count > 1) {
    workers->ForEach(count, RefOf(job));
  } else {
    for (int j = 0; j < count; ++j) job(j);
  }
}
