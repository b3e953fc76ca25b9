// The yielding oscillators for Python: the constant-ductility and constant-strength spectra and one
// run's histories (src/inelastic), on float64 accelerations in cm/s**2 at a uniform step. The package
// (korvab/_inelastic.py) checks and converts the arguments; the work runs with the GIL released, on the
// module's worker threads.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "inelastic.h"
#include "inelastic_module.h"
#include "pools.h"

namespace py = pybind11;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A view of the array's own buffer, without a copy, so the array must outlive it. DoubleArray's
// c_style flag makes the values contiguous in row order, which reading size() values from data()
// relies on.
std::span<const double> Values(const DoubleArray& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// The spectra of one kind: "ductility" (constant ductility, targets the ductilities) or "strength"
// (constant strength, targets the strength reductions R). Arrays of shape (target, period).
py::dict Spectrum(const DoubleArray& acc, double dt, const DoubleArray& periods, double zeta, const DoubleArray& targets,
                  double alpha, const std::string& kind, int threads) {
  // Refusing other names here lets the choice further down take anything but "ductility" to mean
  // "strength".
  if (kind != "ductility" && kind != "strength") throw py::value_error("no spectrum of kind '" + kind + "'");
  const inelastic::Record record{Values(acc), dt};
  inelastic::Spectrum s;
  std::string error;
  bool ok = false;
  {
    // Until the closing brace no Python object may be created or changed, so the inputs are read
    // through views and the results go into plain C++ storage. Destructors run in reverse order:
    // the lease ends first, then the GIL is taken back, also when an exception leaves the block.
    py::gil_scoped_release release;
    // Zero or a negative count asks for as many threads as there are available processors.
    PoolLease lease(threads > 0 ? threads : AvailableProcessors());
    ok = kind == "ductility"
             ? inelastic::ConstantDuctility(record, Values(periods), zeta, Values(targets), alpha, s, error, lease.workers())
             : inelastic::DuctilityDemand(record, Values(periods), zeta, Values(targets), alpha, s, error, lease.workers());
  }
  if (!ok) throw py::value_error(error);
  const py::ssize_t nt = targets.size(), np = periods.size();
  const std::vector<py::ssize_t> shape{nt, np};
  py::array_t<bool> reached(shape);
  py::array_t<int> excursions(shape);
  // The two tables run in parallel: names[k] is the key under which fields[k] is returned. A new
  // entry goes into both at the same position, since the loop takes its count from names alone and
  // would otherwise read past the end of fields.
  const char* const names[] = {"cy", "r_mu", "fy", "mu", "u_max", "t_max", "u_residual", "u_final", "hysteretic"};
  double inelastic::Ordinate::*const fields[] = {
      &inelastic::Ordinate::cy,         &inelastic::Ordinate::rMu,       &inelastic::Ordinate::fy,
      &inelastic::Ordinate::mu,         &inelastic::Ordinate::uMax,      &inelastic::Ordinate::tMax,
      &inelastic::Ordinate::uResidual,  &inelastic::Ordinate::uFinal,    &inelastic::Ordinate::hysteretic};
  py::dict out;
  for (std::size_t k = 0; k < std::size(names); ++k) {
    py::array_t<double> a(shape);
    double* d = a.mutable_data();
    // The flat index is copied as it stands, so the ordinates must lie target by target with the
    // periods running fastest. With 3 periods, i = 4 is target 1, period 1, counted from 0.
    for (std::size_t i = 0; i < s.ordinates.size(); ++i) d[i] = s.ordinates[i].*fields[k];
    out[names[k]] = a;
  }
  // These two fields are a flag and a count, not doubles, so they cannot go through the table of
  // member pointers and have arrays of their own types.
  for (std::size_t i = 0; i < s.ordinates.size(); ++i) {
    reached.mutable_data()[i] = s.ordinates[i].reached;
    excursions.mutable_data()[i] = s.ordinates[i].excursions;
  }
  out["reached"] = reached;
  out["excursions"] = excursions;
  // These hold one value a period, whatever the number of targets. The copies run over the length
  // of the source vectors, so none of them may hold more than np values.
  py::array_t<double> fo(np), uo(np);
  py::array_t<int> tried(np);
  std::copy(s.fo.begin(), s.fo.end(), fo.mutable_data());
  std::copy(s.uo.begin(), s.uo.end(), uo.mutable_data());
  std::copy(s.strengthsTried.begin(), s.strengthsTried.end(), tried.mutable_data());
  out["fo"] = fo;
  out["uo"] = uo;
  out["strengths_tried"] = tried;
  out["events"] = s.events;
  out["intervals"] = s.intervals;
  out["runs"] = s.runs;
  return out;
}

// One run from rest: the histories at the record's points, its events and its summary.
py::dict History(const DoubleArray& acc, double dt, double period, double zeta, double fy, double alpha) {
  const inelastic::Record record{Values(acc), dt};
  inelastic::History h;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    // A single oscillator needs no pool: the run stays on the calling thread, and the GIL is
    // released only so that other Python threads can go on.
    ok = inelastic::RunHistory(record, {period, zeta, fy, alpha}, h, error);
  }
  if (!ok) throw py::value_error(error);
  // The length of u sizes all the point histories, so v, force and branch may not be longer than
  // it. The events have a length of their own, and a run without events gives four empty arrays.
  const py::ssize_t n = static_cast<py::ssize_t>(h.u.size()), ne = static_cast<py::ssize_t>(h.events.size());
  py::array_t<double> u(n), v(n), force(n), eventTime(ne), eventU(ne);
  py::array_t<signed char> branch(n), eventFrom(ne), eventTo(ne);
  std::copy(h.u.begin(), h.u.end(), u.mutable_data());
  std::copy(h.v.begin(), h.v.end(), v.mutable_data());
  std::copy(h.force.begin(), h.force.end(), force.mutable_data());
  std::copy(h.branch.begin(), h.branch.end(), branch.mutable_data());
  for (py::ssize_t i = 0; i < ne; ++i) {
    const inelastic::Event& e = h.events[static_cast<std::size_t>(i)];
    eventTime.mutable_data()[i] = e.time;
    // The branches go out as one-byte integers, so their values must stay within -128 to 127.
    eventFrom.mutable_data()[i] = static_cast<signed char>(e.from);
    eventTo.mutable_data()[i] = static_cast<signed char>(e.to);
    eventU.mutable_data()[i] = e.u;
  }
  const inelastic::Result& r = h.result;
  py::dict out;
  out["u"] = u;
  out["v"] = v;
  out["force"] = force;
  out["branch"] = branch;
  out["event_time"] = eventTime;
  out["event_from"] = eventFrom;
  out["event_to"] = eventTo;
  out["event_u"] = eventU;
  out["u_max"] = r.uMax;
  out["t_max"] = r.tMax;
  out["uy"] = r.uy;
  out["mu"] = r.ductility;
  out["plastic_offset"] = r.plasticOffset;
  out["u_final"] = r.uFinal;
  out["excursions"] = r.excursions;
  out["input_energy"] = r.energy.input;
  out["kinetic_energy"] = r.energy.kinetic;
  out["damping_energy"] = r.energy.damping;
  out["strain_energy"] = r.energy.strain;
  out["hysteretic_energy"] = r.energy.hysteretic;
  out["intervals"] = r.intervals;
  return out;
}

}  // namespace

void RegisterInelastic(py::module_& m) {
  // The names are bound by position and must follow the parameters of the function: "damping" is
  // its zeta. None has a default, so a caller has to give every argument.
  m.def("inelastic_spectrum", &Spectrum, py::arg("acc"), py::arg("dt"), py::arg("periods"), py::arg("damping"),
        py::arg("targets"), py::arg("alpha"), py::arg("kind"), py::arg("threads"));
  m.def("inelastic_history", &History, py::arg("acc"), py::arg("dt"), py::arg("period"), py::arg("damping"),
        py::arg("fy"), py::arg("alpha"));
}
