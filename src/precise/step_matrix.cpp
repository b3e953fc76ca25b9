#include "step_matrix.h"

#include <quadmath.h>

#include <cmath>
#include <initializer_list>

namespace {

using Ext = long double;

// Below this omega h the closed forms of the load terms lose more to cancellation (about
// 1 / (omega h)^2) than the 80-bit format has to spare; the series of the exponential is used there.
constexpr Ext SERIES_BELOW = 1.0L;

// exp(theta N) for the augmented system in scaled variables
//   y = (omega x, x', a / omega, a' / omega^2),   y' = omega N y,
//   N = [[0, 1, 0, 0], [-1, -2 zeta, -1, 0], [0, 0, 0, 1], [0, 0, 0, 0]],
// whose entries are all of order one. theta N is scaled by 2^-s to a norm of at most 1/2, its
// series summed to the last bit of the 80-bit format, and squared back s times.
void ExpAugmented(Ext theta, Ext zeta, Ext E[4][4]) {
  const Ext norm = theta * (2 + 2 * zeta);  // the largest row sum of |theta N|
  int s = 0;
  while (std::ldexp(norm, -s) > 0.5L) ++s;
  const Ext t = std::ldexp(theta, -s);
  Ext term[4][4], sum[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) term[i][j] = sum[i][j] = (i == j) ? 1 : 0;
  }
  // term N: N's zeros skipped (adding their zero products leaves every sum as it is), its other
  // products taken in the order of the full sum.
  const Ext twoZeta = -2 * zeta;
  for (int k = 1; k <= 40; ++k) {
    Ext next[4][4];
    Ext largest = 0;
    for (int i = 0; i < 4; ++i) {
      const Ext* r = term[i];
      const Ext v[4] = {-r[1], r[0] + r[1] * twoZeta, -r[1], r[2]};
      for (int j = 0; j < 4; ++j) {
        next[i][j] = v[j] * t / k;
        const Ext m = std::fabs(next[i][j]);
        if (m > largest) largest = m;
      }
    }
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        term[i][j] = next[i][j];
        sum[i][j] += next[i][j];
      }
    }
    if (largest < 1e-24L) break;
  }
  for (int r = 0; r < s; ++r) {
    Ext square[4][4];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        Ext v = 0;
        for (int m = 0; m < 4; ++m) v += sum[i][m] * sum[m][j];
        square[i][j] = v;
      }
    }
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) sum[i][j] = square[i][j];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) E[i][j] = sum[i][j];
  }
}

}  // namespace

double OmegaOf(double period) {
  const Ext twoPi = 6.283185307179586476925286766559005768L;
  return static_cast<double>(twoPi / static_cast<Ext>(period));
}

namespace {

// The closed forms in a given arithmetic: the homogeneous solution, and the particular solution
// p0 + p1 t of the linear load,
//   x1 = A11 x0 + A12 v0 + (1 - A11) p0 + (h - A12) p1,  v1 = A21 x0 + A22 v0 - A21 p0 + (1 - A22) p1,
// with p1 = -(a1 - a0) / (h omega^2) and p0 = (-a0 + 2 zeta (a1 - a0) / (h omega)) / omega^2.
// `cancels` is the largest ratio of two terms' magnitudes to their sum's met on the way: the factor
// by which rounding errors grow.
template <typename T, typename Math>
void ClosedForms(T omega, T zeta, T h, T out[8], T& cancels) {
  cancels = 1;
  // a + b, with the growth of the terms' rounding errors in it.
  auto add = [&cancels](T a, T b) {
    const T sum = a + b, size = Math::fabs(a) + Math::fabs(b);
    if (size > cancels * Math::fabs(sum)) cancels = sum == 0 ? size / Math::tiny() : size / Math::fabs(sum);
    return sum;
  };
  const T root = Math::sqrt(1 - zeta * zeta);
  const T omegaD = omega * root;
  const T e = Math::exp(-zeta * omega * h), oneMinusE = -Math::expm1(-zeta * omega * h);
  // From the half angle: sin, cos and 1 - cos = 2 sin^2 without cancellation.
  T sh, ch;
  const T half = omegaD * h / 2;
  Math::sincos(half, sh, ch);
  // Near a zero of either, its value is known only to the rounding of the angle, relative to the angle.
  for (const T f : {sh, ch}) {
    if (half > cancels * Math::fabs(f)) cancels = f == 0 ? half / Math::tiny() : half / Math::fabs(f);
  }
  const T sn = 2 * sh * ch, cs = add(ch, -sh) * (ch + sh), vers = 2 * sh * sh;
  const T damped = zeta / root * sn;
  const T w2 = omega * omega, w3 = w2 * omega;
  const T dp0da0 = -1 / w2 - 2 * zeta / (h * w3), dp0da1 = 2 * zeta / (h * w3);
  const T dp1da0 = 1 / (h * w2), dp1da1 = -1 / (h * w2);
  const T a11 = add(e * cs, e * damped), a12 = e * sn / omegaD, a21 = -omega / root * e * sn;
  const T a22 = add(e * cs, -(e * damped));
  const T oneMinusECos = oneMinusE + e * vers;  // 1 - e cos, both terms positive
  const T oneMinusA11 = add(oneMinusECos, -(e * damped)), oneMinusA22 = add(oneMinusECos, e * damped);
  const T hMinusA12 = add(h, -a12);
  out[0] = a11;
  out[1] = a12;
  out[2] = a21;
  out[3] = a22;
  out[4] = add(oneMinusA11 * dp0da0, hMinusA12 * dp1da0);
  out[5] = add(oneMinusA11 * dp0da1, hMinusA12 * dp1da1);
  out[6] = add(-a21 * dp0da0, oneMinusA22 * dp1da0);
  out[7] = add(-a21 * dp0da1, oneMinusA22 * dp1da1);
}

struct ExtendedMath {
  static Ext sqrt(Ext v) { return std::sqrt(v); }
  static Ext exp(Ext v) { return std::exp(v); }
  static Ext expm1(Ext v) { return std::expm1(v); }
  static void sincos(Ext v, Ext& s, Ext& c) {
    s = std::sin(v);
    c = std::cos(v);
  }
  static Ext fabs(Ext v) { return std::fabs(v); }
  static Ext tiny() { return 1e-4000L; }
};

struct QuadMath {
  static __float128 sqrt(__float128 v) { return sqrtq(v); }
  static __float128 exp(__float128 v) { return expq(v); }
  static __float128 expm1(__float128 v) { return expm1q(v); }
  // The argument is reduced by multiples of pi/2 held in three pieces of 98 bits (Cody and Waite), so
  // that an angle within 2^-200 of a multiple of pi/2 still has its sine and cosine to the last bit.
  static void sincos(__float128 v, __float128& s, __float128& c) {
    static const __float128 P1 = strtoflt128("0x1921fb54442d18469898cc517p-96", nullptr);
    static const __float128 P2 = strtoflt128("0x6e0e68948127044533e63a01p-198", nullptr);
    static const __float128 P3 = strtoflt128("0x5df531d89cd9128a5043cc71a027p-314", nullptr);
    const __float128 n = nearbyintq(v / P1);
    if (!(fabsq(n) < 32768)) {
      s = sinq(v);
      c = cosq(v);
      return;
    }
    const __float128 r = ((v - n * P1) - n * P2) - n * P3;
    const __float128 sr = sinq(r), cr = cosq(r);
    switch (static_cast<int>(n) & 3) {
      case 0: s = sr, c = cr; break;
      case 1: s = cr, c = -sr; break;
      case 2: s = -sr, c = -cr; break;
      default: s = -cr, c = sr; break;
    }
  }
  static __float128 fabs(__float128 v) { return fabsq(v); }
  static __float128 tiny() { return static_cast<__float128>(1e-4000L); }
};

// Where a coefficient is a difference of terms more than 2^9 times its size (near a zero of it, as a
// function of omega h), the 80-bit format's 11 bits beyond double do not suffice and the closed forms
// are evaluated again in the 113-bit format.
constexpr Ext QUAD_ABOVE = 512.0L;

}  // namespace

StepMatrix StepMatrixOf(double omegaIn, double zetaIn, double hIn) {
  const Ext omega = omegaIn, zeta = zetaIn, h = hIn;
  const Ext theta = omega * h;
  double c[8];
  if (theta < SERIES_BELOW) {
    Ext E[4][4];
    ExpAugmented(theta, zeta, E);
    // Back from the scaled variables: x = y1 / omega, a0 = omega y3, a1 - a0 = theta omega y4.
    const Ext w2 = omega * omega;
    const Ext b1x = E[0][3] / theta / w2, b1v = E[1][3] / theta / omega;
    const Ext v[8] = {E[0][0], E[0][1] / omega, E[1][0] * omega, E[1][1], E[0][2] / w2 - b1x, b1x,
                      E[1][2] / omega - b1v, b1v};
    for (int i = 0; i < 8; ++i) c[i] = static_cast<double>(v[i]);
  } else {
    Ext v[8], cancels;
    ClosedForms<Ext, ExtendedMath>(omega, zeta, h, v, cancels);
    if (cancels > QUAD_ABOVE) {
      __float128 q[8], qc;
      ClosedForms<__float128, QuadMath>(omegaIn, zetaIn, hIn, q, qc);
      for (int i = 0; i < 8; ++i) c[i] = static_cast<double>(q[i]);
    } else {
      for (int i = 0; i < 8; ++i) c[i] = static_cast<double>(v[i]);
    }
  }
  return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}
