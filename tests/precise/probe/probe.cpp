// Reads requests on standard input and answers each on one line, in hexadecimal floats, for the
// Python tests that check the double-precision oscillator against references of their own:
//   coef OMEGA ZETA H             -> the eight coefficients of the step matrix
//   peaks FILE DT FREE T ZETA     -> the continuous and the point peaks with their times, of the
//                                    record of doubles (cm/s^2) in FILE
#include <cstdio>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "oscillator.h"
#include "step_matrix.h"

int main() {
  std::string line;
  std::vector<double> acc;
  std::string loaded;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "coef") {
      double omega, zeta, h;
      in >> omega >> zeta >> h;
      const StepMatrix m = StepMatrixOf(omega, zeta, h);
      std::printf("%a %a %a %a %a %a %a %a\n", m.A11, m.A12, m.A21, m.A22, m.B0X, m.B1X, m.B0V, m.B1V);
    } else if (what == "peaks") {
      std::string file;
      PreciseOscillator o;
      PreciseRecord r;
      in >> file >> r.dt >> r.freeSteps >> o.period >> o.zeta;
      if (file != loaded) {
        std::ifstream f(file, std::ios::binary | std::ios::ate);
        acc.assign(static_cast<std::size_t>(f.tellg()) / sizeof(double), 0.0);
        f.seekg(0);
        f.read(reinterpret_cast<char*>(acc.data()), static_cast<std::streamsize>(acc.size() * sizeof(double)));
        loaded = file;
      }
      r.acc = acc;
      PreciseResponse(r, o);
      std::printf("%a %a %a %a %a %a %a %a %a %a %a %a\n", o.rd.value, o.rd.time, o.rv.value, o.rv.time, o.aa.value,
                  o.aa.time, o.rdPoints.value, o.rdPoints.time, o.rvPoints.value, o.rvPoints.time, o.aaPoints.value,
                  o.aaPoints.time);
    }
    std::fflush(stdout);
  }
  return 0;
}
