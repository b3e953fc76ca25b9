#include "oscillator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "step_matrix.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// A damped sinusoid e^(-alpha t) (c cos(beta t) + s sin(beta t)).
struct Wave {
  double c, s;
};

struct Shape {
  double omega2, alpha, beta;  // omega^2, zeta omega, the damped frequency
  double invOmega2, invBeta;
};

// The derivative of a damped sinusoid is another of the same frequency.
inline Wave Derive(const Wave& w, const Shape& k) {
  return {std::fma(k.beta, w.s, -(k.alpha * w.c)), std::fma(-k.beta, w.c, -(k.alpha * w.s))};
}

inline double At(const Wave& w, const Shape& k, double t) {
  const double e = std::exp(-(k.alpha * t));
  return e * std::fma(w.c, std::cos(k.beta * t), w.s * std::sin(k.beta * t));
}

// The three quantities whose peaks are taken: x, x' and the absolute acceleration A = -(2 zeta omega x' +
// omega^2 x) = x'' + a. Over an interval each is a damped sinusoid plus a linear term c0 + c1 t.
enum Quantity { RD = 0, RV = 1, AA = 2 };

struct Piecewise {
  Wave wave[3];  // the homogeneous part of each quantity
  double c0[3], c1[3];
};

// The closed form of the response over an interval of length h from state (x0, v0), the ground
// acceleration going from a0 at the given slope: x = e^(-alpha t)(C cos + S sin) + p0 + p1 t.
Piecewise ClosedForm(const Shape& k, double x0, double v0, double a0, double slope) {
  const double p1 = -slope * k.invOmega2;
  const double p0 = std::fma(2.0 * k.alpha * k.invOmega2, slope, -a0) * k.invOmega2;
  Piecewise f;
  const double C = x0 - p0;
  f.wave[RD] = {C, std::fma(k.alpha, C, v0 - p1) * k.invBeta};
  f.wave[RV] = Derive(f.wave[RD], k);
  f.wave[AA] = Derive(f.wave[RV], k);
  f.c0[RD] = p0;
  f.c1[RD] = p1;
  f.c0[RV] = p1;
  f.c1[RV] = 0.0;
  f.c0[AA] = a0;
  f.c1[AA] = slope;
  return f;
}

// A peak between the points: the largest |q| at an interior zero of q' over the interval, if any.
// q'' is a damped sinusoid whose zeros are pi / beta apart; between them q' is monotone, so each piece
// holds at most one zero of q', found by Newton's method kept inside the piece's bracket.
bool InteriorPeak(const Piecewise& f, Quantity q, const Shape& k, double h, double& value, double& at) {
  const Wave w0 = f.wave[q], w1 = Derive(w0, k), w2 = Derive(w1, k);
  const double c1 = f.c1[q];
  auto slope = [&](double t) { return At(w1, k, t) + c1; };
  bool found = false;
  auto piece = [&](double lo, double hi) {
    double flo = slope(lo);
    const double fhi = slope(hi);
    if (!(flo * fhi < 0.0)) return;
    // Newton's method on q' with q'' as its derivative, kept inside the bracket, from the zero of
    // the chord.
    double t = lo + (hi - lo) * (flo / (flo - fhi));
    if (!(t > lo && t < hi)) t = 0.5 * (lo + hi);
    for (int it = 0; it < 100; ++it) {
      const double ft = slope(t);
      if (ft == 0.0) break;
      if ((ft < 0.0) == (flo < 0.0)) {
        lo = t;
        flo = ft;
      } else {
        hi = t;
      }
      double next = t - ft / At(w2, k, t);
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      const bool done = std::fabs(next - t) <= 1e-15 * h || hi - lo <= 1e-15 * h;
      t = next;
      if (done) break;
    }
    const double qt = std::fabs(At(w0, k, t) + std::fma(f.c1[q], t, f.c0[q]));
    if (!found || qt >= value) {
      value = qt;
      at = t;
      found = true;
    }
  };
  // The zeros of q'' in (0, h): beta t = phi + j pi, phi = atan2(s, c) + pi/2.
  const double phi = std::atan2(w2.s, w2.c) + PI / 2;
  double lo = 0.0;
  for (double j = std::ceil(-phi / PI);; j += 1.0) {
    const double t = (phi + j * PI) * k.invBeta;
    if (t >= h) break;
    if (t <= lo) continue;
    piece(lo, t);
    lo = t;
  }
  piece(lo, h);
  return found;
}

struct Candidate {
  int interval;
  Quantity q;
  double bound;
  double x0, v0, a0, slope, h, t0;
};

// The values of q, q' and q'' at a point from the state, with the ground acceleration a and the slope
// of the load over the interval.
struct Jet {
  double q[3], d[3], dd[3];
};

[[gnu::always_inline]] inline Jet JetOf(const Shape& k, double x, double v, double a, double slope) {
  const double twoAlpha = 2.0 * k.alpha;
  const double xdd = -std::fma(twoAlpha, v, std::fma(k.omega2, x, a));
  const double x3 = -std::fma(twoAlpha, xdd, std::fma(k.omega2, v, slope));
  const double x4 = -std::fma(twoAlpha, x3, k.omega2 * xdd);
  Jet j;
  j.q[RD] = x;
  j.d[RD] = v;
  j.dd[RD] = xdd;
  j.q[RV] = v;
  j.d[RV] = xdd;
  j.dd[RV] = x3;
  j.q[AA] = xdd + a;
  j.d[AA] = x3 + slope;
  j.dd[AA] = x4;
  return j;
}

inline void Take(Peak& p, double value, double time) {
  if (value >= p.value) {
    p.value = value;
    p.time = time;
  }
}

// Of two peaks, the larger; of equal ones, the later.
inline void Merge(Peak& p, double value, double time) {
  if (value > p.value || (value == p.value && time > p.time)) {
    p.value = value;
    p.time = time;
  }
}

}  // namespace

void PreciseResponse(const PreciseRecord& record, PreciseOscillator& o) { PreciseResponse(record, o, nullptr); }

void PreciseResponse(const PreciseRecord& record, PreciseOscillator& o, PeakSearchCounts* counts) {
  const int n = static_cast<int>(record.acc.size());
  const int total = n + (n > 0 ? record.freeSteps : 0);
  const bool uniform = record.times.empty();
  const double omega = OmegaOf(o.period);
  Shape k;
  k.omega2 = omega * omega;
  k.alpha = o.zeta * omega;
  k.beta = omega * std::sqrt(1.0 - o.zeta * o.zeta);
  k.invOmega2 = 1.0 / k.omega2;
  k.invBeta = 1.0 / k.beta;
  o.rd = o.rv = o.aa = o.rdPoints = o.rvPoints = o.aaPoints = Peak{};
  if (total < 2) return;
  Peak* points[3] = {&o.rdPoints, &o.rvPoints, &o.aaPoints};
  auto accAt = [&](int i) { return i < n ? record.acc[static_cast<std::size_t>(i)] : 0.0; };
  auto timeAt = [&](int i) {
    if (uniform) return static_cast<double>(i) * record.dt;
    if (i < n) return record.times[static_cast<std::size_t>(i)];
    return record.times[static_cast<std::size_t>(n - 1)] + static_cast<double>(i - n + 1) * record.dt;
  };
  std::vector<Candidate> candidates;
  double x = 0.0, v = 0.0;
  double lastH = -1.0, invH = 0.0;
  StepMatrix m{};
  for (int q = 0; q < 3; ++q) Take(*points[q], 0.0, timeAt(0));
  long long stepped = 0, kept = 0;
  for (int i = 0; i + 1 < total; ++i) {
    const double t0 = timeAt(i), t1 = timeAt(i + 1);
    const double h = uniform ? record.dt : t1 - t0;
    if (h != lastH) {
      m = StepMatrixOf(omega, o.zeta, h);
      lastH = h;
      invH = 1.0 / h;
    }
    const double a0 = accAt(i), a1 = accAt(i + 1);
    const double x1 = std::fma(m.A11, x, std::fma(m.A12, v, std::fma(m.B0X, a0, m.B1X * a1)));
    const double v1 = std::fma(m.A21, x, std::fma(m.A22, v, std::fma(m.B0V, a0, m.B1V * a1)));
    const double slope = (a1 - a0) * invH;
    const Jet j0 = JetOf(k, x, v, a0, slope), j1 = JetOf(k, x1, v1, a1, slope);
    const bool short_ = k.beta * h < PI;
    for (int q = 0; q < 3; ++q) {
      Take(*points[q], std::fabs(j1.q[q]), t1);
      // A proved bound of |q| over the interval where it may have an interior extremum.
      double bound;
      if (short_ && j0.dd[q] * j1.dd[q] > 0.0) {
        // q' is monotone: an interior extremum only where it changes sign, at some t, and then
        // |q(t)| <= |q(0)| + t |q'(0)| and |q(t)| <= |q(h)| + (h - t) |q'(h)|, whose smaller is
        // largest where the two meet.
        if (!(j0.d[q] * j1.d[q] < 0.0)) continue;
        const double d0 = std::fabs(j0.d[q]), d1 = std::fabs(j1.d[q]);
        bound = (std::fabs(j0.q[q]) * d1 + std::fabs(j1.q[q]) * d0 + d0 * d1 * h) / (d0 + d1);
      } else {
        // The smaller of Taylor's bound from the start (|q''| is at most its sinusoid's amplitude) and
        // the sinusoid's amplitude plus the largest of the linear part.
        const Piecewise f = ClosedForm(k, x, v, a0, slope);
        const Wave w0 = f.wave[q], w2 = Derive(Derive(w0, k), k);
        const double taylor =
            std::fabs(j0.q[q]) + h * std::fabs(j0.d[q]) + 0.5 * h * h * std::sqrt(std::fma(w2.c, w2.c, w2.s * w2.s));
        const double parts = std::sqrt(std::fma(w0.c, w0.c, w0.s * w0.s)) +
                             std::max(std::fabs(f.c0[q]), std::fabs(std::fma(f.c1[q], h, f.c0[q])));
        bound = std::min(taylor, parts);
      }
      bound *= 1.0 + 1e-12;
      if (bound < points[q]->value) continue;
      candidates.push_back({i, static_cast<Quantity>(q), bound, x, v, a0, slope, h, t0});
      ++kept;
    }
    x = x1;
    v = v1;
    ++stepped;
  }
  o.rd = o.rdPoints;
  o.rv = o.rvPoints;
  o.aa = o.aaPoints;
  Peak* continuous[3] = {&o.rd, &o.rv, &o.aa};
  long long refined = 0;
  for (const Candidate& c : candidates) {
    if (c.bound < points[c.q]->value) continue;
    ++refined;
    const Piecewise f = ClosedForm(k, c.x0, c.v0, c.a0, c.slope);
    double value, at;
    if (InteriorPeak(f, c.q, k, c.h, value, at)) Merge(*continuous[c.q], value, c.t0 + at);
  }
  if (counts) {
    counts->intervals += stepped;
    counts->candidates += kept;
    counts->refined += refined;
  }
}
