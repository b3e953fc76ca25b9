// The two passes of the double-precision RotD over the record (precise_rotd.h), on plain arrays:
// compiled once as they are (std::fma through the library) and once with the processor's fused
// multiply-add (angle_steps_fma.cpp), which give the same bits. Everything here has internal linkage
// and uses no library template, so the build for FMA shares no code with the rest.
#pragma once

#include <cmath>

#include "peaks.h"
#include "step_matrix.h"

namespace precise {

// The record of a pair, as the passes read it.
struct AnglePassRecord {
  const double* acc1;
  const double* acc2;
  int n;           // points of the record
  int total;       // with the free-vibration points
  double dt;
  const double* times;  // null for a uniform step
  double omega, zeta;
  Shape k;
};

// Where a pass is in the record: the interval to step next and the state at its start.
struct AnglePassState {
  int next = 0;
  double x1 = 0.0, v1 = 0.0, x2 = 0.0, v2 = 0.0;
  double lastH = -1.0, invH = 0.0;
  StepMatrix m{};
};

// The angles as the second pass takes them: their cosines and sines, the angles ordered by their
// peaks at the points (smallest first) with those peaks, and each angle's peak so far, which starts
// as its peak at the points and which the pass raises.
struct AngleTables {
  const double* c;
  const double* s;
  const int* order;
  const double* sortedPeaks;
  double* peaks;
  int angles;
};

struct AngleTally {
  long long screened = 0, tested = 0, refined = 0;
};

// One row of the passes: the first steps `count` intervals and writes their end displacements; the
// second steps through the record and raises each angle's peak by the intervals that could reach it.
struct AnglePass {
  void (*points)(const AnglePassRecord&, AnglePassState&, int count, double* u1, double* u2);
  void (*screen)(const AnglePassRecord&, AnglePassState&, const AngleTables&, AngleTally& tally);
};

AnglePass PlainAnglePass();
AnglePass FusedAnglePass();  // only where the processor has FMA

namespace {

[[gnu::always_inline]] inline double Larger(double a, double b) { return a > b ? a : b; }
[[gnu::always_inline]] inline double Smaller(double a, double b) { return a < b ? a : b; }

[[gnu::always_inline]] inline double TimeAt(const AnglePassRecord& r, int i) {
  if (!r.times) return static_cast<double>(i) * r.dt;
  if (i < r.n) return r.times[i];
  return r.times[r.n - 1] + static_cast<double>(i - r.n + 1) * r.dt;
}

[[gnu::always_inline]] inline double AccAt(const double* acc, const AnglePassRecord& r, int i) {
  return i < r.n ? acc[i] : 0.0;
}

// Interval i's length, loads and end states, by the oscillator's own step (oscillator.cpp).
struct Interval {
  double t0, h, a10, a11, a20, a21, y1, w1, y2, w2;
};

[[gnu::always_inline]] inline Interval StepOf(const AnglePassRecord& r, AnglePassState& st, int i) {
  Interval s;
  s.t0 = TimeAt(r, i);
  s.h = r.times ? TimeAt(r, i + 1) - s.t0 : r.dt;
  if (s.h != st.lastH) {
    st.m = StepMatrixOf(r.omega, r.zeta, s.h);
    st.lastH = s.h;
    st.invH = 1.0 / s.h;
  }
  const StepMatrix& m = st.m;
  s.a10 = AccAt(r.acc1, r, i);
  s.a11 = AccAt(r.acc1, r, i + 1);
  s.a20 = AccAt(r.acc2, r, i);
  s.a21 = AccAt(r.acc2, r, i + 1);
  s.y1 = std::fma(m.A11, st.x1, std::fma(m.A12, st.v1, std::fma(m.B0X, s.a10, m.B1X * s.a11)));
  s.w1 = std::fma(m.A21, st.x1, std::fma(m.A22, st.v1, std::fma(m.B0V, s.a10, m.B1V * s.a11)));
  s.y2 = std::fma(m.A11, st.x2, std::fma(m.A12, st.v2, std::fma(m.B0X, s.a20, m.B1X * s.a21)));
  s.w2 = std::fma(m.A21, st.x2, std::fma(m.A22, st.v2, std::fma(m.B0V, s.a20, m.B1V * s.a21)));
  return s;
}

[[gnu::always_inline]] inline void Advance(AnglePassState& st, const Interval& s) {
  st.x1 = s.y1;
  st.v1 = s.w1;
  st.x2 = s.y2;
  st.v2 = s.w2;
  ++st.next;
}

void PointsOf(const AnglePassRecord& r, AnglePassState& st, int count, double* u1, double* u2) {
  for (int j = 0; j < count; ++j) {
    const Interval s = StepOf(r, st, st.next);
    u1[j] = s.y1;
    u2[j] = s.y2;
    Advance(st, s);
  }
}

// The wave and linear parts of one component's closed form over an interval (peaks.cpp's
// ClosedForm): |C, S|^2 and the linear part at both ends.
struct Parts {
  double wave2, start, end;
};

[[gnu::always_inline]] inline Parts PartsOf(const Shape& k, double x0, double v0, double a0, double slope, double h) {
  const double p1 = -slope * k.invOmega2;
  const double p0 = std::fma(2.0 * k.alpha * k.invOmega2, slope, -a0) * k.invOmega2;
  const double C = x0 - p0;
  const double S = std::fma(k.alpha, C, v0 - p1) * k.invBeta;
  return {C * C + S * S, p0, std::fma(p1, h, p0)};
}

// One angle's test of interval i against the angle's peak so far: the lane kernels' test (lanes.h) on
// the rotated state, then the exact bounds of peaks.h; an interval that passes both is refined at
// once, as the oscillator's own search refines it, and may raise the peak. The peak found is the
// largest of the peaks at the points and of those refined, and any interval whose peak exceeds the
// peak so far passes both tests, so it is the same whatever the order; at 0 and 90 degrees the
// rotated state is the component's own, so it is the component's continuous rd bit for bit.
[[gnu::always_inline]] inline void TestAngle(const AnglePassRecord& r, const AngleTables& a, int angle, int i,
                                             const Interval& s, const AnglePassState& st, double twoAlpha,
                                             double excess, AngleTally& tally) {
  const Shape& k = r.k;
  const double c = a.c[angle], sn = a.s[angle], peak = a.peaks[angle];
  ++tally.tested;
  const double x0 = st.x1 * c + st.x2 * sn, v0 = st.v1 * c + st.v2 * sn;
  const double x1 = s.y1 * c + s.y2 * sn, v1 = s.w1 * c + s.w2 * sn;
  const double a0 = s.a10 * c + s.a20 * sn, a1 = s.a11 * c + s.a21 * sn;
  const double slope = (a1 - a0) * st.invH;
  const double xdd = -std::fma(twoAlpha, v0, std::fma(k.omega2, x0, a0));
  const double x3 = -std::fma(twoAlpha, xdd, std::fma(k.omega2, v0, slope));
  const double q = std::fma(k.alpha, xdd, x3) * k.invBeta;
  const double amplitude2 = std::fma(xdd, xdd, q * q);
  const double room = peak - Larger(std::fabs(x0), std::fabs(x1));
  if (room > 0.0 && room * room > excess * amplitude2) return;
  const Jet j0 = JetOf(k, x0, v0, a0, slope), j1 = JetOf(k, x1, v1, a1, slope);
  const double h = s.h;
  double bound;
  if (k.beta * h < PI && j0.dd[RD] * j1.dd[RD] > 0.0) {
    if (!(j0.d[RD] * j1.d[RD] < 0.0)) return;
    bound = MonotoneBound(j0.q[RD], j0.d[RD], j1.q[RD], j1.d[RD], h);
    // Tighter near a peak: |x''| is at least m over the interval (a damped sinusoid between two of
    // its zeros is smallest at the interval's ends), so from either end |x'| falls to its zero at
    // least at the rate m and |x| rises by at most x'^2 / (2 m) there. m is taken less the
    // roundings of x'' at the ends.
    const double rounding = 1e-12 * (std::fabs(k.omega2 * x0) + std::fabs(twoAlpha * v0) + std::fabs(a0) +
                                     std::fabs(k.omega2 * x1) + std::fabs(twoAlpha * v1) + std::fabs(a1));
    const double m = Smaller(std::fabs(j0.dd[RD]), std::fabs(j1.dd[RD])) - rounding;
    if (m > 0.0) {
      const double rise0 = j0.d[RD] * j0.d[RD] / (2.0 * m), rise1 = j1.d[RD] * j1.d[RD] / (2.0 * m);
      bound = Smaller(bound, Smaller(std::fabs(j0.q[RD]) + rise0, std::fabs(j1.q[RD]) + rise1) * BOUND_MARGIN);
    }
  } else {
    bound = GeneralBound(k, x0, v0, a0, slope, h, RD, j0);
  }
  // A bound of zero holds a response at rest, whose peak (zero) is no higher than any.
  if (bound < peak || !(bound > 0.0)) return;
  ++tally.refined;
  double value, at;
  if (RefineCandidate(k, {i, RD, bound, x0, v0, a0, slope, h, s.t0}, value, at) && value > peak) a.peaks[angle] = value;
}

void ScreenOf(const AnglePassRecord& r, AnglePassState& st, const AngleTables& a, AngleTally& tally) {
  const Shape& k = r.k;
  const double twoAlpha = 2.0 * k.alpha;
  double excess = 0.0, slack = 0.0, lastH = -1.0;
  const double smallest = a.sortedPeaks[0];
  while (st.next + 1 < r.total) {
    const int i = st.next;
    const Interval s = StepOf(r, st, i);
    const double h = s.h, invH = st.invH;
    if (h != lastH) {
      lastH = h;
      // (h^2 / 8)^2 with the lane kernels' margin for the roundings of their test, and h^2 / 8.
      excess = h * h * h * h / 64.0 * (1.0 + 1e-10);
      slack = h * h / 8.0;
    }
    const double x1 = st.x1, v1 = st.v1, x2 = st.x2, v2 = st.v2;
    // Over every angle at once: |x(t, a)| is at most the distance of (x1, x2) from the origin at the
    // ends plus h^2/8 times sqrt(R1^2 + R2^2), R1 and R2 the amplitudes of the components' x''
    // (damped sinusoids); or the amplitudes of the components' waves combined likewise plus the
    // largest distance of their linear parts. The margins are far above the roundings, so no
    // interval that an angle's own test keeps is skipped here.
    const double s1 = (s.a11 - s.a10) * invH, s2 = (s.a21 - s.a20) * invH;
    const double r2 = Larger(x1 * x1 + x2 * x2, s.y1 * s.y1 + s.y2 * s.y2);
    // Below 1e-280 the squares lose their relative precision: every angle is tested.
    if (r2 > 1e-280) {
      const double dd1 = -std::fma(twoAlpha, v1, std::fma(k.omega2, x1, s.a10));
      const double dd2 = -std::fma(twoAlpha, v2, std::fma(k.omega2, x2, s.a20));
      const double d31 = -std::fma(twoAlpha, dd1, std::fma(k.omega2, v1, s1));
      const double d32 = -std::fma(twoAlpha, dd2, std::fma(k.omega2, v2, s2));
      const double q1 = std::fma(k.alpha, dd1, d31) * k.invBeta, q2 = std::fma(k.alpha, dd2, d32) * k.invBeta;
      const double taylor = std::sqrt(r2) + slack * std::sqrt(dd1 * dd1 + q1 * q1 + dd2 * dd2 + q2 * q2);
      double reach = taylor * (1.0 + 1e-6);
      if (!(reach < smallest)) {
        const Parts p1 = PartsOf(k, x1, v1, s.a10, s1, h), p2 = PartsOf(k, x2, v2, s.a20, s2, h);
        const double parts = std::sqrt(p1.wave2 + p2.wave2) +
                             std::sqrt(Larger(p1.start * p1.start + p2.start * p2.start, p1.end * p1.end + p2.end * p2.end));
        reach = Smaller(taylor, parts) * (1.0 + 1e-6);
      }
      if (reach < smallest) {
        Advance(st, s);
        continue;
      }
      ++tally.screened;
      for (int j = 0; j < a.angles && a.sortedPeaks[j] <= reach; ++j) {
        TestAngle(r, a, a.order[j], i, s, st, twoAlpha, excess, tally);
      }
    } else {
      ++tally.screened;
      for (int j = 0; j < a.angles; ++j) TestAngle(r, a, a.order[j], i, s, st, twoAlpha, excess, tally);
    }
    Advance(st, s);
  }
}

}  // namespace

}  // namespace precise
