#include "fourier.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// FFTW's planner keeps state of its own and is not thread-safe: plans are made under this lock, and
// only their execution runs unlocked.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

struct FreeFftw {
  void operator()(void* p) const { fftw_free(p); }
};

}  // namespace

FourierSpectrum FourierOf(std::span<const double> acc, double dt) {
  FourierSpectrum out;
  const std::size_t n = acc.size();
  if (n < 2) return out;
  std::size_t N = 1;
  while (N < n) N *= 2;
  // In place: the N values, then room for the last of the N / 2 + 1 complex amplitudes.
  std::unique_ptr<double, FreeFftw> buffer(static_cast<double*>(fftw_malloc(sizeof(double) * (N + 2))));
  double* values = buffer.get();
  fftw_complex* spectrum = reinterpret_cast<fftw_complex*>(values);
  fftw_plan plan;
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(N), values, spectrum, FFTW_ESTIMATE);
  }
  std::copy(acc.begin(), acc.end(), values);
  std::fill(values + n, values + N + 2, 0.0);
  fftw_execute(plan);
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    fftw_destroy_plan(plan);
  }
  out.frequencies.resize(N / 2 + 1);
  out.amplitudes.resize(N / 2 + 1);
  const double df = 1.0 / (static_cast<double>(N) * dt);
  for (std::size_t k = 0; k <= N / 2; ++k) {
    out.frequencies[k] = static_cast<double>(k) * df;
    out.amplitudes[k] = std::hypot(spectrum[k][0], spectrum[k][1]) * dt;
  }
  return out;
}

std::vector<double> KonnoOhmachi(const FourierSpectrum& spectrum, std::span<const double> centres, double b,
                                 const ForEachJob& forEach) {
  const std::size_t m = spectrum.frequencies.size();
  // With L = b log10 f at each positive frequency, sin(L - c) = sin L cos c - cos L sin c: one sine and
  // cosine a frequency, none a pair of frequency and centre.
  // In jobs of a block of frequencies each.
  std::vector<double> L(m), S(m), C(m);
  constexpr std::size_t SPAN = 2048;
  RunJobs(forEach, static_cast<int>((m + SPAN - 1) / SPAN), [&](int job) {
    const std::size_t from = std::max<std::size_t>(1, static_cast<std::size_t>(job) * SPAN);
    for (std::size_t k = from; k < std::min(m, static_cast<std::size_t>(job + 1) * SPAN); ++k) {
      L[k] = b * std::log10(spectrum.frequencies[k]);
      S[k] = std::sin(L[k]);
      C[k] = std::cos(L[k]);
    }
  });
  std::vector<double> out(centres.size(), 0.0);
  // A job smooths a few centres: the weights of one centre a block of frequencies at a time, in a loop
  // without branches, then their two sums, each in four running parts.
  constexpr std::size_t PER_JOB = 4, BLOCK = 512;
  const int jobs = static_cast<int>((centres.size() + PER_JOB - 1) / PER_JOB);
  const double* A = spectrum.amplitudes.data();
  RunJobs(forEach, jobs, [&](int job) {
    double W[BLOCK];
    const std::size_t first = static_cast<std::size_t>(job) * PER_JOB;
    for (std::size_t i = first; i < std::min(first + PER_JOB, centres.size()); ++i) {
      const double c = b * std::log10(centres[i]), sc = std::sin(c), cc = std::cos(c);
      double weighted[4] = {}, weights[4] = {};
      for (std::size_t from = 1; from < m; from += BLOCK) {
        const std::size_t count = std::min(BLOCK, m - from);
        const double *Lb = L.data() + from, *Sb = S.data() + from, *Cb = C.data() + from, *Ab = A + from;
        for (std::size_t k = 0; k < count; ++k) {
          const double u = Lb[k] - c;
          const bool near = std::fabs(u) < 1e-4;
          const double r = (Sb[k] * cc - Cb[k] * sc) / (near ? 1.0 : u), r2 = r * r;
          // (sin u / u)^4 = 1 - 2u^2/3 + O(u^4) near the centre.
          W[k] = near ? 1.0 - u * u * (2.0 / 3.0) : r2 * r2;
        }
        std::size_t k = 0;
        for (; k + 4 <= count; k += 4) {
          for (std::size_t l = 0; l < 4; ++l) {
            weighted[l] += W[k + l] * Ab[k + l];
            weights[l] += W[k + l];
          }
        }
        for (; k < count; ++k) {
          weighted[0] += W[k] * Ab[k];
          weights[0] += W[k];
        }
      }
      const double sumWA = (weighted[0] + weighted[1]) + (weighted[2] + weighted[3]);
      const double sumW = (weights[0] + weights[1]) + (weights[2] + weights[3]);
      out[i] = sumW > 0.0 ? sumWA / sumW : 0.0;
    }
  });
  return out;
}

std::vector<double> DefaultCentres(double dt) {
  std::vector<double> out;
  const double nyquist = 0.5 / dt;
  for (int i = 0; i < 100; ++i) {
    const double f = 0.1 * std::pow(500.0, i / 99.0);
    if (f <= nyquist) out.push_back(f);
  }
  return out;
}

bool MeanPeriod(const FourierSpectrum& spectrum, double& seconds) {
  double num = 0.0, den = 0.0;
  for (std::size_t k = 1; k < spectrum.frequencies.size(); ++k) {
    const double f = spectrum.frequencies[k];
    if (f < 0.25 || f > 20.0) continue;
    const double c2 = spectrum.amplitudes[k] * spectrum.amplitudes[k];
    num += c2 / f;
    den += c2;
  }
  if (!(den > 0.0)) return false;
  seconds = num / den;
  return true;
}
