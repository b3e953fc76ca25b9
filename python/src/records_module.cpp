// korvab._core's record files: one record or many read by the readers of korvab-deck (many at once on
// the worker threads, the GIL released), the pairing of a recording's horizontal components, and the
// names of the spectral quantities' columns for the package's tables.
#include "records_module.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "pairing.h"
#include "pools.h"
#include "record_file.h"
#include "spectral_table.h"
#include "thread_pool.h"

namespace py = pybind11;

namespace {

ReadOptions OptionsOf(double dt, const std::string& units) {
  ReadOptions options;
  options.dt = dt;
  if (units == "g") options.units = Units::G;
  else if (units == "cm/s2") options.units = Units::CmPerS2;
  else if (units == "m/s2") options.units = Units::MPerS2;
  return options;
}

py::array_t<float> ArrayOf(const std::vector<float>& values) {
  py::array_t<float> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

py::dict RecordDict(const Record& r) {
  py::dict out;
  out["kind"] = KindName(r.kind);
  out["what"] = r.what;
  out["name"] = r.name;
  out["station"] = r.station;
  out["component"] = r.component;
  out["event_time"] = r.eventTime;
  const Orientation o = OrientationOf(r.component);
  out["vertical"] = o.known && o.vertical;
  out["azimuth"] = o.known && !o.vertical ? py::object(py::float_(o.azimuth)) : py::object(py::none());
  out["units"] = UnitsName(r.units);
  out["npts"] = r.npts;
  out["dt"] = r.dt;
  out["start"] = r.start;
  out["acc"] = ArrayOf(r.acc);
  out["time"] = r.times.empty() ? py::object(py::none()) : py::object(ArrayOf(r.times));
  return out;
}

// The OSError of a file that cannot be opened or read: OSError(errno, message) is the subclass of the
// errno (FileNotFoundError, PermissionError ...).
py::object OsErrorOf(const RecordResult& result) {
  PyObject* error = PyObject_CallFunction(PyExc_OSError, "is", result.errorNumber, result.error.c_str());
  if (!error) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(error);
}

// One record file; OSError when it cannot be read, ValueError when it is not a record.
py::dict ReadOne(const std::string& path, double dt, const std::string& units) {
  const ReadOptions options = OptionsOf(dt, units);
  RecordResult result;
  {
    py::gil_scoped_release release;
    result = ReadRecordFile(path, options);
  }
  if (!result) {
    if (result.unreadable) {
      py::object error = OsErrorOf(result);
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
      throw py::error_already_set();
    }
    throw py::value_error(result.error);
  }
  return RecordDict(*result.record);
}

// Many record files, read on `threads` threads (0: every processor): for each, in the paths' order,
// its record's dict, or the exception it raises alone (OSError, ValueError, MemoryError), returned, not
// raised.
py::list ReadMany(const std::vector<std::string>& paths, double dt, const std::string& units, int threads) {
  const ReadOptions options = OptionsOf(dt, units);
  std::vector<RecordResult> results(paths.size());
  std::vector<char> exhausted(paths.size(), 0);  // the memory ran out while reading it
  {
    py::gil_scoped_release release;
    const int count = static_cast<int>(paths.size());
    // A job must not throw: the worker threads run it.
    auto read = [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i);
      try {
        results[k] = ReadRecordFile(paths[k], options);
      } catch (const std::bad_alloc&) {
        results[k] = RecordResult();
        exhausted[k] = 1;
      }
    };
    const int n = std::min(threads > 0 ? threads : AvailableProcessors(), std::max(count, 1));
    PoolLease lease(n);
    if (lease.workers()) {
      lease.workers()->ForEach(count, RefOf(read));
    } else {
      for (int i = 0; i < count; ++i) read(i);
    }
  }
  py::list out;
  for (std::size_t k = 0; k < results.size(); ++k) {
    RecordResult& result = results[k];
    if (exhausted[k]) {
      out.append(py::module_::import("builtins").attr("MemoryError")(paths[k] + ": not enough memory to read it"));
    } else if (result) {
      out.append(RecordDict(*result.record));
    } else if (result.unreadable) {
      out.append(OsErrorOf(result));
    } else {
      out.append(py::module_::import("builtins").attr("ValueError")(result.error));
    }
    result = RecordResult();  // the values, once in their array, freed as the list grows
  }
  return out;
}

// The pairing of korvab-spectra over records given as (path, station, event time, component).
py::dict Pair(const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& records) {
  std::vector<Record> held(records.size());
  std::vector<const Record*> pointers;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::tie(held[i].path, held[i].station, held[i].eventTime, held[i].component) = records[i];
    pointers.push_back(&held[i]);
  }
  const ComponentPairs p = PairComponents(pointers);
  py::dict out;
  out["pairs"] = p.pairs;
  out["alone"] = p.alone;
  out["vertical"] = p.vertical;
  out["notes"] = p.notes;
  return out;
}

// The spectral quantities in the order of every table: for each, the CSV table's column and the
// results' key, and for a maximum with a time, the time's column and key (None for none).
py::list SpectralColumns() {
  py::list out;
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
    auto text = [](const char* s) { return s ? py::object(py::str(s)) : py::object(py::none()); };
    out.append(py::make_tuple(c.csv, c.python, text(c.csvTime), text(c.pythonTime)));
  }
  return out;
}

}  // namespace

void RegisterRecords(py::module_& m) {
  m.def("read_record", &ReadOne, py::arg("path"), py::arg("dt"), py::arg("units"));
  m.def("read_records", &ReadMany, py::arg("paths"), py::arg("dt"), py::arg("units"), py::arg("threads"));
  m.def("pair_components", &Pair, py::arg("records"));
  m.def("spectral_columns", &SpectralColumns);
}
