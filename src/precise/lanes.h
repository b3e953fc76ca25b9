// The double-precision oscillator over lanes of a vector: 2 W oscillators of one record stepped
// together, two vectors side by side so that each step's chain of fused multiply-adds overlaps the
// other's. Every operation is the scalar pass's (oscillator.cpp), fused where it fuses, so each lane
// has the scalar pass's bits; the intervals a lane keeps for refinement are found with the same
// bounds and refined by the same code (peaks.h).
#pragma once

#include "oscillator.h"
#include "peaks.h"
#include "step_matrix.h"

namespace precise {

template <class O>
struct LaneBatch {
  static constexpr int W = O::W;
  static constexpr int N = 2 * W;  // oscillators per batch
  using V = typename O::V;
  using M = typename O::M;

  // Runs up to N oscillators of a record of uniform step; fewer are padded with the last.
  static void Run(const PreciseRecord& record, PreciseOscillator* tasks, int count, PeakSearchCounts* counts) {
    const int n = static_cast<int>(record.acc.size());
    const int total = n + (n > 0 ? record.freeSteps : 0);
    const double h = record.dt;
    Shape shape[N];
    alignas(64) double A11[N], A12[N], A21[N], A22[N], B0X[N], B1X[N], B0V[N], B1V[N], twoAlpha[N], omega2[N];
    alignas(64) double shortMask[N], alpha[N], beta[N], invOmega2[N], invBeta[N];
    for (int l = 0; l < N; ++l) {
      PreciseOscillator& o = tasks[l < count ? l : count - 1];
      shape[l] = ShapeOf(o.period, o.zeta);
      const StepMatrix m = StepMatrixOf(shape[l].omega, o.zeta, h);
      A11[l] = m.A11, A12[l] = m.A12, A21[l] = m.A21, A22[l] = m.A22;
      B0X[l] = m.B0X, B1X[l] = m.B1X, B0V[l] = m.B0V, B1V[l] = m.B1V;
      twoAlpha[l] = 2.0 * shape[l].alpha;
      omega2[l] = shape[l].omega2;
      shortMask[l] = shape[l].beta * h < PI ? 1.0 : 0.0;
      alpha[l] = shape[l].alpha, beta[l] = shape[l].beta;
      invOmega2[l] = shape[l].invOmega2, invBeta[l] = shape[l].invBeta;
    }
    for (int l = 0; l < count && l < N; ++l) {
      PreciseOscillator& o = tasks[l];
      o.rd = o.rv = o.aa = o.rdPoints = o.rvPoints = o.aaPoints = Peak{};
    }
    if (total < 2) return;
    CandidateList candidates[N];
    struct Group {
      V a11, a12, a21, a22, b0x, b1x, b0v, b1v, twoA, w2;
      V alpha, beta, invW2, invBeta;
      M isShort;
      V x, v, xdd, aa;    // the state at the interval's start, its x'' and x'' + a
      V peak[3], at[3];  // the peaks at the points and their point numbers
    } g[2];
    const V zero = O::Set(0.0);
    for (int k = 0; k < 2; ++k) {
      const int o = k * W;
      g[k].a11 = O::Load(A11 + o), g[k].a12 = O::Load(A12 + o), g[k].a21 = O::Load(A21 + o);
      g[k].a22 = O::Load(A22 + o), g[k].b0x = O::Load(B0X + o), g[k].b1x = O::Load(B1X + o);
      g[k].b0v = O::Load(B0V + o), g[k].b1v = O::Load(B1V + o), g[k].twoA = O::Load(twoAlpha + o);
      g[k].w2 = O::Load(omega2 + o);
      g[k].alpha = O::Load(alpha + o), g[k].beta = O::Load(beta + o);
      g[k].invW2 = O::Load(invOmega2 + o), g[k].invBeta = O::Load(invBeta + o);
      g[k].isShort = O::Gt(O::Load(shortMask + o), zero);
      g[k].x = g[k].v = zero;
      // x'' at rest: -a0, and the absolute acceleration 0 (the scalar pass forms them in the same way).
      const V a0 = O::Set(n > 0 ? record.acc[0] : 0.0);
      g[k].xdd = O::Neg(O::Fma(g[k].twoA, zero, O::Fma(g[k].w2, zero, a0)));
      g[k].aa = O::Add(g[k].xdd, a0);
      for (int q = 0; q < 3; ++q) g[k].peak[q] = g[k].at[q] = zero;
    }
    const double invH = 1.0 / h;
    const V vh = O::Set(h), margin = O::Set(BOUND_MARGIN), half = O::Set(0.5);
    auto accAt = [&](int i) { return i < n ? record.acc[static_cast<std::size_t>(i)] : 0.0; };
    double s0 = accAt(0);
    for (int i = 0; i + 1 < total; ++i) {
      const double s1 = accAt(i + 1);
      const double sslope = (s1 - s0) * invH;
      const V a0 = O::Set(s0), a1 = O::Set(s1), slope = O::Set(sslope), point = O::Set(static_cast<double>(i + 1));
      for (int k = 0; k < 2; ++k) {
        Group& G = g[k];
        const V x1 = O::Fma(G.a11, G.x, O::Fma(G.a12, G.v, O::Fma(G.b0x, a0, O::Mul(G.b1x, a1))));
        const V v1 = O::Fma(G.a21, G.x, O::Fma(G.a22, G.v, O::Fma(G.b0v, a0, O::Mul(G.b1v, a1))));
        const V xdd1 = O::Neg(O::Fma(G.twoA, v1, O::Fma(G.w2, x1, a1)));
        const V x30 = O::Neg(O::Fma(G.twoA, G.xdd, O::Fma(G.w2, G.v, slope)));
        const V x40 = O::Neg(O::Fma(G.twoA, x30, O::Mul(G.w2, G.xdd)));
        const V x31 = O::Neg(O::Fma(G.twoA, xdd1, O::Fma(G.w2, v1, slope)));
        const V x41 = O::Neg(O::Fma(G.twoA, x31, O::Mul(G.w2, xdd1)));
        const V aa1 = O::Add(xdd1, a1);
        const V q0[3] = {G.x, G.v, G.aa}, d0[3] = {G.v, G.xdd, O::Add(x30, slope)}, dd0[3] = {G.xdd, x30, x40};
        const V q1[3] = {x1, v1, aa1}, d1[3] = {v1, xdd1, O::Add(x31, slope)}, dd1[3] = {xdd1, x31, x41};
        // Where q'' may change sign over the interval, the general bound needs the closed form:
        // x = e^(-alpha t)(C cos + S sin) + p0 + p1 t, and the sinusoids of its derivatives.
        V wc[6] = {}, ws[6] = {}, lin0[3] = {}, lin1[3] = {};
        const M monotoneAll = O::And(O::And(G.isShort, O::Gt(O::Mul(dd0[0], dd1[0]), zero)),
                                     O::And(O::Gt(O::Mul(dd0[1], dd1[1]), zero), O::Gt(O::Mul(dd0[2], dd1[2]), zero)));
        const bool general = O::Bits(monotoneAll) != O::Bits(O::True());
        if (general) {
          const V p1 = O::Neg(O::Mul(slope, G.invW2));
          const V p0 = O::Mul(O::Fma(O::Mul(G.twoA, G.invW2), slope, O::Neg(a0)), G.invW2);
          const V C = O::Sub(G.x, p0);
          wc[0] = C;
          ws[0] = O::Mul(O::Fma(G.alpha, C, O::Sub(G.v, p1)), G.invBeta);
          for (int w = 1; w < 6; ++w) {
            wc[w] = O::Fma(G.beta, ws[w - 1], O::Neg(O::Mul(G.alpha, wc[w - 1])));
            ws[w] = O::Fma(O::Neg(G.beta), wc[w - 1], O::Neg(O::Mul(G.alpha, ws[w - 1])));
          }
          lin0[0] = p0, lin1[0] = p1, lin0[1] = p1, lin1[1] = zero, lin0[2] = a0, lin1[2] = slope;
        }
        M need[3];
        bool any = false;
        for (int q = 0; q < 3; ++q) {
          const V mag = O::Abs(q1[q]);
          const M take = O::Ge(mag, G.peak[q]);
          G.peak[q] = O::Blend(take, G.peak[q], mag);
          G.at[q] = O::Blend(take, G.at[q], point);
          const M monotone = O::And(G.isShort, O::Gt(O::Mul(dd0[q], dd1[q]), zero));
          const M change = O::Lt(O::Mul(d0[q], d1[q]), zero);
          // The monotone bound, against the peak so far without its division.
          const V ad0 = O::Abs(d0[q]), ad1 = O::Abs(d1[q]);
          const V num = O::Fma(O::Abs(q0[q]), ad1, O::Fma(mag, ad0, O::Mul(O::Mul(ad0, ad1), vh)));
          const M reach = O::Ge(O::Mul(num, margin), O::Mul(G.peak[q], O::Add(ad0, ad1)));
          need[q] = O::And(monotone, O::And(change, reach));
          if (general) {
            const V w2 = O::Sqrt(O::Fma(wc[q + 2], wc[q + 2], O::Mul(ws[q + 2], ws[q + 2])));
            const V taylor =
                O::Add(O::Add(O::Abs(q0[q]), O::Mul(vh, O::Abs(d0[q]))), O::Mul(O::Mul(O::Mul(half, vh), vh), w2));
            const V parts = O::Add(O::Sqrt(O::Fma(wc[q], wc[q], O::Mul(ws[q], ws[q]))),
                                   O::Max(O::Abs(lin0[q]), O::Abs(O::Fma(lin1[q], vh, lin0[q]))));
            const M reachGeneral = O::Ge(O::Mul(O::Min(taylor, parts), margin), G.peak[q]);
            need[q] = O::Or(need[q], O::AndNot(monotone, reachGeneral));
          }
          any = any || O::Any(need[q]);
        }
        if (any) {
          alignas(64) double X[W], Vv[W], X1[W], V1[W], P[3][W];
          O::Store(X, G.x), O::Store(Vv, G.v), O::Store(X1, x1), O::Store(V1, v1);
          for (int q = 0; q < 3; ++q) O::Store(P[q], G.peak[q]);
          for (int q = 0; q < 3; ++q) {
            const int bits = O::Bits(need[q]);
            for (int l = 0; l < W; ++l) {
              if (!(bits >> l & 1)) continue;
              const int lane = k * W + l;
              const Shape& sk = shape[lane];
              const Jet j0 = JetOf(sk, X[l], Vv[l], s0, sslope), j1 = JetOf(sk, X1[l], V1[l], s1, sslope);
              double bound;
              if (sk.beta * h < PI && j0.dd[q] * j1.dd[q] > 0.0) {
                if (!(j0.d[q] * j1.d[q] < 0.0)) continue;
                bound = MonotoneBound(j0.q[q], j0.d[q], j1.q[q], j1.d[q], h);
              } else {
                bound = GeneralBound(sk, X[l], Vv[l], s0, sslope, h, static_cast<Quantity>(q), j0);
              }
              if (bound < P[q][l]) continue;
              candidates[lane].Add(
                  {i, static_cast<Quantity>(q), bound, X[l], Vv[l], s0, sslope, h, static_cast<double>(i) * h});
            }
          }
        }
        G.x = x1, G.v = v1, G.xdd = xdd1, G.aa = aa1;
      }
      s0 = s1;
    }
    for (int k = 0; k < 2; ++k) {
      alignas(64) double P[3][W], T[3][W];
      for (int q = 0; q < 3; ++q) O::Store(P[q], g[k].peak[q]), O::Store(T[q], g[k].at[q]);
      for (int l = 0; l < W; ++l) {
        const int lane = k * W + l;
        if (lane >= count) continue;
        PreciseOscillator& o = tasks[lane];
        Peak* points[3] = {&o.rdPoints, &o.rvPoints, &o.aaPoints};
        for (int q = 0; q < 3; ++q) *points[q] = {P[q][l], T[q][l] * h};
        FinishPeaks(shape[lane], candidates[lane], o, counts, total - 1);
      }
    }
  }
};

}  // namespace precise
