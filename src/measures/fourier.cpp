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

namespace {

// The transform of the accelerations padded with zeros to N points, the next power of two at least
// their length, in place: the N / 2 + 1 complex amplitudes in `buffer`, N returned (0 for fewer than
// two points).
std::size_t Transform(std::span<const double> acc, std::unique_ptr<double, FreeFftw>& buffer) {
  const std::size_t n = acc.size();
  if (n < 2) return 0;
  std::size_t N = 1;
  while (N < n) N *= 2;
  // The N values, then room for the last of the N / 2 + 1 complex amplitudes.
  buffer.reset(static_cast<double*>(fftw_malloc(sizeof(double) * (N + 2))));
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
  return N;
}

}  // namespace

namespace {

// The frequencies k / (N dt) of the transform of n points, k = 0 ... N / 2, with the amplitudes sized
// beside them; empty for fewer than two points.
FourierSpectrum Frequencies(std::size_t n, double dt) {
  FourierSpectrum out;
  if (n < 2) return out;
  std::size_t N = 1;
  while (N < n) N *= 2;
  out.frequencies.resize(N / 2 + 1);
  out.amplitudes.resize(N / 2 + 1);
  const double df = 1.0 / (static_cast<double>(N) * dt);
  for (std::size_t k = 0; k <= N / 2; ++k) out.frequencies[k] = static_cast<double>(k) * df;
  return out;
}

// The amplitudes |FFT(a)| dt of the spectrum that Frequencies sized.
void Amplitudes(std::span<const double> acc, double dt, FourierSpectrum& out) {
  std::unique_ptr<double, FreeFftw> buffer;
  const std::size_t N = Transform(acc, buffer);
  const fftw_complex* spectrum = reinterpret_cast<const fftw_complex*>(buffer.get());
  for (std::size_t k = 0; k <= N / 2; ++k) out.amplitudes[k] = std::hypot(spectrum[k][0], spectrum[k][1]) * dt;
}

// The smoothing at the centres of the amplitudes at the frequencies (the first, 0 Hz, left out), in two
// rounds of jobs: the frequencies' logarithms and sines, with `beside` (which may fill the amplitudes)
// as one more job, the first; then the centres.
std::vector<double> Smooth(const FourierSpectrum& spectrum, std::span<const double> centres, double b,
                           const ForEachJob& forEach, const std::function<void()>& beside) {
  const std::size_t m = spectrum.frequencies.size();
  // With L = b log10 f at each positive frequency, sin(L - c) = sin L cos c - cos L sin c: one sine and
  // cosine a frequency, none a pair of frequency and centre. In jobs of a block of frequencies each.
  std::vector<double> L(m), S(m), C(m);
  constexpr std::size_t SPAN = 2048;
  const int extra = beside ? 1 : 0;
  RunJobs(forEach, static_cast<int>((m + SPAN - 1) / SPAN) + extra, [&](int job) {
    if (job < extra) {
      beside();
      return;
    }
    job -= extra;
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
        // (sin u / u)^4 in a loop without branches (u of exactly 0 divided by 1), then 1 - 2u^2/3 + O(u^4)
        // in its place near the centre, where the sine's cancellation would show.
        for (std::size_t k = 0; k < count; ++k) {
          const double u = Lb[k] - c;
          const double r = (Sb[k] * cc - Cb[k] * sc) / (u + static_cast<double>(u == 0.0)), r2 = r * r;
          W[k] = r2 * r2;
        }
        for (std::size_t k = 0; k < count; ++k) {
          const double u = Lb[k] - c;
          if (std::fabs(u) < 1e-4) W[k] = 1.0 - u * u * (2.0 / 3.0);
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

}  // namespace

FourierSpectrum FourierOf(std::span<const double> acc, double dt) {
  FourierSpectrum out = Frequencies(acc.size(), dt);
  if (!out.frequencies.empty()) Amplitudes(acc, dt, out);
  return out;
}

std::vector<double> KonnoOhmachi(const FourierSpectrum& spectrum, std::span<const double> centres, double b,
                                 const ForEachJob& forEach) {
  return Smooth(spectrum, centres, b, forEach, {});
}

FourierSpectrum SmoothedFourierOf(std::span<const double> acc, double dt, std::span<const double> centres, double b,
                                  std::vector<double>& smoothed, const ForEachJob& forEach) {
  FourierSpectrum out = Frequencies(acc.size(), dt);
  if (out.frequencies.empty()) {
    smoothed.clear();
    return out;
  }
  smoothed = Smooth(out, centres, b, forEach, [&] { Amplitudes(acc, dt, out); });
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

namespace {

// The sums of the mean period over one amplitude C at frequency f.
void AddToMeanPeriod(double f, double C, double& num, double& den) {
  if (f < 0.25 || f > 20.0) return;
  const double c2 = C * C;
  num += c2 / f;
  den += c2;
}

}  // namespace

bool MeanPeriod(const FourierSpectrum& spectrum, double& seconds) {
  double num = 0.0, den = 0.0;
  for (std::size_t k = 1; k < spectrum.frequencies.size(); ++k) AddToMeanPeriod(spectrum.frequencies[k], spectrum.amplitudes[k], num, den);
  if (!(den > 0.0)) return false;
  seconds = num / den;
  return true;
}

bool MeanPeriodOf(std::span<const double> acc, double dt, double& seconds) {
  std::unique_ptr<double, FreeFftw> buffer;
  const std::size_t N = Transform(acc, buffer);
  if (N == 0) return false;
  const fftw_complex* spectrum = reinterpret_cast<const fftw_complex*>(buffer.get());
  const double df = 1.0 / (static_cast<double>(N) * dt);
  double num = 0.0, den = 0.0;
  for (std::size_t k = 1; k <= N / 2; ++k) {
    AddToMeanPeriod(static_cast<double>(k) * df, std::hypot(spectrum[k][0], spectrum[k][1]) * dt, num, den);
  }
  if (!(den > 0.0)) return false;
  seconds = num / den;
  return true;
}
