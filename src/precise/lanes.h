// The double-precision oscillator over lanes of a vector: W oscillators of one record stepped
// together (more vectors side by side, G, only spill registers: the out-of-order core already
// overlaps one step's peak tests with the next step's chain of fused multiply-adds). Every
// operation is the scalar pass's (oscillator.cpp), fused where it fuses, so each lane has the scalar
// pass's bits at the points; an interval that a lane passes to the exact bounds is decided and
// refined by the scalar pass's code (peaks.h), and one it does not pass cannot reach the peak.
#pragma once

#include <type_traits>

#include "oscillator.h"
#include "peaks.h"
#include "step_matrix.h"

namespace precise {

template <class O>
struct LaneBatch {
  static constexpr int W = O::W;
  static constexpr int G = 1;      // vectors side by side
  static constexpr int N = G * W;  // oscillators per batch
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
    } g[G];
    const V zero = O::Set(0.0);
    for (int k = 0; k < G; ++k) {
      const int o = k * W;
      g[k].a11 = O::Load(A11 + o), g[k].a12 = O::Load(A12 + o), g[k].a21 = O::Load(A21 + o);
      g[k].a22 = O::Load(A22 + o), g[k].b0x = O::Load(B0X + o), g[k].b1x = O::Load(B1X + o);
      g[k].b0v = O::Load(B0V + o), g[k].b1v = O::Load(B1V + o), g[k].twoA = O::Load(twoAlpha + o);
      g[k].w2 = O::Load(omega2 + o);
      g[k].alpha = O::Load(alpha + o), g[k].beta = O::Load(beta + o);
      g[k].invW2 = O::Load(invOmega2 + o), g[k].invBeta = O::Load(invBeta + o);
      g[k].isShort = O::Gt(O::Load(shortMask + o), zero);
      for (int q = 0; q < 3; ++q) g[k].peak[q] = g[k].at[q] = zero;
    }
    const double invH = 1.0 / h;
    // (h^2 / 8)^2, with a margin for the roundings of the test.
    const V excess = O::Set(h * h * h * h / 64.0 * (1.0 + 1e-10));
    auto accAt = [&](int i) { return i < n ? record.acc[static_cast<std::size_t>(i)] : 0.0; };
    // Two passes over the record: the first takes the peaks at the points; the second, from the same
    // state, keeps the intervals whose peak between the points could reach those final peaks, so
    // that few are kept and none is kept for a peak that a later point exceeds.
    auto reset = [&] {
      for (int k = 0; k < G; ++k) {
        g[k].x = g[k].v = zero;
        // x'' at rest: -a0, and the absolute acceleration 0 (the scalar pass forms them in the same way).
        const V a0 = O::Set(n > 0 ? record.acc[0] : 0.0);
        g[k].xdd = O::Neg(O::Fma(g[k].twoA, zero, O::Fma(g[k].w2, zero, a0)));
        g[k].aa = O::Add(g[k].xdd, a0);
      }
    };
    auto pass = [&](auto detect) {
      constexpr bool DETECT = decltype(detect)::value;
      reset();
      double s0 = accAt(0);
      for (int i = 0; i + 1 < total; ++i) {
        const double s1 = accAt(i + 1);
        const double sslope = (s1 - s0) * invH;
        const V a0 = O::Set(s0), a1 = O::Set(s1), slope = O::Set(sslope), point = O::Set(static_cast<double>(i + 1));
        for (int k = 0; k < G; ++k) {
          Group& G = g[k];
          const V x1 = O::Fma(G.a11, G.x, O::Fma(G.a12, G.v, O::Fma(G.b0x, a0, O::Mul(G.b1x, a1))));
          const V v1 = O::Fma(G.a21, G.x, O::Fma(G.a22, G.v, O::Fma(G.b0v, a0, O::Mul(G.b1v, a1))));
          const V xdd1 = O::Neg(O::Fma(G.twoA, v1, O::Fma(G.w2, x1, a1)));
          const V x30 = O::Neg(O::Fma(G.twoA, G.xdd, O::Fma(G.w2, G.v, slope)));
          const V x40 = O::Neg(O::Fma(G.twoA, x30, O::Mul(G.w2, G.xdd)));
          const V x50 = O::Neg(O::Fma(G.twoA, x40, O::Mul(G.w2, x30)));
          const V aa1 = O::Add(xdd1, a1);
          // Over an interval |q| is at most the larger of its ends plus h^2/8 times the largest |q''|,
          // and q'' is a damped sinusoid whose amplitude follows from q'' and its derivative at the
          // start: sqrt(Y0^2 + ((Y1 + alpha Y0) / beta)^2). An interval goes to the exact bounds only
          // where that could reach the peak so far: (peak - larger end)^2 <= (h^4 / 64) amplitude^2.
          const V q0[3] = {G.x, G.v, G.aa}, q1[3] = {x1, v1, aa1};
          const V y0[3] = {G.xdd, x30, x40}, y1[3] = {x30, x40, x50};
          M need[3];
          bool any = false;
          for (int q = 0; q < 3; ++q) {
            const V mag = O::Abs(q1[q]);
            if constexpr (!DETECT) {
              const M take = O::Ge(mag, G.peak[q]);
              G.peak[q] = O::Blend(take, G.peak[q], mag);
              G.at[q] = O::Blend(take, G.at[q], point);
              continue;
            }
            const V s = O::Mul(O::Fma(G.alpha, y0[q], y1[q]), G.invBeta);
            const V amplitude2 = O::Fma(y0[q], y0[q], O::Mul(s, s));
            const V room = O::Sub(G.peak[q], O::Max(O::Abs(q0[q]), mag));
            const M safe = O::And(O::Gt(room, zero), O::Gt(O::Mul(room, room), O::Mul(excess, amplitude2)));
            need[q] = O::AndNot(safe, O::True());
            any = any || O::Any(need[q]);
          }
          if (DETECT && any) {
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
    };
    pass(std::false_type{});
    pass(std::true_type{});
    for (int k = 0; k < G; ++k) {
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
