// Reads requests on standard input and answers each on one line, in hexadecimal floats, for the
// Python tests that check the yielding oscillator against references of their own:
//   load FILE DT                   the record of doubles (cm/s^2) in FILE, at step DT
//   run T ZETA FY ALPHA            -> uMax tMax uy mu plasticOffset uFinal excursions events
//                                     input kinetic damping strain hysteretic
//   elastic T ZETA                 -> uo fo
//   ductility T ZETA ALPHA MU      -> reached cy rMu mu uMax uResidual
//   error: ...                     on a refused request
#include <cstdio>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "inelastic.h"

int main() {
  std::string line;
  std::vector<double> acc;
  inelastic::Record rec;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string what, error;
    in >> what;
    if (what == "load") {
      std::string file;
      in >> file >> rec.dt;
      std::ifstream f(file, std::ios::binary | std::ios::ate);
      acc.assign(static_cast<std::size_t>(f.tellg()) / sizeof(double), 0.0);
      f.seekg(0);
      f.read(reinterpret_cast<char*>(acc.data()), static_cast<std::streamsize>(acc.size() * sizeof(double)));
      rec.acc = acc;
      std::printf("%zu\n", acc.size());
    } else if (what == "run") {
      inelastic::Oscillator o;
      in >> o.period >> o.zeta >> o.fy >> o.alpha;
      inelastic::Result r;
      if (!inelastic::Run(rec, o, r, error)) {
        std::printf("error: %s\n", error.c_str());
      } else {
        const inelastic::Energies& e = r.energy;
        std::printf("%a %a %a %a %a %a %d %lld %a %a %a %a %a\n", r.uMax, r.tMax, r.uy, r.ductility, r.plasticOffset,
                    r.uFinal, r.excursions, r.events, e.input, e.kinetic, e.damping, e.strain, e.hysteretic);
      }
    } else if (what == "elastic") {
      double period, zeta;
      in >> period >> zeta;
      const inelastic::ElasticPeak e = inelastic::ElasticPeakOf(rec, period, zeta);
      std::printf("%a %a\n", e.uo, e.fo);
    } else if (what == "ductility") {
      double period, zeta, alpha, mu;
      in >> period >> zeta >> alpha >> mu;
      inelastic::Spectrum s;
      if (!inelastic::ConstantDuctility(rec, {&period, 1}, zeta, {&mu, 1}, alpha, s, error)) {
        std::printf("error: %s\n", error.c_str());
      } else {
        const inelastic::Ordinate& d = s.At(0, 0);
        std::printf("%d %a %a %a %a %a\n", d.reached ? 1 : 0, d.cy, d.rMu, d.mu, d.uMax, d.uResidual);
      }
    }
    std::fflush(stdout);
  }
  return 0;
}
