// The double-precision oscillator over lanes of a vector: G vectors of W oscillators of one record
// stepped together, interleaved so that one vector's chain of fused multiply-adds (two deep a step)
// overlaps the others'. Every operation on the state is the scalar pass's (oscillator.cpp), fused
// where it fuses, so each lane has the scalar pass's bits at the points; the intervals a lane keeps
// are refined by the scalar pass's code (peaks.h), and one it leaves out cannot reach the peak.
//
// The record is cut into blocks of B intervals. The first pass steps the whole record with no
// branch: it keeps each block's starting state, the block's largest |x|, |x'|, |A| at its points
// and a bound of the amplitude of x'' over it, and the peaks at the points (values only). With the
// final peaks known, a block whose bound (docs/kernel.md §13) keeps every quantity below its peak
// is done; the few others are stepped again from their starting state, interval by interval, with
// the same bound per interval, the exact bounds where that fails, and the times of the peaks (the
// last point that holds a peak is in a block that is stepped again, since nothing bounds it below).
#pragma once

#include "oscillator.h"
#include "peaks.h"
#include "precise_kernel.h"
#include "step_matrix.h"

namespace precise {

template <class O, int GROUPS>
struct LaneBatch {
  static constexpr int W = O::W;
  static constexpr int G = GROUPS;  // vectors side by side
  static constexpr int N = G * W;   // oscillators per batch
  static constexpr int B = 32;      // intervals a block
  using V = typename O::V;
  using M = typename O::M;

  // What the first pass keeps of each block and vector: the state at the block's start (x, x'), the
  // largest |x|, |x'|, |A| at the block's points (its start included) and the largest
  // beta |x''| + |x''' + alpha x''| at the starts of its intervals.
  enum Slot { START_X, START_V, TOP_X, TOP_V, TOP_A, TOP_R, SLOTS };

  // The lane constants of one vector.
  struct Constants {
    V a11, a12, a21, a22, b0x, b1x, b0v, b1v;
    V twoA, w2, negAlpha, beta;
  };

  // One step from (x, v, n = -x'') over an interval from a0 to a1 of the given slope: the state at
  // its end and beta |x''| + |x''' + alpha x''| at its start, which bounds beta times the amplitude
  // of x'' over it.
  struct Step {
    V x, v, n, aa, u, r;  // u = x''' + alpha x'' at the start, negated
  };
  [[gnu::always_inline]] static Step StepOf(const Constants& c, V x, V v, V n, V a0, V a1, V slope) {
    Step s;
    s.x = O::Fma(c.a11, x, O::Fma(c.a12, v, O::Fma(c.b0x, a0, O::Mul(c.b1x, a1))));
    s.v = O::Fma(c.a21, x, O::Fma(c.a22, v, O::Fma(c.b0v, a0, O::Mul(c.b1v, a1))));
    s.n = O::Fma(c.twoA, s.v, O::Fma(c.w2, s.x, a1));
    s.aa = O::Sub(a1, s.n);
    s.u = O::Fma(c.negAlpha, n, O::Fma(c.w2, v, slope));
    s.r = O::Fma(c.beta, O::Abs(n), O::Abs(s.u));
    return s;
  }

  // The record as the passes read it, prepared once for every batch of a record: the slopes formed
  // as the scalar pass forms them.
  using Loads = RecordLoads;

  // The largest |p[0..count)|.
  static double LargestMagnitude(const double* p, int count) {
    V top = O::Set(0.0);
    int i = 0;
    for (; i + W <= count; i += W) top = O::Max(top, O::Abs(O::LoadU(p + i)));
    alignas(64) double lanes[W];
    O::Store(lanes, top);
    double m = 0.0;
    for (int l = 0; l < W; ++l) m = lanes[l] > m ? lanes[l] : m;
    for (; i < count; ++i) m = std::fabs(p[i]) > m ? std::fabs(p[i]) : m;
    return m;
  }

  static Loads Prepare(const PreciseRecord& record, LaneScratch& scratch) {
    Loads r;
    const int n = static_cast<int>(record.acc.size());
    const int total = n + (n > 0 ? record.freeSteps : 0);
    if (total < 2) return r;
    r.intervals = total - 1;
    r.blocks = (r.intervals + B - 1) / B;
    const std::size_t padded = static_cast<std::size_t>(total) + W;
    double* const base = scratch.Doubles(2 * padded + 2 * static_cast<std::size_t>(r.blocks));
    double* const acc = base;
    double* const slope = base + padded;
    double* const top = base + 2 * padded;
    const double* a = record.acc.data();
    if (total > n) {
      for (int i = 0; i < n; ++i) acc[i] = a[i];
      for (int i = n; i < total; ++i) acc[i] = 0.0;
      a = acc;
    }
    const double invH = 1.0 / record.dt;
    const V invHv = O::Set(invH);
    int i = 0;
    for (; i + W <= r.intervals; i += W) O::StoreU(slope + i, O::Mul(O::Sub(O::LoadU(a + i + 1), O::LoadU(a + i)), invHv));
    for (; i < r.intervals; ++i) slope[i] = (a[i + 1] - a[i]) * invH;
    for (int b = 0; b < r.blocks; ++b) {
      const int begin = b * B, end = (b + 1) * B < r.intervals ? (b + 1) * B : r.intervals;
      top[2 * b] = LargestMagnitude(a + begin, end - begin + 1);
      top[2 * b + 1] = LargestMagnitude(slope + begin, end - begin);
      r.topAcc = top[2 * b] > r.topAcc ? top[2 * b] : r.topAcc;
      r.topSlope = top[2 * b + 1] > r.topSlope ? top[2 * b + 1] : r.topSlope;
    }
    r.acc = a, r.slope = slope, r.top = top;
    return r;
  }

  // The lanes of vector k whose interval i the lanes' bounds do not settle, for quantity q where
  // need[q] is set. A lane whose interval holds half a damped period or more (bit set in longBits)
  // keeps the interval with the lanes' bound, which there is as good as the exact ones; the others
  // take the exact bounds from the state at both ends, and keep the interval where they reach the peak.
  [[gnu::noinline]] static void Examine(const Loads& loads, const Shape* shape, const double (*P)[N], int k, int i,
                                        double h, V x0, V v0, V x1, V v1, const M* need, const V* bounds,
                                        int longBits, CandidateList* candidates) {
    const double s0 = loads.acc[i], s1 = loads.acc[i + 1], slope = loads.slope[i];
    alignas(64) double X[W], Vv[W], X1[W], V1[W], lanesBound[W];
    O::Store(X, x0), O::Store(Vv, v0), O::Store(X1, x1), O::Store(V1, v1);
    for (int q = 0; q < 3; ++q) {
      const int bits = O::Bits(need[q]);
      O::Store(lanesBound, bounds[q]);
      for (int l = 0; l < W; ++l) {
        if (!(bits >> l & 1)) continue;
        if (longBits >> l & 1) {
          candidates[l].Add({i, static_cast<Quantity>(q), lanesBound[l], X[l], Vv[l], s0, slope, h,
                             static_cast<double>(i) * h});
          continue;
        }
        const Shape& sk = shape[l];
        const Jet j0 = JetOf(sk, X[l], Vv[l], s0, slope), j1 = JetOf(sk, X1[l], V1[l], s1, slope);
        double bound;
        if (sk.beta * h < PI && j0.dd[q] * j1.dd[q] > 0.0) {
          if (!(j0.d[q] * j1.d[q] < 0.0)) continue;
          bound = MonotoneBound(j0.q[q], j0.d[q], j1.q[q], j1.d[q], h);
        } else {
          bound = GeneralBound(sk, X[l], Vv[l], s0, slope, h, static_cast<Quantity>(q), j0);
        }
        if (bound < P[q][k * W + l]) continue;
        candidates[l].Add({i, static_cast<Quantity>(q), bound, X[l], Vv[l], s0, slope, h, static_cast<double>(i) * h});
      }
    }
  }

  // Runs up to N oscillators of a record of uniform step; fewer are padded with the last.
  static void Run(const PreciseRecord& record, const Loads& loads, PreciseOscillator* tasks, int count,
                  PeakSearchCounts* counts, LaneScratch& scratch) {
    const double h = record.dt;
    Shape shape[N];
    alignas(64) double A11[N], A12[N], A21[N], A22[N], B0X[N], B1X[N], B0V[N], B1V[N];
    alignas(64) double twoAlpha[N], omega2[N], negAlpha[N], beta[N];
    for (int l = 0; l < N; ++l) {
      PreciseOscillator& o = tasks[l < count ? l : count - 1];
      shape[l] = ShapeOf(o.period, o.zeta);
      const StepMatrix m = o.matrix ? *o.matrix : StepMatrixOf(shape[l].omega, o.zeta, h);
      A11[l] = m.A11, A12[l] = m.A12, A21[l] = m.A21, A22[l] = m.A22;
      B0X[l] = m.B0X, B1X[l] = m.B1X, B0V[l] = m.B0V, B1V[l] = m.B1V;
      twoAlpha[l] = 2.0 * shape[l].alpha;
      omega2[l] = shape[l].omega2;
      negAlpha[l] = -shape[l].alpha;
      beta[l] = shape[l].beta;
    }
    for (int l = 0; l < count && l < N; ++l) {
      PreciseOscillator& o = tasks[l];
      o.rd = o.rv = o.aa = o.rdPoints = o.rvPoints = o.aaPoints = Peak{};
    }
    if (loads.intervals < 1) return;
    Constants c[G];
    #pragma GCC unroll 4
    for (int k = 0; k < G; ++k) {
      const int o = k * W;
      c[k].a11 = O::Load(A11 + o), c[k].a12 = O::Load(A12 + o), c[k].a21 = O::Load(A21 + o);
      c[k].a22 = O::Load(A22 + o), c[k].b0x = O::Load(B0X + o), c[k].b1x = O::Load(B1X + o);
      c[k].b0v = O::Load(B0V + o), c[k].b1v = O::Load(B1V + o);
      c[k].twoA = O::Load(twoAlpha + o), c[k].w2 = O::Load(omega2 + o);
      c[k].negAlpha = O::Load(negAlpha + o), c[k].beta = O::Load(beta + o);
    }
    const V zero = O::Set(0.0);
    const int intervals = loads.intervals, blocks = loads.blocks;
    const double *const acc = loads.acc, *const slopes = loads.slope;
    double* const kept = scratch.Doubles(static_cast<std::size_t>(blocks) * G * SLOTS * W);
    auto slot = [&](int b, int k, int s) { return kept + ((static_cast<std::size_t>(b) * G + k) * SLOTS + s) * W; };

    // The first pass.
    V x[G], v[G], nx[G], peak[G][3];
    #pragma GCC unroll 4
    for (int k = 0; k < G; ++k) {
      x[k] = v[k] = zero;
      // -x'' at rest (the scalar pass forms it in the same way).
      nx[k] = O::Fma(c[k].twoA, zero, O::Fma(c[k].w2, zero, O::Set(acc[0])));
      #pragma GCC unroll 4
      for (int q = 0; q < 3; ++q) peak[k][q] = zero;
    }
    for (int b = 0, i = 0; b < blocks; ++b) {
      const int end = (b + 1) * B < intervals ? (b + 1) * B : intervals;
      V top[G][4];
      #pragma GCC unroll 4
      for (int k = 0; k < G; ++k) {
        O::Store(slot(b, k, START_X), x[k]);
        O::Store(slot(b, k, START_V), v[k]);
        top[k][0] = O::Abs(x[k]);
        top[k][1] = O::Abs(v[k]);
        top[k][2] = O::Abs(O::Sub(O::Set(acc[i]), nx[k]));
        top[k][3] = zero;
      }
      for (; i < end; ++i) {
        const V a0 = O::Set(acc[i]), a1 = O::Set(acc[i + 1]), slope = O::Set(slopes[i]);
        #pragma GCC unroll 4
        for (int k = 0; k < G; ++k) {
          const Step s = StepOf(c[k], x[k], v[k], nx[k], a0, a1, slope);
          top[k][0] = O::Max(top[k][0], O::Abs(s.x));
          top[k][1] = O::Max(top[k][1], O::Abs(s.v));
          top[k][2] = O::Max(top[k][2], O::Abs(s.aa));
          top[k][3] = O::Max(top[k][3], s.r);
          x[k] = s.x, v[k] = s.v, nx[k] = s.n;
        }
      }
      #pragma GCC unroll 4
      for (int k = 0; k < G; ++k) {
        #pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) O::Store(slot(b, k, TOP_X + q), top[k][q]);
        #pragma GCC unroll 4
        for (int q = 0; q < 3; ++q) peak[k][q] = O::Max(peak[k][q], top[k][q]);
      }
    }

    // Each lane's bound constants (docs/kernel.md §13): |q| over an interval is at most the larger
    // of its ends plus reach[q] r, and at most swing[q] r plus the largest |q| of the linear part,
    // with slack[q] for the roundings of the bounds and of the refinement.
    alignas(64) double P[3][N], reach[3][N], swing[3][N], slack[3][N], invW2[N], load[N];
    #pragma GCC unroll 4
    for (int k = 0; k < G; ++k) {
      #pragma GCC unroll 4
      for (int q = 0; q < 3; ++q) O::Store(P[q] + k * W, peak[k][q]);
    }
    for (int l = 0; l < N; ++l) {
      const Shape& sk = shape[l];
      const double w = sk.omega, wh = w * h;
      const double scale = P[RD][l] + P[RV][l] / w + loads.topAcc / sk.omega2 + loads.topSlope / (sk.omega2 * w);
      const double gamma = w * sk.invBeta;
      double wq = 1.0;
      invW2[l] = sk.invOmega2;
      load[l] = 2.0 * sk.alpha * sk.invOmega2;
      #pragma GCC unroll 4
      for (int q = 0; q < 3; ++q) {
        reach[q][l] = h * h / 8.0 * wq * sk.invBeta * (1.0 + 0x1p-20);
        swing[q][l] = wq * sk.invOmega2 * sk.invBeta * (1.0 + 0x1p-20);
        slack[q][l] = 0x1p-36 * gamma * wq * scale * (1.0 + wh) * (1.0 + wh);
        wq *= w;
      }
    }

    // The second pass, vector by vector, over the blocks that the bound does not settle.
    CandidateList candidates[N];
    long long restepped = 0;
    #pragma GCC unroll 4
    for (int k = 0; k < G; ++k) {
      const Constants& ck = c[k];
      V Pk[3], reachK[3], swingK[3], slackK[3], at[3];
      const V invW2k = O::Load(invW2 + k * W), loadK = O::Load(load + k * W);
      const V loadTop = O::Mul(loadK, invW2k);
      int longBits = 0;
      for (int l = 0; l < W; ++l) longBits |= (shape[k * W + l].beta * h < PI ? 0 : 1) << l;
      #pragma GCC unroll 4
      for (int q = 0; q < 3; ++q) {
        Pk[q] = O::Load(P[q] + k * W);
        reachK[q] = O::Load(reach[q] + k * W);
        swingK[q] = O::Load(swing[q] + k * W);
        slackK[q] = O::Load(slack[q] + k * W);
        at[q] = zero;
      }
      for (int b = 0; b < blocks; ++b) {
        const V r = O::Load(slot(b, k, TOP_R));
        const V blockAcc = O::Set(loads.top[2 * b]), blockSlope = O::Set(loads.top[2 * b + 1]);
        // The linear part's largest |x| (|p0| and |p0 + p1 h|), |x'| (|p1|) and |A| (|a| at the ends).
        const V linear[3] = {O::Fma(loadTop, blockSlope, O::Mul(invW2k, blockAcc)), O::Mul(invW2k, blockSlope), blockAcc};
        bool open = false;
        #pragma GCC unroll 4
        for (int q = 0; q < 3; ++q) {
          const M near = O::Ngt(O::Sub(Pk[q], O::Load(slot(b, k, TOP_X + q))), O::Fma(reachK[q], r, slackK[q]));
          const M high = O::Ngt(Pk[q], O::Fma(swingK[q], r, O::Add(linear[q], slackK[q])));
          open = open || O::Any(O::And(near, high));
        }
        if (!open) continue;
        ++restepped;
        const int begin = b * B, end = (b + 1) * B < intervals ? (b + 1) * B : intervals;
        // -x'' at the block's start as the first pass formed it there.
        V xk = O::Load(slot(b, k, START_X)), vk = O::Load(slot(b, k, START_V));
        V nk = O::Fma(ck.twoA, vk, O::Fma(ck.w2, xk, O::Set(acc[begin])));
        V mag0[3] = {O::Abs(xk), O::Abs(vk), O::Abs(O::Sub(O::Set(acc[begin]), nk))};
        for (int i = begin; i < end; ++i) {
          const V a0 = O::Set(acc[i]), a1 = O::Set(acc[i + 1]), slope = O::Set(slopes[i]);
          const Step s = StepOf(ck, xk, vk, nk, a0, a1, slope);
          const V point = O::Set(static_cast<double>(i + 1));
          const V mag1[3] = {O::Abs(s.x), O::Abs(s.v), O::Abs(s.aa)};
          const V linear[3] = {
              O::Mul(invW2k, O::Max(O::Abs(O::Fms(loadK, slope, a0)), O::Abs(O::Fms(loadK, slope, a1)))),
              O::Mul(invW2k, O::Abs(slope)), O::Max(O::Abs(a0), O::Abs(a1))};
          // beta times the amplitude of x'' over the interval.
          const V bn = O::Mul(ck.beta, nk);
          const V amplitude = O::Sqrt(O::Fma(bn, bn, O::Mul(s.u, s.u)));
          M need[3];
          V bound[3];
          bool any = false;
#pragma GCC unroll 4
          for (int q = 0; q < 3; ++q) {
            at[q] = O::Blend(O::Eq(mag1[q], Pk[q]), at[q], point);
            const V near = O::Add(O::Max(mag0[q], mag1[q]), O::Fma(reachK[q], amplitude, slackK[q]));
            const V high = O::Fma(swingK[q], amplitude, O::Add(linear[q], slackK[q]));
            bound[q] = O::Min(near, high);
            need[q] = O::Ngt(Pk[q], bound[q]);
            any = any || O::Any(need[q]);
          }
          if (any) [[unlikely]] {
            Examine(loads, shape + k * W, P, k, i, h, xk, vk, s.x, s.v, need, bound, longBits, candidates + k * W);
          }
          xk = s.x, vk = s.v, nk = s.n;
          #pragma GCC unroll 4
          for (int q = 0; q < 3; ++q) mag0[q] = mag1[q];
        }
      }
      alignas(64) double T[3][W];
      #pragma GCC unroll 4
      for (int q = 0; q < 3; ++q) O::Store(T[q], at[q]);
      for (int l = 0; l < W; ++l) {
        const int lane = k * W + l;
        if (lane >= count) continue;
        PreciseOscillator& o = tasks[lane];
        Peak* points[3] = {&o.rdPoints, &o.rvPoints, &o.aaPoints};
        #pragma GCC unroll 4
        for (int q = 0; q < 3; ++q) *points[q] = {P[q][lane], T[q][l] * h};
        FinishPeaks(shape[lane], candidates[lane], o, counts, intervals);
      }
    }
    if (counts) {
      counts->blocks += static_cast<long long>(blocks) * G;
      counts->blocksStepped += restepped;
    }
  }
};

}  // namespace precise
