// The constants of one oscillator shared by its runs at every strength: the branches' closed forms and
// full-interval steps. Internal to the library.
#pragma once

#include "branch.h"
#include "inelastic.h"

namespace inelastic::detail {

// Below this kappa h^2 a branch's closed forms are evaluated in the 80-bit format.
inline constexpr double WIDE_BELOW = 1e-4;
// The root finder's tolerance on time, relative to the interval.
inline constexpr double TIME_TOLERANCE = 1e-12;

// A branch's closed form in double, and in the 80-bit format for where the particular solution is
// much larger than the response (kappa h^2 small: it cancels by about 1 / (kappa h^2)).
struct BranchForm {
  Form<double> form;
  Form<long double> wide;
  bool useWide = false;
};

inline BranchForm BranchFormOf(double beta, double kappa, double h) {
  BranchForm b;
  b.form = FormOf<double>(beta, kappa);
  b.wide = FormOf<long double>(beta, kappa);
  b.useWide = kappa > 0 && kappa * h * h < WIDE_BELOW;
  return b;
}

struct Prepared {
  double h = 0, w2 = 0, beta = 0, alpha = 0, tol = 0, quadratureRate = 0;
  BranchForm elastic, yielding;
  Step elasticStep{}, yieldStep{};
  bool elasticShort = false, yieldShort = false;
};

Prepared PrepareOf(double period, double zeta, double alpha, double h);

// A run from rest at yield force fy (per unit mass), parameters already checked.
void RunPrepared(const Record& record, const Prepared& k, double fy, bool energies, History* history, Result& result);

}  // namespace inelastic::detail
