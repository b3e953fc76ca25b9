// The yielding oscillator and its spectra: a closed form, the energy balance, the runs at the elastic
// strength, the limits of the spectra and the refused parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "inelastic.h"
#include "oscillator.h"
#include "step_matrix.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// El Centro NS (0.02 s, 1560 points), in cm/s^2.
const std::vector<double>& ElCentro() {
  static const std::vector<double> acc = [] {
    std::ifstream in(std::string(KORVAB_SOURCE_DIR) + "/../shared/data/elcentro_ns.txt");
    std::vector<double> a;
    for (double g; in >> g;) a.push_back(g * inelastic::GRAVITY);
    return a;
  }();
  return acc;
}

inelastic::Record ElCentroRecord() {
  if (ElCentro().empty()) return {};
  return {ElCentro(), 0.02};
}

#define NEED_EL_CENTRO() \
  if (ElCentro().empty()) GTEST_SKIP() << "the El Centro record of /work/shared/data is not there"

// An undamped elastic-perfectly-plastic oscillator under a step a0 from rest: elastic until
// cos(omega t_y) = 1 - 1/r, r = |a0| / f_y in (1/2, 1), then yielding to the peak mu = 1 / (2 (1 - r)).
TEST(InelasticClosedForm, StepLoadOnPerfectlyPlasticOscillator) {
  for (const double r : {0.55, 0.6, 0.75, 0.9, 0.97}) {
    for (const double period : {0.3, 1.0}) {
      for (const double sign : {1.0, -1.0}) {
        const double fy = 150.0, a0 = sign * r * fy;
        // Long past the peak: mu = 2 at r = 0.75 is reached within a period of the elastic phase.
        const std::vector<double> acc(static_cast<std::size_t>(4 * period / 0.01 * (1 + 1 / (1 - r))), a0);
        inelastic::History h;
        std::string error;
        ASSERT_TRUE(inelastic::RunHistory({acc, 0.01}, {period, 0.0, fy, 0.0}, h, error)) << error;
        const double omega = 2 * PI / period;
        SCOPED_TRACE(testing::Message() << "r " << r << " T " << period << " sign " << sign);
        EXPECT_NEAR(h.result.ductility, 1 / (2 * (1 - r)), 1e-9 * h.result.ductility);
        ASSERT_GE(h.events.size(), 1u);
        EXPECT_EQ(h.events[0].to, sign > 0 ? inelastic::YIELD_DOWN : inelastic::YIELD_UP);
        EXPECT_NEAR(std::cos(omega * h.events[0].time), 1 - 1 / r, 1e-9);
        // After the peak the force returns to the yield line at every cycle, tangentially: a touch.
        ASSERT_GE(h.events.size(), 2u);
        EXPECT_EQ(h.events[1].to, inelastic::ELASTIC);
        EXPECT_NEAR(std::fabs(h.events[1].u) / (fy / (omega * omega)), 1 / (2 * (1 - r)), 1e-9 / (1 - r));
      }
    }
  }
}

struct Case {
  double period, zeta, ratio, alpha;
};

// Every energy computed on its own: the balance closes at the end of every run, on every branch form
// (alpha = 0 first order, alpha < zeta^2 overdamped, zeta = 0, hardening).
TEST(InelasticEnergy, BalanceClosesOnElCentro) {
  NEED_EL_CENTRO();
  const inelastic::Record rec = ElCentroRecord();
  for (const double period : {0.02, 0.1, 0.5, 1.0, 3.0, 10.0}) {
    for (const double zeta : {0.0, 0.05, 0.2}) {
      for (const double alpha : {0.0, 0.001, 0.0025, 0.05, 0.5}) {
        for (const double ratio : {1.0, 0.6, 0.2, 0.03}) {
          const double fo = inelastic::ElasticPeakOf(rec, period, zeta).fo;
          inelastic::Result r;
          std::string error;
          ASSERT_TRUE(inelastic::Run(rec, {period, zeta, ratio * fo, alpha}, r, error)) << error;
          const inelastic::Energies& e = r.energy;
          SCOPED_TRACE(testing::Message() << "T " << period << " zeta " << zeta << " alpha " << alpha << " ratio " << ratio);
          EXPECT_NEAR(e.input, e.kinetic + e.damping + e.strain + e.hysteretic, 1e-9 * std::fabs(e.input));
          EXPECT_GE(e.hysteretic, -1e-9 * std::fabs(e.input));
          EXPECT_GE(e.damping, 0.0);
          if (zeta == 0) {
            EXPECT_EQ(e.damping, 0.0);
          }
          if (ratio < 1) {
            EXPECT_GT(r.excursions, 0);
          }
        }
      }
    }
  }
}

// At the elastic strength, less or more by a hair: no excursion and mu <= 1 above, exactly one and mu
// within 1e-5 of 1 below; f_o is the double-precision elastic peak, and the run's elastic peak its own.
TEST(InelasticElasticStrength, HairAboveAndBelowTheElasticPeakForce) {
  NEED_EL_CENTRO();
  const inelastic::Record rec = ElCentroRecord();
  for (const double period : {0.05, 0.2, 0.5, 1.0, 2.0, 5.0}) {
    for (const double zeta : {0.0, 0.02, 0.05, 0.2}) {
      PreciseOscillator p;
      p.period = period;
      p.zeta = zeta;
      PreciseResponse({rec.acc, rec.dt, {}, 0}, p);
      const double omega = OmegaOf(period);
      const inelastic::ElasticPeak e = inelastic::ElasticPeakOf(rec, period, zeta);
      SCOPED_TRACE(testing::Message() << "T " << period << " zeta " << zeta);
      EXPECT_NEAR(e.fo, omega * omega * p.rd.value, 1e-12 * e.fo);
      for (const double alpha : {0.0, 0.1}) {
        inelastic::Result above, below;
        std::string error;
        ASSERT_TRUE(inelastic::Run(rec, {period, zeta, e.fo * (1 + 1e-9), alpha}, above, error));
        ASSERT_TRUE(inelastic::Run(rec, {period, zeta, e.fo * (1 - 1e-6), alpha}, below, error));
        EXPECT_EQ(above.excursions, 0);
        EXPECT_LE(above.ductility, 1.0);
        EXPECT_NEAR(above.uMax, e.uo, 1e-12 * e.uo);
        EXPECT_EQ(above.plasticOffset, 0.0);
        EXPECT_EQ(below.excursions, 1);
        EXPECT_NEAR(below.ductility, 1.0, 1e-5);
      }
    }
  }
}

TEST(InelasticSpectra, ConstantDuctilityLimits) {
  NEED_EL_CENTRO();
  const inelastic::Record rec = ElCentroRecord();
  const std::vector<double> mus = {1, 1.5, 2, 4, 6};
  double pga = 0;
  for (const double a : rec.acc) pga = std::fmax(pga, std::fabs(a));
  // Rigid: C_y tends to PGA / g, for every ductility. Flexible: R_mu tends to mu (equal displacements).
  const std::vector<double> periods = {0.005, 0.001, 40.0};
  inelastic::Spectrum s;
  std::string error;
  ASSERT_TRUE(inelastic::ConstantDuctility(rec, periods, 0.05, mus, 0.0, s, error)) << error;
  for (std::size_t t = 0; t < mus.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "mu " << mus[t]);
    for (std::size_t p = 0; p < periods.size(); ++p) {
      ASSERT_TRUE(s.At(t, p).reached);
      EXPECT_NEAR(s.At(t, p).mu, mus[t], 1e-4);
    }
    const double rigid = pga / inelastic::GRAVITY;
    EXPECT_NEAR(s.At(t, 1).cy, rigid, 0.03 * rigid);
    EXPECT_LT(std::fabs(s.At(t, 1).cy - rigid), 0.5 * std::fabs(s.At(t, 0).cy - rigid));
    EXPECT_NEAR(s.At(t, 2).rMu, mus[t], 0.01 * mus[t]);
  }
  // mu = 1 is the elastic run itself.
  for (std::size_t p = 0; p < periods.size(); ++p) {
    EXPECT_EQ(s.At(0, p).mu, 1.0);
    EXPECT_EQ(s.At(0, p).rMu, 1.0);
    EXPECT_EQ(s.At(0, p).fy, s.fo[p]);
    EXPECT_EQ(s.At(0, p).excursions, 0);
  }
}

TEST(InelasticSpectra, UnreachableTargetIsFlagged) {
  NEED_EL_CENTRO();
  const inelastic::Record rec = ElCentroRecord();
  const double period = 40.0, mu = 1e6;
  inelastic::Spectrum s;
  std::string error;
  ASSERT_TRUE(inelastic::ConstantDuctility(rec, {&period, 1}, 0.05, {&mu, 1}, 0.0, s, error)) << error;
  EXPECT_FALSE(s.At(0, 0).reached);
  EXPECT_TRUE(std::isfinite(s.At(0, 0).mu));
  EXPECT_NEAR(s.At(0, 0).rMu, 1 / inelastic::ScanRatios().back(), 1e-9);
  EXPECT_EQ(inelastic::ScanRatios().size(), 688u);
}

TEST(InelasticSpectra, DuctilityDemandMatchesRunsAndIsOneAtRequalOne) {
  NEED_EL_CENTRO();
  const inelastic::Record rec = ElCentroRecord();
  const std::vector<double> periods = {0.1, 1.0}, rs = {1, 2, 5};
  inelastic::Spectrum s;
  std::string error;
  ASSERT_TRUE(inelastic::DuctilityDemand(rec, periods, 0.05, rs, 0.02, s, error)) << error;
  for (std::size_t p = 0; p < periods.size(); ++p) {
    EXPECT_EQ(s.At(0, p).mu, 1.0);
    for (std::size_t t = 1; t < rs.size(); ++t) {
      inelastic::Result r;
      ASSERT_TRUE(inelastic::Run(rec, {periods[p], 0.05, s.fo[p] / rs[t], 0.02}, r, error));
      EXPECT_EQ(s.At(t, p).mu, r.ductility);
      EXPECT_EQ(s.At(t, p).excursions, r.excursions);
      EXPECT_GT(s.At(t, p).mu, 1.0);
    }
  }
}

// The history's points and events agree with the run's summary.
TEST(InelasticHistory, EventsAlternateAndMatchTheRun) {
  NEED_EL_CENTRO();
  const inelastic::Record rec = ElCentroRecord();
  const double fo = inelastic::ElasticPeakOf(rec, 0.5, 0.05).fo;
  inelastic::History h;
  std::string error;
  ASSERT_TRUE(inelastic::RunHistory(rec, {0.5, 0.05, 0.25 * fo, 0.0}, h, error)) << error;
  inelastic::Result r;
  ASSERT_TRUE(inelastic::Run(rec, {0.5, 0.05, 0.25 * fo, 0.0}, r, error));
  EXPECT_EQ(h.result.uMax, r.uMax);
  EXPECT_EQ(h.u.size(), rec.acc.size());
  EXPECT_EQ(h.u.back(), r.uFinal);
  int entries = 0;
  inelastic::Branch at = inelastic::ELASTIC;
  double last = 0;
  for (const inelastic::Event& e : h.events) {
    EXPECT_EQ(e.from, at);
    EXPECT_NE(e.from == inelastic::ELASTIC, e.to == inelastic::ELASTIC);
    EXPECT_GE(e.time, last);
    entries += e.to != inelastic::ELASTIC;
    at = e.to;
    last = e.time;
  }
  EXPECT_EQ(entries, r.excursions);
  // The force never leaves the yield lines.
  const double fy = 0.25 * fo;
  for (const double f : h.force) EXPECT_LE(std::fabs(f), fy * (1 + 1e-9));
}

TEST(InelasticInput, BadParametersAreRefused) {
  const std::vector<double> acc = {0.0, 10.0, -5.0, 0.0};
  const inelastic::Record rec{acc, 0.01};
  struct Bad {
    inelastic::Oscillator o;
    const char* says;
  };
  const Bad bad[] = {
      {{0.0, 0.05, 10, 0}, "period"},   {{-1.0, 0.05, 10, 0}, "period"}, {{1.0, 1.0, 10, 0}, "damping"},
      {{1.0, -0.1, 10, 0}, "damping"},  {{1.0, 0.05, 10, -0.1}, "alpha"}, {{1.0, 0.05, 10, 1.0}, "alpha"},
      {{1.0, 0.05, 0.0, 0}, "yield"},   {{1.0, NAN, 10, 0}, "damping"},
  };
  for (const Bad& b : bad) {
    inelastic::Result r;
    std::string error;
    EXPECT_FALSE(inelastic::Run(rec, b.o, r, error));
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
  }
  inelastic::Spectrum s;
  std::string error;
  const std::vector<double> periods = {1.0}, lowMu = {1.0, 0.9}, badR = {2.0, 0.0};
  EXPECT_FALSE(inelastic::ConstantDuctility(rec, periods, 0.05, lowMu, 0.0, s, error));
  EXPECT_NE(error.find("ductility"), std::string::npos) << error;
  EXPECT_FALSE(inelastic::DuctilityDemand(rec, periods, 0.05, badR, 0.0, s, error));
  EXPECT_NE(error.find("reduction"), std::string::npos) << error;
  const std::vector<double> badPeriods = {1.0, 0.0};
  EXPECT_FALSE(inelastic::ConstantDuctility(rec, badPeriods, 0.05, periods, 0.0, s, error));
  EXPECT_NE(error.find("period"), std::string::npos) << error;
  EXPECT_FALSE(inelastic::ConstantDuctility(rec, periods, 0.05, periods, 1.0, s, error));
  EXPECT_NE(error.find("alpha"), std::string::npos) << error;
  EXPECT_FALSE(inelastic::ConstantDuctility(rec, periods, 1.0, periods, 0.0, s, error));
  EXPECT_NE(error.find("damping"), std::string::npos) << error;
}

}  // namespace

namespace {

// Random records (noise, bursts, square waves), periods 0.01 to 20 s, damping 0 to 0.5, alpha 0 to 0.8
// (strongly over-damped, near-critical and oscillatory yielding branches), strengths down to f_o / 300:
// the balance closes and the force never leaves the yield lines.
TEST(InelasticRandom, BalanceAndYieldLinesOnRandomRecords) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 400; ++k) {
    const int n = 50 + static_cast<int>(unit(random) * 400);
    const double dt = 0.005 + unit(random) * 0.02;
    std::vector<double> acc(static_cast<std::size_t>(n));
    for (double& a : acc) a = (unit(random) - 0.5) * 600 * (unit(random) < 0.1 ? 5 : 1);
    if (k % 7 == 0) {
      for (int i = 0; i < n; ++i) acc[static_cast<std::size_t>(i)] = i % 13 < 6 ? 200 : -150;
    }
    const double period = std::pow(10.0, -2 + unit(random) * 3.3);
    const double zeta = unit(random) < 0.2 ? 0 : unit(random) * 0.5;
    const double alpha = unit(random) < 0.4 ? 0 : std::fmin(0.8, std::pow(10.0, -4 + unit(random) * 3.9));
    const inelastic::Record rec{acc, dt};
    const double fo = inelastic::ElasticPeakOf(rec, period, zeta).fo;
    const double fy = fo * std::pow(10.0, -unit(random) * 2.5);
    inelastic::History h;
    std::string error;
    ASSERT_TRUE(inelastic::RunHistory(rec, {period, zeta, fy, alpha}, h, error)) << error;
    SCOPED_TRACE(testing::Message() << "case " << k << " T " << period << " zeta " << zeta << " alpha " << alpha
                                    << " fy/fo " << fy / fo << " dt " << dt);
    const inelastic::Energies& e = h.result.energy;
    EXPECT_NEAR(e.input, e.kinetic + e.damping + e.strain + e.hysteretic, 1e-9 * std::fabs(e.input));
    const double w2 = std::pow(OmegaOf(period), 2);
    for (std::size_t i = 0; i < h.u.size(); ++i) {
      EXPECT_LE(std::fabs(h.force[i] - alpha * w2 * h.u[i]), (1 - alpha) * fy * (1 + 1e-9));
    }
    EXPECT_TRUE(std::isfinite(h.result.uMax));
  }
}

}  // namespace
