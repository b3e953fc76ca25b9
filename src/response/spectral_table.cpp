/*
 * Turns the peak responses of one damping ratio's oscillators into a spectral table. AssembleTable
 * goes period by period through ValuesOf, which calls the functions held in SPECTRAL_COLUMNS, so
 * the column order is decided there alone. CheckSpectralValues works on the finished table, since
 * assembly itself lets infinities and NaN through.
 */
#include "spectral_table.h"

#include <cmath>
#include <cstdio>

#include "extended.h"
#include "kernel.h"
#include "spectrum.h"

float RelativeDisplacementOf(const OscillatorTask& t, float) { return t.RMAX[1]; }

float RelativeVelocityOf(const OscillatorTask& t, float) { return t.RMAX[2]; }

float PseudoVelocityOf(const OscillatorTask& t, float) { return R(X(t.RMAX[1]) * X(t.OMEGA)); }

float AbsoluteAccelerationOf(const OscillatorTask& t, float) { return AccelerationInG(t.RMAX[3]); }

// Uses the already rounded OMEGA2, not OMEGA squared afresh; the product and quotient stay
// extended until the one rounding by R.
float PseudoAccelerationOf(const OscillatorTask& t, float) { return R(X(t.RMAX[1]) * X(t.OMEGA2) / 981.0L); }

// The ratio of the rounded AA to the peak ground acceleration.
float AccelerationRatioOf(const OscillatorTask& t, float PGAG) {
  // A PGAG of zero gives an infinity or NaN here, which CheckSpectralValues refuses.
  return R(X(AbsoluteAccelerationOf(t, PGAG)) / X(PGAG));
}

SpectralValues ValuesOf(const OscillatorTask& t, float PGAG) {
  SpectralValues v;
  for (int c = 0; c < NCOLUMNS; ++c) v.value[c] = SPECTRAL_COLUMNS[c].value(t, PGAG);
  return v;
}

SpectralTable AssembleTable(const OscillatorTask at[], const PeriodSet& periods, float PGAG) {
  SpectralTable T;
  for (float& m : T.SPMAX) m = 0.0f;
  for (int J = 1; J <= periods.NPER; ++J) {
    T.FRQ[J] = FrequencyOf(periods.PER[J]);
    const SpectralValues v = ValuesOf(at[J], PGAG);
    for (int c = 0; c < NCOLUMNS; ++c) {
      T.value[J][c] = v.value[c];
      // A NaN compares false and leaves the maximum alone, so SPMAX cannot reveal one.
      if (v.value[c] > T.SPMAX[c]) T.SPMAX[c] = v.value[c];
    }
  }
  return T;
}

DeckOutcome CheckSpectralValues(const SpectralTable& T, const PeriodSet& periods, float DAMP) {
  for (int J = 1; J <= periods.NPER; ++J) {
    for (int c = 0; c < NCOLUMNS; ++c) {
      const float value = T.value[J][c];
      if (std::isfinite(value)) continue;
      char field[24], shown[40], rule[96];
      // The third period's RD is named RD(3).
      std::snprintf(field, sizeof field, "%s(%d)", SPECTRAL_COLUMNS[c].name, J);
      std::snprintf(shown, sizeof shown, "%g", static_cast<double>(value));
      std::snprintf(rule, sizeof rule, "is not finite (period %.7g s, damping ratio %.7g)",
                    static_cast<double>(periods.PER[J]), static_cast<double>(DAMP));
      return Refuse("", field, shown, rule);
    }
  }
  return DeckOutcome{};
}
