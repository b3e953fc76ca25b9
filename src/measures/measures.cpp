#include "measures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fourier.h"
#include "ground_motion.h"
#include "precise_kernel.h"

namespace {

constexpr double CM_PER_G = 981.0;
constexpr double TWO_PI = 6.283185307179586476925286766559;

// The record in cm/s^2 for the double-precision oscillator; `cm` holds its values.
PreciseRecord InCentimetres(const MeasureRecord& r, std::vector<double>& cm) {
  cm.resize(r.acc.size());
  for (std::size_t i = 0; i < cm.size(); ++i) cm[i] = r.acc[i] * CM_PER_G;
  PreciseRecord pr;
  pr.acc = cm;
  pr.dt = r.dt;
  pr.times = r.times;
  return pr;
}

// The continuous peak displacement (cm) at 5 % damping of every period from `from` to `to` hundredths
// of a second, one job a batch of the kernel's lanes; `beside`, when given, as one more job, the first.
std::vector<PreciseOscillator> SpectrumAtFivePercent(const PreciseRecord& pr, int from, int to, const ForEachJob& forEach,
                                                     const std::function<void()>& beside = {}) {
  std::vector<PreciseOscillator> tasks;
  for (int j = from; j <= to; ++j) {
    PreciseOscillator o;
    o.period = j / 100.0;
    o.zeta = 0.05;
    tasks.push_back(o);
  }
  const PreciseKernel& kernel = *BestPreciseKernel();
  const std::size_t lanes = static_cast<std::size_t>(kernel.lanes);
  const int jobs = static_cast<int>((tasks.size() + lanes - 1) / lanes), extra = beside ? 1 : 0;
  RunJobs(forEach, jobs + extra, [&](int i) {
    if (i < extra) {
      beside();
      return;
    }
    const std::size_t first = static_cast<std::size_t>(i - extra) * lanes;
    PreciseResponses(pr, std::span<PreciseOscillator>(tasks.data() + first, std::min(lanes, tasks.size() - first)), kernel);
  });
  return tasks;
}

// The trapezoid rule over the oscillators [0, count).
template <typename F>
double Trapezoid(const std::vector<PreciseOscillator>& tasks, std::size_t count, F value) {
  double sum = 0.0;
  for (std::size_t j = 0; j + 1 < count; ++j) {
    sum += (tasks[j + 1].period - tasks[j].period) * (value(tasks[j]) + value(tasks[j + 1])) / 2.0;
  }
  return sum;
}

// SI and ASI from the oscillators from 0.10 s to 2.50 s; ASI takes the first 41, to 0.50 s.
SpectrumIntensities IntensitiesOf(const std::vector<PreciseOscillator>& tasks) {
  SpectrumIntensities out;
  out.si = Trapezoid(tasks, tasks.size(), [](const PreciseOscillator& o) { return TWO_PI / o.period * o.rd.value; });
  out.asi = Trapezoid(tasks, 41, [](const PreciseOscillator& o) {
    const double w = TWO_PI / o.period;
    return w * w * o.rd.value / CM_PER_G;
  });
  return out;
}

}  // namespace

SpectrumIntensities SpectrumIntensitiesOf(const MeasureRecord& record, const ForEachJob& forEach) {
  std::vector<double> cm;
  return IntensitiesOf(SpectrumAtFivePercent(InCentimetres(record, cm), 10, 250, forEach));
}

Measures MeasuresOf(const MeasureRecord& r, const MeasureOptions& options) {
  Measures m;
  std::vector<double> cm;
  const PreciseRecord pr = InCentimetres(r, cm);
  // Everything but the spectrum intensities, as one job beside their oscillators.
  const auto rest = [&] {
    const AriasResult arias = AriasOf(r);
    m.arias = arias.arias;
    m.husid = arias.husid;
    m.durationsDefined =
        SignificantDuration(r, arias, 0.05, 0.75, m.d5_75) && SignificantDuration(r, arias, 0.05, 0.95, m.d5_95);
    if (!m.durationsDefined) m.notes.push_back("the significant durations are undefined: the record has no intensity");
    if (!BracketedDuration(r, options.bracketThreshold, m.bracketed)) {
      char note[96];
      std::snprintf(note, sizeof note, "the bracketed duration is 0 s: |a| never reaches %g g", options.bracketThreshold);
      m.notes.push_back(note);
    }
    m.cav = CavOf(r);
    m.cavStd = StandardizedCavOf(r);
    if (r.times.empty()) {
      m.tmDefined = MeanPeriod(FourierOf(r.acc, r.dt), m.tm);
      if (!m.tmDefined) m.notes.push_back("the mean period is undefined: no Fourier amplitude from 0.25 to 20 Hz");
    } else {
      m.notes.push_back("the mean period needs a uniform step");
    }
    const PreciseGroundMotion g = GroundMotionOf(pr);
    m.pgaG = g.pga.value / CM_PER_G;
    m.pgvCmS = g.pgv.value;
    m.pgdCm = g.pgd.value;
    m.pgaTime = g.pga.time;
    m.pgvTime = g.pgv.time;
    m.pgdTime = g.pgd.time;
    if (!options.processed) {
      m.notes.push_back("PGV and PGD are integrated from the record as given, without baseline correction");
    }
  };
  const SpectrumIntensities si = IntensitiesOf(SpectrumAtFivePercent(pr, 10, 250, options.forEach, rest));
  m.si = si.si;
  m.asi = si.asi;
  return m;
}
