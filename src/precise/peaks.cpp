#include "peaks.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "step_matrix.h"

namespace precise {
namespace {

// A damped sinusoid e^(-alpha t) (c cos(beta t) + s sin(beta t)).
struct Wave {
  double c, s;
};

// The derivative of a damped sinusoid is another of the same frequency.
inline Wave Derive(const Wave& w, const Shape& k) {
  return {std::fma(k.beta, w.s, -(k.alpha * w.c)), std::fma(-k.beta, w.c, -(k.alpha * w.s))};
}

inline double At(const Wave& w, const Shape& k, double t) {
  const double e = std::exp(-(k.alpha * t));
  return e * std::fma(w.c, std::cos(k.beta * t), w.s * std::sin(k.beta * t));
}

// Over an interval each quantity is a damped sinusoid plus a linear term c0 + c1 t.
struct Piecewise {
  Wave wave[3];
  double c0[3], c1[3];
};

// The closed form of the response over an interval from state (x0, v0), the ground acceleration
// starting at a0 with the given slope: x = e^(-alpha t)(C cos + S sin) + p0 + p1 t.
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
  // q' and q'' at t from one exponential, sine and cosine: the values At gives.
  auto slopes = [&](double t, double& d2) {
    const double e = std::exp(-(k.alpha * t)), cs = std::cos(k.beta * t), sn = std::sin(k.beta * t);
    d2 = e * std::fma(w2.c, cs, w2.s * sn);
    return e * std::fma(w1.c, cs, w1.s * sn) + c1;
  };
  auto slope = [&](double t) { return At(w1, k, t) + c1; };
  bool found = false;
  // Each piece from the value of q' at its start, returning its value at its end.
  auto piece = [&](double lo, double hi, double flo) {
    const double fhi = slope(hi);
    if (!(flo * fhi < 0.0)) return fhi;
    const double end = fhi;
    // Newton's method on q' with q'' as its derivative, kept inside the bracket, from the zero of
    // the chord.
    double t = lo + (hi - lo) * (flo / (flo - fhi));
    if (!(t > lo && t < hi)) t = 0.5 * (lo + hi);
    for (int it = 0; it < 100; ++it) {
      double d2;
      const double ft = slopes(t, d2);
      if (ft == 0.0) break;
      if ((ft < 0.0) == (flo < 0.0)) {
        lo = t;
        flo = ft;
      } else {
        hi = t;
      }
      double next = t - ft / d2;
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
    return end;
  };
  // The zeros of q'' in (0, h): beta t = phi + j pi, phi = atan2(s, c) + pi/2.
  const double phi = std::atan2(w2.s, w2.c) + PI / 2;
  double lo = 0.0, flo = slope(0.0);
  for (double j = std::ceil(-phi / PI);; j += 1.0) {
    const double t = (phi + j * PI) * k.invBeta;
    if (t >= h) break;
    if (t <= lo) continue;
    flo = piece(lo, t, flo);
    lo = t;
  }
  piece(lo, h, flo);
  return found;
}

// Of two peaks, the larger; of equal ones, the later.
inline void Merge(Peak& p, double value, double time) {
  if (value > p.value || (value == p.value && time > p.time)) {
    p.value = value;
    p.time = time;
  }
}

}  // namespace

Shape ShapeOf(double period, double zeta) {
  Shape k;
  k.omega = OmegaOf(period);
  k.omega2 = k.omega * k.omega;
  k.alpha = zeta * k.omega;
  k.beta = k.omega * std::sqrt(1.0 - zeta * zeta);
  k.invOmega2 = 1.0 / k.omega2;
  k.invBeta = 1.0 / k.beta;
  return k;
}

double GeneralBound(const Shape& k, double x0, double v0, double a0, double slope, double h, Quantity q,
                    const Jet& j0) {
  const Piecewise f = ClosedForm(k, x0, v0, a0, slope);
  const Wave w0 = f.wave[q], w2 = Derive(Derive(w0, k), k);
  const double taylor =
      std::fabs(j0.q[q]) + h * std::fabs(j0.d[q]) + 0.5 * h * h * std::sqrt(std::fma(w2.c, w2.c, w2.s * w2.s));
  const double parts = std::sqrt(std::fma(w0.c, w0.c, w0.s * w0.s)) +
                       std::max(std::fabs(f.c0[q]), std::fabs(std::fma(f.c1[q], h, f.c0[q])));
  return std::min(taylor, parts) * BOUND_MARGIN;
}

bool RefineCandidate(const Shape& k, const Candidate& c, double& value, double& at) {
  const Piecewise f = ClosedForm(k, c.x0, c.v0, c.a0, c.slope);
  return InteriorPeak(f, c.q, k, c.h, value, at);
}

CandidateList::CandidateList() { items_.reserve(256); }
CandidateList::~CandidateList() = default;
void CandidateList::Add(const Candidate& c) { items_.push_back(c); }

LaneScratch::LaneScratch() = default;
LaneScratch::~LaneScratch() = default;
double* LaneScratch::Doubles(std::size_t count) {
  if (size_ < count + 8) {
    items_.reset(new double[count + 8]);
    size_ = count + 8;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(items_.get());
  return items_.get() + ((64 - at % 64) % 64) / sizeof(double);
}

void FinishPeaks(const Shape& k, const CandidateList& list, PreciseOscillator& o, PeakSearchCounts* counts,
                 long long stepped) {
  const auto start = counts ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const std::vector<Candidate>& candidates = list.Items();
  o.rd = o.rdPoints;
  o.rv = o.rvPoints;
  o.aa = o.aaPoints;
  Peak* continuous[3] = {&o.rd, &o.rv, &o.aa};
  // Each quantity's candidates largest bound first, from a heap: once a bound is below the peak
  // found so far, no later candidate can reach it. The peak and its time do not depend on the order
  // (of equal peaks, the later is taken).
  std::vector<const Candidate*> order[3];
  for (const Candidate& c : candidates) {
    if (!(c.bound < continuous[c.q]->value)) order[c.q].push_back(&c);
  }
  auto smaller = [](const Candidate* a, const Candidate* b) { return a->bound < b->bound; };
  long long refined = 0;
  for (int q = 0; q < 3; ++q) {
    std::vector<const Candidate*>& heap = order[q];
    std::make_heap(heap.begin(), heap.end(), smaller);
    while (!heap.empty() && !(heap.front()->bound < continuous[q]->value)) {
      const Candidate* c = heap.front();
      std::pop_heap(heap.begin(), heap.end(), smaller);
      heap.pop_back();
      ++refined;
      const Piecewise f = ClosedForm(k, c->x0, c->v0, c->a0, c->slope);
      double value, at;
      if (InteriorPeak(f, c->q, k, c->h, value, at)) Merge(*continuous[q], value, c->t0 + at);
    }
  }
  if (counts) {
    counts->intervals += stepped;
    counts->candidates += static_cast<long long>(candidates.size());
    counts->refined += refined;
    counts->refineSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}
}  // namespace precise
