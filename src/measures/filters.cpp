#include "filters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <utility>

namespace {

using Complex = std::complex<double>;
constexpr double PI = 3.14159265358979323846;

// Tolerance for telling a real root from a complex one: 100 times the double epsilon, relative.
constexpr double REAL_TOLERANCE = 100.0 * 2.220446049250313e-16;

bool IsReal(const Complex& c) { return c.imag() == 0.0; }

// The roots split into one of each complex-conjugate pair (imaginary part positive, ordered by real
// part, then by the magnitude of the imaginary part) followed by the real roots (by value), the pairs
// averaged to exact conjugates.
std::vector<Complex> ConjugatesThenReals(std::vector<Complex> z) {
  std::stable_sort(z.begin(), z.end(), [](const Complex& a, const Complex& b) {
    if (a.real() != b.real()) return a.real() < b.real();
    return std::fabs(a.imag()) < std::fabs(b.imag());
  });
  std::vector<Complex> positive, negative, reals;
  for (const Complex& c : z) {
    if (std::fabs(c.imag()) <= REAL_TOLERANCE * std::abs(c)) {
      reals.push_back(c.real());
    } else if (c.imag() > 0) {
      positive.push_back(c);
    } else {
      negative.push_back(c);
    }
  }
  std::vector<Complex> out;
  for (std::size_t i = 0; i < positive.size() && i < negative.size(); ++i) {
    out.push_back((positive[i] + std::conj(negative[i])) / 2.0);
  }
  out.insert(out.end(), reals.begin(), reals.end());
  return out;
}

// Index of the first root nearest to `to` among the roots of the kind asked (0 any, 1 real, 2 complex);
// of equal distances the first.
std::size_t Nearest(const std::vector<Complex>& roots, const Complex& to, int kind) {
  std::size_t best = roots.size();
  double distance = 0.0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (kind == 1 && !IsReal(roots[i])) continue;
    if (kind == 2 && IsReal(roots[i])) continue;
    const double d = std::abs(roots[i] - to);
    if (best == roots.size() || d < distance) {
      best = i;
      distance = d;
    }
  }
  return best;
}

// Index of the root nearest the unit circle: the first of equal ones.
std::size_t Worst(const std::vector<Complex>& roots, bool realOnly) {
  std::size_t best = roots.size();
  double distance = 0.0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (realOnly && !IsReal(roots[i])) continue;
    const double d = std::fabs(1.0 - std::abs(roots[i]));
    if (best == roots.size() || d < distance) {
      best = i;
      distance = d;
    }
  }
  return best;
}

Complex Take(std::vector<Complex>& roots, std::size_t i) {
  const Complex c = roots[i];
  roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(i));
  return c;
}

// The section of the zeros and two poles given (the polynomials in descending powers of z, the
// numerator's placed at its end where it has fewer zeros): (z - z1)(z - z2) over (z - p1)(z - p2).
Section SectionOf(int zeros, Complex z1, Complex z2, Complex p1, Complex p2) {
  Section s;
  if (zeros == 2) {
    s.b0 = 1.0, s.b1 = (-(z1 + z2)).real(), s.b2 = (z1 * z2).real();
  } else if (zeros == 1) {
    s.b0 = 0.0, s.b1 = 1.0, s.b2 = (-z1).real();
  } else {
    s.b0 = 0.0, s.b1 = 0.0, s.b2 = 1.0;
  }
  s.a1 = (-(p1 + p2)).real();
  s.a2 = (p1 * p2).real();
  return s;
}

// Second-order sections of a digital filter from its zeros, poles and gain, each pole nearest the
// unit circle paired with the zero nearest it and placed last, the gain in the first section.
std::vector<Section> SectionsOf(std::vector<Complex> z, std::vector<Complex> p, double k) {
  while (p.size() < z.size()) p.push_back(0.0);
  while (z.size() < p.size()) z.push_back(0.0);
  const std::size_t count = (p.size() + 1) / 2;
  if (p.size() % 2 == 1) {
    p.push_back(0.0);
    z.push_back(0.0);
  }
  z = ConjugatesThenReals(z);
  p = ConjugatesThenReals(p);
  std::vector<Section> sections(count);
  for (std::size_t si = count; si-- > 0;) {
    const Complex p1 = Take(p, Worst(p, false));
    const long realsLeft = std::count_if(p.begin(), p.end(), IsReal);
    const long realZeros = std::count_if(z.begin(), z.end(), IsReal);
    if (IsReal(p1) && realsLeft == 0) {
      const Complex z1 = Take(z, Nearest(z, p1, 1));
      sections[si] = SectionOf(2, z1, 0.0, p1, 0.0);
    } else if (p.size() + 1 == z.size() && !IsReal(p1) && realsLeft == 1 && realZeros == 1) {
      const Complex z1 = Take(z, Nearest(z, p1, 2));
      sections[si] = SectionOf(2, z1, std::conj(z1), p1, std::conj(p1));
    } else {
      const Complex p2 = IsReal(p1) ? Take(p, Worst(p, true)) : std::conj(p1);
      if (z.empty()) {
        sections[si] = SectionOf(0, 0.0, 0.0, p1, p2);
      } else {
        const Complex z1 = Take(z, Nearest(z, p1, 0));
        if (!IsReal(z1)) {
          sections[si] = SectionOf(2, z1, std::conj(z1), p1, p2);
        } else if (!z.empty()) {
          const Complex z2 = Take(z, Nearest(z, p1, 1));
          sections[si] = SectionOf(2, z1, z2, p1, p2);
        } else {
          sections[si] = SectionOf(1, z1, 0.0, p1, p2);
        }
      }
    }
  }
  sections[0].b0 *= k;
  sections[0].b1 *= k;
  sections[0].b2 *= k;
  return sections;
}

}  // namespace

std::vector<Section> ButterworthSections(int order, double fc, bool highpass, double fs, std::string& error) {
  error.clear();
  if (order < 1 || order > 8) {
    error = "the filter's order must be 1 to 8, not " + std::to_string(order);
    return {};
  }
  const double nyquist = fs / 2.0;
  if (!(fc > 0.0) || !(fc < nyquist)) {
    error = "the corner frequency must be above 0 and below the Nyquist frequency";
    return {};
  }
  // The analog prototype's poles, -exp(i pi m / (2 n)) for m = -n + 1, -n + 3, ..., n - 1, with the
  // middle one of an odd order exactly -1.
  std::vector<Complex> poles;
  for (int m = -order + 1; m < order; m += 2) {
    poles.push_back(m == 0 ? Complex(-1.0, 0.0) : -std::exp(Complex(0.0, PI * m / (2.0 * order))));
  }
  // The corner pre-warped for the bilinear transform at the normalised rate 2.
  const double Wn = 2.0 * fc / fs;
  const double warped = 4.0 * std::tan(PI * Wn / 2.0);
  std::vector<Complex> z, p;
  double k = 1.0;
  if (highpass) {
    Complex product = 1.0;
    for (const Complex& q : poles) {
      p.push_back(warped / q);
      product *= -q;
    }
    k = (1.0 / product).real();
    z.assign(static_cast<std::size_t>(order), 0.0);
  } else {
    for (const Complex& q : poles) p.push_back(warped * q);
    k = std::pow(warped, order);
  }
  // The bilinear transform at fs2 = 4; zeros at infinity go to the Nyquist frequency.
  Complex num = 1.0, den = 1.0;
  for (Complex& q : z) {
    num *= 4.0 - q;
    q = (4.0 + q) / (4.0 - q);
  }
  for (Complex& q : p) {
    den *= 4.0 - q;
    q = (4.0 + q) / (4.0 - q);
  }
  const std::size_t degree = p.size() - (highpass ? z.size() : 0);
  if (!highpass) z.assign(degree, -1.0);
  k *= (num / den).real();
  return SectionsOf(z, p, k);
}

namespace {

// The sections applied in turn to each value, from the first to the last (Step 1) or from the last to
// the first (Step -1), each from rest: all the sections at one value before the next value, so that
// the sections' recurrences run side by side; every value gets the same arithmetic as section by
// section. M sections, their states in registers.
template <int Step, std::size_t M>
void CascadeOf(const Section* sections, std::span<double> data) {
  double z0[M] = {}, z1[M] = {};
  Section s[M];
  std::copy(sections, sections + M, s);
  const std::size_t n = data.size();
  double* x = data.data();
  for (std::size_t k = 0; k < n; ++k) {
    double& v = x[Step > 0 ? k : n - 1 - k];
    double in = v;
    for (std::size_t j = 0; j < M; ++j) {
      const double y = s[j].b0 * in + z0[j];
      z0[j] = s[j].b1 * in - s[j].a1 * y + z1[j];
      z1[j] = s[j].b2 * in - s[j].a2 * y;
      in = y;
    }
    v = in;
  }
}

template <int Step, std::size_t... M>
void CascadeUpTo(std::span<const Section> sections, std::span<double> data, std::index_sequence<M...>) {
  constexpr std::size_t MOST = sizeof...(M);
  if (sections.size() > MOST) {
    CascadeUpTo<Step>(sections.first(MOST), data, std::index_sequence<M...>());
    CascadeUpTo<Step>(sections.subspan(MOST), data, std::index_sequence<M...>());
    return;
  }
  // The one of 1 ... MOST sections that fits.
  ((sections.size() == M + 1 ? CascadeOf<Step, M + 1>(sections.data(), data) : void()), ...);
}

template <int Step>
void Cascade(std::span<const Section> sections, std::span<double> data) {
  CascadeUpTo<Step>(sections, data, std::make_index_sequence<8>());
}

}  // namespace

void FilterCausal(std::span<const Section> sections, std::span<double> data) { Cascade<1>(sections, data); }

void FilterAcausal(std::span<const Section> sections, std::span<double> data) {
  Cascade<1>(sections, data);
  Cascade<-1>(sections, data);
}

void FilterReversed(std::span<const Section> sections, std::span<double> data) { Cascade<-1>(sections, data); }

void Taper(std::span<double> data, double fraction) {
  const std::size_t M = data.size();
  const double alpha = 2.0 * fraction;
  if (M <= 1 || alpha <= 0.0) return;
  const std::size_t width = static_cast<std::size_t>(std::floor(alpha * static_cast<double>(M - 1) / 2.0));
  const double span = static_cast<double>(M - 1);
  for (std::size_t n = 0; n <= width && n < M; ++n) {
    data[n] *= 0.5 * (1.0 + std::cos(PI * (-1.0 + 2.0 * static_cast<double>(n) / alpha / span)));
  }
  for (std::size_t n = M - width - 1; n < M; ++n) {
    data[n] *= 0.5 * (1.0 + std::cos(PI * (-2.0 / alpha + 1.0 + 2.0 * static_cast<double>(n) / alpha / span)));
  }
}

double PaddingSeconds(int order, double fc) { return 1.5 * order / fc; }

namespace {

// Least squares of y against the columns by Householder QR; the coefficients.
std::vector<double> LeastSquares(std::vector<std::vector<double>> columns, std::vector<double> y) {
  const std::size_t m = y.size(), n = columns.size();
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<double>& a = columns[j];
    double norm = 0.0;
    for (std::size_t i = j; i < m; ++i) norm += a[i] * a[i];
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    const double alpha = a[j] > 0 ? -norm : norm;
    std::vector<double> v(m, 0.0);
    v[j] = a[j] - alpha;
    for (std::size_t i = j + 1; i < m; ++i) v[i] = a[i];
    double vv = 0.0;
    for (std::size_t i = j; i < m; ++i) vv += v[i] * v[i];
    auto reflect = [&](std::vector<double>& c) {
      double dot = 0.0;
      for (std::size_t i = j; i < m; ++i) dot += v[i] * c[i];
      const double f = 2.0 * dot / vv;
      for (std::size_t i = j; i < m; ++i) c[i] -= f * v[i];
    };
    for (std::size_t l = j; l < n; ++l) reflect(columns[l]);
    reflect(y);
  }
  std::vector<double> c(n, 0.0);
  for (std::size_t j = n; j-- > 0;) {
    double s = y[j];
    for (std::size_t l = j + 1; l < n; ++l) s -= columns[l][j] * c[l];
    c[j] = columns[j][j] != 0.0 ? s / columns[j][j] : 0.0;
  }
  return c;
}

}  // namespace

bool RemoveBaseline(std::span<double> data, double dt, int order, bool ofDisplacement, std::string& error) {
  error.clear();
  const int lowest = ofDisplacement ? 2 : 0;
  if (order < lowest || order > 6) {
    error = std::string("the baseline's order must be ") + (ofDisplacement ? "2" : "0") + " to 6, not " +
            std::to_string(order);
    return false;
  }
  const std::size_t n = data.size();
  if (n < static_cast<std::size_t>(order + 1)) {
    error = "too few points for a baseline of order " + std::to_string(order);
    return false;
  }
  // Time scaled to [0, 1] for the fit's conditioning.
  const double T = dt * static_cast<double>(n - 1);
  std::vector<double> y(data.begin(), data.end());
  if (ofDisplacement) {
    double v = 0.0, d = 0.0;
    y[0] = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      d = d + dt * v + dt * dt * (2.0 * data[i] + data[i + 1]) / 6.0;
      v = v + dt * (data[i] + data[i + 1]) / 2.0;
      y[i + 1] = d;
    }
  }
  std::vector<std::vector<double>> columns;
  for (int k = lowest; k <= order; ++k) {
    std::vector<double> c(n);
    for (std::size_t i = 0; i < n; ++i) c[i] = T > 0 ? std::pow(dt * static_cast<double>(i) / T, k) : (k == 0 ? 1.0 : 0.0);
    columns.push_back(std::move(c));
  }
  const std::vector<double> c = LeastSquares(columns, y);
  for (std::size_t i = 0; i < n; ++i) {
    const double s = T > 0 ? dt * static_cast<double>(i) / T : 0.0;
    double baseline = 0.0;
    for (int k = lowest; k <= order; ++k) {
      const double ck = c[static_cast<std::size_t>(k - lowest)];
      if (ofDisplacement) {
        // d = sum c_k (t / T)^k, so a = sum c_k k (k - 1) t^(k-2) / T^k.
        baseline += ck * k * (k - 1) * std::pow(s, k - 2) / (T * T);
      } else {
        baseline += ck * std::pow(s, k);
      }
    }
    data[i] -= baseline;
  }
  return true;
}
