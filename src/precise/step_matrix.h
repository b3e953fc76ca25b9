// The double-precision oscillator's step: the exact state transition of a damped linear oscillator
// over one interval of a ground acceleration that is linear between its points.
#pragma once

// x1 = A11 x0 + A12 v0 + B0X a0 + B1X a1,  v1 = A21 x0 + A22 v0 + B0V a0 + B1V a1
// for  x'' + 2 zeta omega x' + omega^2 x = -a(t),  a linear from a0 to a1 over the interval.
struct StepMatrix {
  double A11, A12, A21, A22;
  double B0X, B1X, B0V, B1V;
};

// The coefficients of an interval of length h, each correct to a few units in the last place of
// double (docs/kernel.md): evaluated in the 80-bit format, by the exponential of the augmented
// system's matrix where omega h is small and from the closed forms elsewhere. 0 <= zeta < 1.
StepMatrix StepMatrixOf(double omega, double zeta, double h);

// The circular frequency of a period, 2 pi / T, rounded once.
double OmegaOf(double period);
