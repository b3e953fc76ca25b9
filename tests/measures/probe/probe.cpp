// Reads requests on standard input and answers each on one line, for the Python tests that check the
// filters against scipy:
//   butter ORDER FC HIGHPASS FS           -> the sections, b0 b1 b2 1 a1 a2 each, in hexadecimal floats
//   filter IN OUT ORDER FC HIGHPASS FS CAUSAL TAPER
//                                        -> the doubles of IN tapered, then filtered, written to OUT
//   baseline IN OUT DT ORDER DISPLACEMENT -> the doubles of IN less their baseline, written to OUT
//   fourier IN OUT DT B                  -> OUT: the frequencies, the amplitudes, the smoothing at the
//                                           default centres and the mean period (or NaN), as doubles
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "filters.h"
#include "fourier.h"
#include <cmath>

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    int order = 0, highpass = 0, causal = 0;
    double fc = 0, fs = 0, taper = 0;
    std::string input, output;
    if (what == "filter" || what == "baseline" || what == "fourier") in >> input >> output;
    auto load = [&] {
      std::ifstream f(input, std::ios::binary | std::ios::ate);
      std::vector<double> data(static_cast<std::size_t>(f.tellg()) / sizeof(double));
      f.seekg(0);
      f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(double)));
      return data;
    };
    auto save = [&](const std::vector<double>& data) {
      std::ofstream o(output, std::ios::binary);
      o.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(double)));
    };
    if (what == "fourier") {
      double dt, b;
      in >> dt >> b;
      const std::vector<double> data = load();
      const FourierSpectrum spectrum = FourierOf(data, dt);
      std::vector<double> out = spectrum.frequencies;
      out.insert(out.end(), spectrum.amplitudes.begin(), spectrum.amplitudes.end());
      const std::vector<double> smoothed = KonnoOhmachi(spectrum, DefaultCentres(dt), b);
      out.insert(out.end(), smoothed.begin(), smoothed.end());
      double tm;
      out.push_back(MeanPeriod(spectrum, tm) ? tm : std::nan(""));
      save(out);
      std::printf("ok %zu %zu\n", spectrum.frequencies.size(), smoothed.size());
      std::fflush(stdout);
      continue;
    }
    if (what == "baseline") {
      double dt;
      int displacement;
      in >> dt >> order >> displacement;
      std::vector<double> data = load();
      std::string error;
      if (RemoveBaseline(data, dt, order, displacement != 0, error)) {
        save(data);
        std::printf("ok\n");
      } else {
        std::printf("error %s\n", error.c_str());
      }
      std::fflush(stdout);
      continue;
    }
    in >> order >> fc >> highpass >> fs;
    if (what == "filter") in >> causal >> taper;
    std::string error;
    const std::vector<Section> sections = ButterworthSections(order, fc, highpass != 0, fs, error);
    if (!error.empty()) {
      std::printf("error %s\n", error.c_str());
    } else if (what == "butter") {
      for (const Section& s : sections) std::printf("%a %a %a %a %a %a ", s.b0, s.b1, s.b2, 1.0, s.a1, s.a2);
      std::printf("\n");
    } else {
      std::vector<double> data = load();
      Taper(data, taper);
      if (causal) {
        FilterCausal(sections, data);
      } else {
        FilterAcausal(sections, data);
      }
      save(data);
      std::printf("ok\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
