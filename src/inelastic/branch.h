// The closed forms of one linear branch of the yielding oscillator (docs/kernel.md, "Yielding
// oscillators"): every branch is
//   y'' + 2 beta y' + kappa y = -(g0 + g1 tau),
// y the deformation shifted by a constant of the branch, kappa = omega^2 (elastic), alpha omega^2 (hardening)
// or 0 (perfectly plastic, first order in y'), and its solution from (y0, v0) at tau = 0 is evaluated
// directly at any tau, under-, critically or over-damped.
#pragma once

#include <cmath>

namespace inelastic::detail {

enum FormKind { OSCILLATORY, CRITICAL, OVERDAMPED, FIRST_ORDER };

template <class T>
struct Form {
  T beta = 0, kappa = 0, root = 0;  // root = sqrt(|kappa - beta^2|)
  FormKind kind = OSCILLATORY;
};

template <class T>
Form<T> FormOf(T beta, T kappa) {
  Form<T> f;
  f.beta = beta;
  f.kappa = kappa;
  if (kappa == 0) {
    f.kind = FIRST_ORDER;
    return f;
  }
  const T lambda = kappa - beta * beta;
  f.kind = lambda > 0 ? OSCILLATORY : lambda < 0 ? OVERDAMPED : CRITICAL;
  f.root = std::sqrt(std::fabs(lambda));
  return f;
}

// phi_k(z) = sum_n z^n / (n + k)!, k = 1, 2, 3: phi_1 = (e^z - 1) / z and phi_{k+1} = (phi_k - 1/k!) / z.
// The series where |z| < 1 (where the recurrence cancels), the recurrence elsewhere.
template <class T>
void PhiOf(T z, T& p1, T& p2, T& p3) {
  if (std::fabs(z) < 1) {
    // phi_3 by its series, to where a term no longer counts (at most 26 terms: |z|^26 / 29! < 2^-100);
    // then phi_k = 1/k! + z phi_{k+1}.
    constexpr T INVERSE[27] = {0,         T(1) / 4,  T(1) / 5,  T(1) / 6,  T(1) / 7,  T(1) / 8,  T(1) / 9,
                               T(1) / 10, T(1) / 11, T(1) / 12, T(1) / 13, T(1) / 14, T(1) / 15, T(1) / 16,
                               T(1) / 17, T(1) / 18, T(1) / 19, T(1) / 20, T(1) / 21, T(1) / 22, T(1) / 23,
                               T(1) / 24, T(1) / 25, T(1) / 26, T(1) / 27, T(1) / 28, T(1) / 29};
    T term = T(1) / 6, sum = term;
    for (int n = 1; n <= 26; ++n) {
      term = term * z * INVERSE[n];
      const T next = sum + term;
      if (next == sum) break;
      sum = next;
    }
    p3 = sum;
    p2 = T(1) / 2 + z * p3;
    p1 = 1 + z * p2;
    return;
  }
  p1 = std::expm1(z) / z;
  p2 = (p1 - 1) / z;
  p3 = (p2 - T(1) / 2) / z;
}

// y(tau), y'(tau) from (y0, v0) at 0 under the load g0 + g1 tau.
template <class T>
void Evaluate(const Form<T>& f, T y0, T v0, T g0, T g1, T tau, T& y, T& v) {
  if (f.kind == FIRST_ORDER) {
    const T z = -2 * f.beta * tau;
    T p1, p2, p3;
    PhiOf(z, p1, p2, p3);
    const T e = std::exp(z), t2 = tau * tau;
    v = e * v0 - g0 * tau * p1 - g1 * t2 * p2;
    y = y0 + v0 * tau * p1 - g0 * t2 * p2 - g1 * t2 * tau * p3;
    return;
  }
  if (f.kind == OVERDAMPED && f.root > f.beta / 2) {
    // Well over-damped (kappa below 3/4 beta^2, as alpha -> 0): the particular solution would be
    // 1 / kappa times the load; instead the load's terms tau^k phi_k(A tau) of the system's matrix A, by
    // its eigenvalues l1 = -beta + root (near 0) and l2 = -beta - root, apart by 2 root.
    const T l1 = -f.beta + f.root, l2 = -f.beta - f.root, gap = 2 * f.root;
    const T e = std::exp(-f.beta * tau);
    const T c = std::cosh(f.root * tau), s = std::sinh(f.root * tau) / f.root;
    T a1, a2, a3, b1, b2, b3;
    PhiOf(l1 * tau, a1, a2, a3);
    PhiOf(l2 * tau, b1, b2, b3);
    const T t2 = tau * tau;
    y = e * (y0 * c + (v0 + f.beta * y0) * s) - g0 * tau * (a1 - b1) / gap - g1 * t2 * (a2 - b2) / gap;
    v = e * (v0 * c - (f.kappa * y0 + f.beta * v0) * s) - g0 * e * s - g1 * t2 * (l1 * a2 - l2 * b2) / gap;
    return;
  }
  // The particular solution p0 + p1 tau, and the homogeneous part e^{-beta tau} (Y c + (V + beta Y) s) with
  // c, s = cos, sin / root (oscillatory), cosh, sinh / root (overdamped), 1, tau (critical).
  const T q1 = -g1 / f.kappa, q0 = (-g0 - 2 * f.beta * q1) / f.kappa;
  const T Y = y0 - q0, V = v0 - q1;
  const T e = std::exp(-f.beta * tau);
  T c, s;
  if (f.kind == OSCILLATORY) {
    c = std::cos(f.root * tau);
    s = std::sin(f.root * tau) / f.root;
  } else if (f.kind == OVERDAMPED) {
    c = std::cosh(f.root * tau);
    s = std::sinh(f.root * tau) / f.root;
  } else {
    c = 1;
    s = tau;
  }
  y = e * (Y * c + (V + f.beta * Y) * s) + q0 + q1 * tau;
  v = e * (V * c - (f.kappa * Y + f.beta * V) * s) + q1;
}

// y'' from the state and the load at the same time.
template <class T>
inline T Acceleration(const Form<T>& f, T y, T v, T g) {
  return -(2 * f.beta * v + f.kappa * y + g);
}

// The full-interval step of a branch, as the double-precision elastic step is written:
//   y1 = A11 y0 + A12 v0 + B0X g0 + B1X g1,  v1 = A21 y0 + A22 v0 + B0V g0 + B1V g1,
// g0 and g1 the load at the interval's ends.
struct Step {
  double A11, A12, A21, A22, B0X, B1X, B0V, B1V;
};

// The coefficients from the closed forms evaluated in the 80-bit format.
inline Step StepOf(double beta, double kappa, double h) {
  using Ext = long double;
  const Form<Ext> f = FormOf<Ext>(beta, kappa);
  const Ext H = h;
  Ext y, v;
  Step s;
  Evaluate<Ext>(f, 1, 0, 0, 0, H, y, v);
  s.A11 = static_cast<double>(y);
  s.A21 = static_cast<double>(v);
  Evaluate<Ext>(f, 0, 1, 0, 0, H, y, v);
  s.A12 = static_cast<double>(y);
  s.A22 = static_cast<double>(v);
  Evaluate<Ext>(f, 0, 0, 1, -1 / H, H, y, v);
  s.B0X = static_cast<double>(y);
  s.B0V = static_cast<double>(v);
  Evaluate<Ext>(f, 0, 0, 0, 1 / H, H, y, v);
  s.B1X = static_cast<double>(y);
  s.B1V = static_cast<double>(v);
  return s;
}

inline void Apply(const Step& m, double y0, double v0, double g0, double g1, double& y1, double& v1) {
  y1 = std::fma(m.A11, y0, std::fma(m.A12, v0, std::fma(m.B0X, g0, m.B1X * g1)));
  v1 = std::fma(m.A21, y0, std::fma(m.A22, v0, std::fma(m.B0V, g0, m.B1V * g1)));
}

}  // namespace inelastic::detail
