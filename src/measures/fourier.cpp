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
  std::unique_ptr<double, FreeFftw> in(static_cast<double*>(fftw_malloc(sizeof(double) * N)));
  std::unique_ptr<fftw_complex, FreeFftw> spectrum(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (N / 2 + 1))));
  fftw_plan plan;
  {
    std::lock_guard<std::mutex> hold(PlannerLock());
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(N), in.get(), spectrum.get(), FFTW_ESTIMATE);
  }
  for (std::size_t i = 0; i < N; ++i) in.get()[i] = i < n ? acc[i] : 0.0;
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
    out.amplitudes[k] = std::hypot(spectrum.get()[k][0], spectrum.get()[k][1]) * dt;
  }
  return out;
}

std::vector<double> KonnoOhmachi(const FourierSpectrum& spectrum, std::span<const double> centres, double b,
                                 const ForEachJob& forEach) {
  const std::size_t m = spectrum.frequencies.size();
  // With L = b log10 f at each positive frequency, sin(L - c) = sin L cos c - cos L sin c: one sine and
  // cosine a frequency, none a pair of frequency and centre.
  std::vector<double> L(m), S(m), C(m);
  for (std::size_t k = 1; k < m; ++k) {
    L[k] = b * std::log10(spectrum.frequencies[k]);
    S[k] = std::sin(L[k]);
    C[k] = std::cos(L[k]);
  }
  std::vector<double> out(centres.size(), 0.0);
  // A job smooths a few centres: the weights of one centre first, in a loop without branches, then
  // their two sums, each in four running parts.
  constexpr std::size_t PER_JOB = 4;
  const int jobs = static_cast<int>((centres.size() + PER_JOB - 1) / PER_JOB);
  const double* A = spectrum.amplitudes.data();
  RunJobs(forEach, jobs, [&](int job) {
    std::vector<double> W(m, 0.0);
    const std::size_t first = static_cast<std::size_t>(job) * PER_JOB;
    for (std::size_t i = first; i < std::min(first + PER_JOB, centres.size()); ++i) {
      const double c = b * std::log10(centres[i]), sc = std::sin(c), cc = std::cos(c);
      for (std::size_t k = 1; k < m; ++k) {
        const double u = L[k] - c;
        const bool near = std::fabs(u) < 1e-4;
        const double r = (S[k] * cc - C[k] * sc) / (near ? 1.0 : u), r2 = r * r;
        // (sin u / u)^4 = 1 - 2u^2/3 + O(u^4) near the centre.
        W[k] = near ? 1.0 - u * u * (2.0 / 3.0) : r2 * r2;
      }
      double weighted[4] = {}, weights[4] = {};
      std::size_t k = 1;
      for (; k + 4 <= m; k += 4) {
        for (std::size_t l = 0; l < 4; ++l) {
          weighted[l] += W[k + l] * A[k + l];
          weights[l] += W[k + l];
        }
      }
      for (; k < m; ++k) {
        weighted[0] += W[k] * A[k];
        weights[0] += W[k];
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
