/*
 * Scales an acceleration record to cm/sec**2, integrates it for its peak velocity and
 * displacement, and decides whether spectra can be computed from it. PrepareMotion hands the
 * record to PrepareValues and then adds the short-period warning; CheckPreparedMotion takes the
 * prepared result and returns the first refusal, or a default outcome. The record and period
 * arrays are indexed from 1.
 */
#include <cmath>
#include <cstdio>

#include "extended.h"
#include "motion_prep.h"
#include "oscillator.h"
#include "spectrum.h"

// The result keeps pointers to ACCCM and to TIMES or motion.TIM, so the caller's arrays must
// outlive it. ACCCM needs NPTS + 1 elements, and so does TIMES when IEQDT is 1.
PreparedMotion PrepareValues(const MotionValues& motion, float ACCCM[], float TIMES[]) {
  const float* ACC = motion.ACC;
  const int NPTS = motion.NPTS;
  const int NUSED = motion.NUSED;
  const float FACTOR = motion.FACTOR;
  float DT = motion.DT;

  if (motion.IEQDT == 1) {
    // Each time is computed from its index, not by adding DT repeatedly, so errors do not build
    // up.
    for (int k = 1; k <= NPTS; ++k) TIMES[k] = R(X(k - 1) * X(DT));
  }
  const float* TIM = motion.IEQDT == 1 ? TIMES : motion.TIM;
  auto timeOf = [&](int k) { return motion.IEQDT == 1 ? R(X(k - 1) * X(DT)) : TIM[k]; };

  // With fewer than two points used the loop does not run, and all peaks and their times stay
  // zero.
  float PGAG = 0.0f, PGV = 0.0f, PGD = 0.0f, v = 0.0f, d = 0.0f;
  float TPGD = 0.0f, TPGV = 0.0f, TPGA = 0.0f;
  for (int i = 1; i <= NUSED - 1; ++i) {
    // DT is overwritten per interval, so after the loop m.DT and PERLIM come from the last
    // interval used.
    if (motion.IEQDT == 0) DT = R(X(TIM[i + 1]) - X(TIM[i]));
    // Trapezoidal rule: accelerations 0.1 and 0.3 over 0.02 s with FACTOR 1 add 0.004.
    const float vnew = R((X(ACC[i]) + X(ACC[i + 1])) * X(DT) * X(FACTOR) * 0.5L + X(v));
    // Exact for acceleration varying linearly over the interval: 6 at both ends over 1 s from rest
    // gives (2 + 1) x 1 = 3. It needs the velocity at the interval's start, so v is replaced only
    // afterwards.
    const float dnew = R((X(ACC[i]) * X(DT) * X(FACTOR) / 3.0L + X(ACC[i + 1]) * X(DT) * X(FACTOR) / 6.0L + X(v)) *
                             X(DT) +
                         X(d));
    // With >= the latest of equal peaks gives the time. Velocity and displacement belong to the
    // interval's end, hence i + 1; the acceleration below is read at its start, hence i.
    if (std::fabs(vnew) >= PGV) {
      PGV = std::fabs(vnew);
      TPGV = timeOf(i + 1);
    }
    if (std::fabs(dnew) >= PGD) {
      PGD = std::fabs(dnew);
      TPGD = timeOf(i + 1);
    }
    v = vnew;
    d = dnew;
    // FACTOR stays outside the absolute value, so a negative one never raises PGAG above zero.
    const Extended candidate = std::fabs(X(ACC[i])) * X(FACTOR);
    if (candidate >= X(PGAG)) {
      PGAG = R(candidate);
      TPGA = timeOf(i);
    }
  }

  PreparedMotion m;
  m.NPTS = NPTS;
  m.NUSED = NUSED;
  m.IEQDT = motion.IEQDT;
  m.DT = DT;
  m.FACTOR = FACTOR;
  // A scaled record is in cm/sec**2 once multiplied by FACTOR, otherwise in g. A PGAG of 490.5
  // becomes 0.5 g in the first case; 0.5 becomes a PGA of 490.5 in the second.
  if (motion.scaled) {
    m.PGV = PGV;
    m.PGD = PGD;
    m.PGA = PGAG;
    m.PGAG = R(X(PGAG) / 981.0L);
  } else {
    m.PGV = R(981.0L * X(PGV));
    m.PGD = R(981.0L * X(PGD));
    m.PGA = R(X(PGAG) * 981.0L);
    m.PGAG = PGAG;
  }
  m.TPGD = TPGD;
  m.TPGV = TPGV;
  m.TPGA = TPGA;
  m.PERLIM = R(X(DT) * 2.0L);
  if (motion.scaled) {
    for (int k = 1; k <= NPTS; ++k) ACCCM[k] = R(X(ACC[k]) * X(FACTOR));
  } else {
    for (int k = 1; k <= NPTS; ++k) ACCCM[k] = R(X(ACC[k]) * X(FACTOR) * 981.0L);
  }
  m.ACC = ACCCM;
  m.TIM = TIM;
  return m;
}

PreparedMotion PrepareMotion(const Motion& motion, const PeriodSet& periods, float ACCCM[], float TIMES[]) {
  MotionValues values;
  values.NPTS = motion.NPTS;
  values.NUSED = motion.NUSED;
  values.IEQDT = motion.IEQDT;
  values.DT = motion.DT;
  values.FACTOR = motion.FACTOR;
  values.ACC = motion.ACC;
  values.TIM = motion.TIM;
  PreparedMotion m = PrepareValues(values, ACCCM, TIMES);
  const int NPER = periods.NPER;
  // Looking at both ends finds the shortest period of a list sorted in either direction. NPER is
  // tested first so that an empty list is not read.
  m.warning = NPER >= 1 && (periods.PER[1] < m.PERLIM || periods.PER[NPER] < m.PERLIM);
  return m;
}

DeckOutcome CheckPreparedMotion(const RunOptions& run, const PreparedMotion& motion, const PeriodSet& periods) {
  return CheckPreparedMotion(motion, periods.PER, periods.NPER, run.NDAMP);
}

DeckOutcome CheckPreparedMotion(const PreparedMotion& motion, const float PER[], int NPER, int NDAMP, bool withRatio) {
  // A factor or values at the edge of the float range make the scaled record or its peaks infinite:
  // nothing computed from them is a result.
  for (int k = 1; k <= motion.NUSED; ++k) {
    if (std::isfinite(motion.ACC[k])) continue;
    char field[24], value[40];
    std::snprintf(field, sizeof field, "ACC(%d)", k);
    std::snprintf(value, sizeof value, "%g", static_cast<double>(motion.ACC[k]));
    return Refuse("", field, value, "is not finite once scaled to cm/sec**2 (times FACTOR and 981.0)");
  }
  // Peaks can overflow even when every scaled acceleration is finite, because integration
  // accumulates.
  const struct {
    const char* name;
    float value;
  } PEAKS[] = {{"PGD", motion.PGD}, {"PGV", motion.PGV}, {"PGA", motion.PGA}};
  for (const auto& p : PEAKS) {
    if (std::isfinite(p.value)) continue;
    char value[40];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(p.value));
    return Refuse("", p.name, value, "is not finite: the record is beyond the range of the computation");
  }
  // With no damping or period nothing is divided or stepped, so the remaining checks do not apply.
  if (NDAMP < 1 || NPER < 1) return DeckOutcome{};
  if (withRatio && motion.PGAG == 0.0f) {
    // A record of zeros, fewer than two points used, or a negative factor.
    return Refuse("", "PGAG", "0.0", "is not a peak ground acceleration to divide the spectral values by");
  }
  // The substep count grows with the interval, so the longest interval used decides.
  Extended longest = 0.0L;
  for (int i = 1; i <= motion.NUSED - 1; ++i) {
    Extended dti = X(motion.TIM[i + 1]) - X(motion.TIM[i]);
    if (dti > longest) longest = dti;
  }
  for (int j = 1; j <= NPER; ++j) {
    if (TakesCmpmax(motion.IEQDT, PER[j], motion.DT)) continue;
    // An interval of 0.02 s and a period of 0.05 s give 0.2 / 0.05 - 0.01 = 3.99.
    const Extended count = longest * 10.0L / X(PER[j]) - X(0.01f);
    // The negated test also refuses a NaN, as from a zero period with no positive interval. The
    // limit is the largest 32-bit int: for a 1 s interval, periods below about 4.66e-9 s fail.
    if (!(count < 2147483647.0L)) {
      char field[24], value[40], rule[96];
      std::snprintf(field, sizeof field, "PER(%d)", j);
      std::snprintf(value, sizeof value, "%.7g", static_cast<double>(PER[j]));
      std::snprintf(rule, sizeof rule, "is too short for an interval of %.7g s: too many substeps",
                    static_cast<double>(longest));
      static_assert(sizeof rule <= sizeof(Refusal{}.rule), "the rule fits the refusal");
      return Refuse("", field, value, rule);
    }
  }
  return DeckOutcome{};
}
