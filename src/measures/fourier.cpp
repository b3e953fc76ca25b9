#include "fourier.h"

#include <fftw3.h>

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

std::vector<double> KonnoOhmachi(const FourierSpectrum& spectrum, std::span<const double> centres, double b) {
  const std::size_t m = spectrum.frequencies.size();
  // With L = b log10 f at each positive frequency, sin(L - c) = sin L cos c - cos L sin c: one sine and
  // cosine a frequency, none a pair of frequency and centre.
  std::vector<double> L(m), S(m), C(m);
  for (std::size_t k = 1; k < m; ++k) {
    L[k] = b * std::log10(spectrum.frequencies[k]);
    S[k] = std::sin(L[k]);
    C[k] = std::cos(L[k]);
  }
  std::vector<double> out;
  out.reserve(centres.size());
  for (const double fc : centres) {
    const double c = b * std::log10(fc), sc = std::sin(c), cc = std::cos(c);
    double weighted = 0.0, weights = 0.0;
    for (std::size_t k = 1; k < m; ++k) {
      const double u = L[k] - c;
      double w;
      if (std::fabs(u) < 1e-4) {
        w = 1.0 - u * u * (2.0 / 3.0);  // (sin u / u)^4 = 1 - 2u^2/3 + O(u^4)
      } else {
        const double s = S[k] * cc - C[k] * sc, r = s / u, r2 = r * r;
        w = r2 * r2;
      }
      weighted += w * spectrum.amplitudes[k];
      weights += w;
    }
    out.push_back(weights > 0.0 ? weighted / weights : 0.0);
  }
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
