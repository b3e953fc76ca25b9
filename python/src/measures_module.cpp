// korvab._core's measures of a record: the processing pipeline, the exact velocity and displacement,
// the Fourier spectra and the intensity and duration measures, in double precision. The package
// (korvab/_measures.py) checks the arguments and converts the values to g; the work runs with the GIL
// released. Without FFTW the functions are there and say so.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "measures_module.h"

#if KORVAB_MEASURES
#include <span>

#include "fourier.h"
#include "measures.h"
#include "pools.h"
#include "processing.h"
#include "thread_pool.h"
#endif

namespace py = pybind11;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

#if KORVAB_MEASURES

std::span<const double> Values(const DoubleArray& a) {
  return std::span<const double>(a.data(), static_cast<std::size_t>(a.size()));
}

// Copies the values into a new NumPy array. That allocates a Python object, so it is called only
// where the GIL is held, after the blocks that release it.
py::array_t<double> ArrayOf(const std::vector<double>& v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

int ThreadCount(int threads) { return threads > 0 ? threads : AvailableProcessors(); }

py::dict Process(const DoubleArray& acc, double dt, double highpass, double lowpass, int order, bool causal,
                 const std::string& baseline, int baselineOrder, double taper, bool pad, bool keepPad) {
  ProcessingOptions o;
  // An empty name passes through the whole chain and leaves o.baseline at the default of
  // ProcessingOptions; any other unknown name is refused before work starts.
  if (baseline == "mean") {
    o.baseline = BaselineKind::Mean;
  } else if (baseline == "acceleration") {
    o.baseline = BaselineKind::Acceleration;
  } else if (baseline == "displacement") {
    o.baseline = BaselineKind::Displacement;
  } else if (!baseline.empty()) {
    throw py::value_error("no baseline '" + baseline + "'");
  }
  o.baselineOrder = baselineOrder;
  o.highpass = highpass;
  o.lowpass = lowpass;
  o.order = order;
  o.causal = causal;
  o.taper = taper;
  o.pad = pad;
  o.keepPad = keepPad;
  ProcessedRecord r;
  {
    py::gil_scoped_release release;
    r = ProcessRecord(Values(acc), dt, o);
  }
  // ProcessRecord reports a refusal as text in its result; an empty text means that the record was
  // processed.
  if (!r.error.empty()) throw py::value_error(r.error);
  py::dict out;
  out["acc"] = ArrayOf(r.acc);
  out["start"] = r.start;
  out["pad_seconds"] = r.padSeconds;
  out["description"] = r.description;
  out["warnings"] = r.warnings;
  return out;
}

py::tuple Integrate(const DoubleArray& acc, double dt, const std::optional<DoubleArray>& times) {
  std::vector<double> v, d;
  {
    py::gil_scoped_release release;
    // Missing times are passed as an empty span. It is spelled out with its type because both arms
    // of the conditional must agree.
    IntegrateExactly(Values(acc), dt, times ? Values(*times) : std::span<const double>(), v, d);
  }
  return py::make_tuple(ArrayOf(v), ArrayOf(d));
}

// The jobs of a call on the pool's threads, or on the calling thread without a pool.
ForEachJob OnPool(Workers* w) {
  // A null pool gives an empty function, so whoever receives it has to test it before calling.
  if (!w) return {};
  // The function keeps only the pointer w, so it may be called only while the lease that supplied
  // the workers is alive. The local run wraps the job because RefOf takes a named callable, and it
  // lives until ForEach returns.
  return [w](int count, const std::function<void(int)>& job) {
    auto run = [&job](int i) { job(i); };
    w->ForEach(count, RefOf(run));
  };
}

py::dict Fas(const DoubleArray& acc, double dt, const std::optional<DoubleArray>& centres, double b, bool smooth,
             int threads) {
  FourierSpectrum s;
  std::vector<double> at, smoothed;
  {
    py::gil_scoped_release release;
    s = FourierOf(Values(acc), dt);
    // The pool is leased only for the smoothing; the transform itself is given no workers.
    if (smooth) {
      // The centres are copied, or made from dt when none are given, so that the same values can
      // go back to the caller as "frequencies" beside the smoothed amplitudes.
      at = centres ? std::vector<double>(centres->data(), centres->data() + centres->size()) : DefaultCentres(dt);
      PoolLease lease(ThreadCount(threads));
      smoothed = KonnoOhmachi(s, at, b, OnPool(lease.workers()));
    }
  }
  py::dict out;
  out["fft_frequencies"] = ArrayOf(s.frequencies);
  out["fas"] = ArrayOf(s.amplitudes);
  // Without smoothing these two keys are absent from the dict, not None.
  if (smooth) {
    out["frequencies"] = ArrayOf(at);
    out["smoothed"] = ArrayOf(smoothed);
  }
  return out;
}

py::dict MeasuresCall(const DoubleArray& acc, double dt, const std::optional<DoubleArray>& times, double threshold,
                      bool processed, const std::vector<std::pair<double, double>>& fractions, int threads) {
  MeasureRecord r;
  // The record refers to the caller's arrays and copies nothing; the arguments keep them alive
  // until the function returns.
  r.acc = Values(acc);
  r.dt = dt;
  if (times) r.times = Values(*times);
  MeasureOptions o;
  o.bracketThreshold = threshold;
  o.processed = processed;
  Measures m;
  std::vector<std::optional<double>> durations;
  {
    py::gil_scoped_release release;
    PoolLease lease(ThreadCount(threads));
    // The options outlive the lease, but forEach is good only inside this block, while the lease
    // holds the workers.
    o.forEach = OnPool(lease.workers());
    m = MeasuresOf(r, o);
    if (!fractions.empty()) {
      // The Arias result is computed once and shared by all the pairs, and not at all when no
      // fractions are asked for.
      const AriasResult arias = AriasOf(r);
      for (const auto& [from, to] : fractions) {
        double seconds = 0.0;
        if (SignificantDuration(r, arias, from, to, seconds)) {
          durations.emplace_back(seconds);
        } else {
          // A duration that cannot be determined still takes its place as an empty optional, which
          // becomes None, so durations[i] belongs to fractions[i].
          durations.emplace_back();
        }
      }
    }
  }
  py::dict out;
  out["arias"] = m.arias;
  // Undefined measures come back as None, so that they are not mistaken for a number. The casts to
  // py::object give both arms of the conditional one type.
  out["d5_75"] = m.durationsDefined ? py::object(py::float_(m.d5_75)) : py::none();
  out["d5_95"] = m.durationsDefined ? py::object(py::float_(m.d5_95)) : py::none();
  out["bracketed"] = m.bracketed;
  out["cav"] = m.cav;
  out["cav_std"] = m.cavStd;
  out["si"] = m.si;
  out["asi"] = m.asi;
  out["tm"] = m.tmDefined ? py::object(py::float_(m.tm)) : py::none();
  out["pga_g"] = m.pgaG;
  out["pgv_cm_s"] = m.pgvCmS;
  out["pgd_cm"] = m.pgdCm;
  out["t_pga"] = m.pgaTime;
  out["t_pgv"] = m.pgvTime;
  out["t_pgd"] = m.pgdTime;
  out["husid"] = m.husid.empty() ? py::object(py::none()) : py::object(ArrayOf(m.husid));
  out["notes"] = m.notes;
  out["durations"] = durations;
  return out;
}

#else

// Taking any positional and keyword arguments lets every call reach this message instead of
// failing first on a mismatch of signature.
[[noreturn]] void Missing(const py::args&, const py::kwargs&) {
  throw py::import_error("korvab was built without FFTW (Debian package libfftw3-dev): no processing, Fourier spectra or measures");
}

#endif

}  // namespace

void RegisterMeasures(py::module_& m) {
#if KORVAB_MEASURES
  m.def("process", &Process, py::arg("acc"), py::arg("dt"), py::arg("highpass"), py::arg("lowpass"), py::arg("order"),
        py::arg("causal"), py::arg("baseline"), py::arg("baseline_order"), py::arg("taper"), py::arg("pad"),
        py::arg("keep_pad"));
  // An optional parameter without a default must still be passed: the caller gives times=None for
  // a uniform step.
  m.def("integrate", &Integrate, py::arg("acc"), py::arg("dt"), py::arg("times"));
  m.def("fas", &Fas, py::arg("acc"), py::arg("dt"), py::arg("centres"), py::arg("b"), py::arg("smooth"),
        py::arg("threads"));
  m.def("measures", &MeasuresCall, py::arg("acc"), py::arg("dt"), py::arg("times"), py::arg("threshold"),
        py::arg("processed"), py::arg("fractions"), py::arg("threads"));
  m.attr("has_measures") = true;
#else
  // The same names exist in both builds, so looking one up succeeds and only calling it fails;
  // has_measures lets the caller ask beforehand.
  for (const char* name : {"process", "integrate", "fas", "measures"}) m.def(name, &Missing);
  m.attr("has_measures") = false;
#endif
}
