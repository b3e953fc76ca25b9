/*
 * Processes records before their spectra, if asked, and writes the side tables: intensity
 * measures, Fourier amplitudes and constant-ductility spectra, as CSV or JSON lines. Process comes
 * first, because it swaps the caller's record pointers for processed copies, and WriteTables finds
 * the double values and the processing text of a copy by its address. Tables are written by
 * WriteTables but put in place by Commit, while saved records are put in place one by one inside
 * Process. The steps print their own errors and return 0 for success, 1 when an output fails and 2
 * when a record or request is refused.
 */
#include "extras.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fourier.h"
#include "inelastic.h"
#include "measures.h"
#include "spectra_options.h"

namespace fs = std::filesystem;

namespace {


constexpr double G_CM = 981.0;


std::string Shortest(double v) {
  // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // the conversion cannot run out of room. to_chars writes no terminating zero; the returned
  // pointer gives the length.
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Must agree with the factors of AccelerationsInCm, so that processed and unprocessed records are
// on one scale in cm/s2.
double ToCm(Units units) { return units == Units::G ? G_CM : units == Units::MPerS2 ? 100.0 : 1.0; }

// A record's values in its own units, in double: the processed ones, or those read.
std::vector<double> ValuesOf(const Record& r, const DoubleAccelerations& processed, double factor) {
  std::vector<double> out;
  // The result is in the record's units times factor. Processed values are stored in cm/s2, so
  // they are first divided by ToCm; when factor is ToCm itself, f is 1 and the stored values come
  // out unchanged.
  if (const auto it = processed.find(&r); it != processed.end()) {
    out = it->second;
    const double f = factor / ToCm(r.units);
    for (double& v : out) v *= f;
  } else {
    out.reserve(r.acc.size());
    // Widened before the multiplication, so the product is not rounded to float.
    for (float v : r.acc) out.push_back(static_cast<double>(v) * factor);
  }
  return out;
}

// The rows of one extra table, CSV or JSON lines.
class TableText {
 public:
  // A row is built by one call per column, in the order of columns, and closed with End. The calls
  // carry no column names, so a changed column list needs the same change in the calls.
  TableText(TableFormat format, std::vector<std::string> columns) : format_(format), columns_(std::move(columns)) {}
  std::string Header() const {
    // JSON lines repeat the column names in every row, so there is no header to write.
    if (format_ == TableFormat::Json) return "";
    std::string line;
    for (std::size_t k = 0; k < columns_.size(); ++k) line += (k ? "," : "") + columns_[k];
    return line + "\n";
  }
  void Text(const std::string& t) {
    Begin();
    if (format_ == TableFormat::Csv) {
      // A CSV text is quoted only if it holds a comma, a quote or a line break, and quotes inside
      // it are doubled: a,"b" becomes "a,""b""".
      if (t.find_first_of(",\"\r\n") == std::string::npos) {
        out_ += t;
      } else {
        out_ += '"';
        for (char c : t) out_ += c == '"' ? std::string("\"\"") : std::string(1, c);
        out_ += '"';
      }
    } else {
      Json(t);
    }
  }
  // A real as the shortest decimal of the double, or empty (null) for NaN.
  void Real(double v) {
    Begin();
    // Begin has already written the comma or the name, so a CSV cell left empty still holds its
    // place in the row.
    if (std::isnan(v)) {
      if (format_ == TableFormat::Json) out_ += "null";
      return;
    }
    out_ += Shortest(v);
  }
  void Integer(long long v) {
    Begin();
    out_ += std::to_string(v);
  }
  void Bool(bool v) {
    Begin();
    out_ += v ? "true" : "false";
  }
  // Resets the column count, without which the next row would begin with a comma and run past the
  // column names.
  void End() {
    out_ += format_ == TableFormat::Csv ? "\n" : "}\n";
    column_ = 0;
  }
  // A reference that can be written to: WriteTables puts the header in through it, which has to
  // happen before the first row.
  std::string& Bytes() { return out_; }

 private:
  // Writes what comes before a value: a comma from the second cell on, and in JSON the opening
  // brace and the column's name. columns_ is indexed without a check, so a row must not have more
  // cells than there are columns.
  void Begin() {
    if (format_ == TableFormat::Csv) {
      if (column_) out_ += ',';
    } else {
      out_ += column_ ? "," : "{";
      Json(columns_[column_]);
      out_ += ':';
    }
    ++column_;
  }
  void Json(const std::string& t) {
    out_ += '"';
    for (unsigned char c : t) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out_ += escape;
      } else {
        out_ += static_cast<char>(c);
      }
    }
    out_ += '"';
  }
  TableFormat format_;
  std::vector<std::string> columns_;
  std::string out_;
  std::size_t column_ = 0;
};

// Without workers the result is an empty function, which the measures and the smoothing receive as
// it is.
ForEachJob OnWorkers(Workers* w) {
  if (!w) return {};
  return [w](int count, const std::function<void(int)>& job) {
    // RefOf keeps a plain void pointer, which the address of the const job does not convert to, so
    // a local lambda stands in. It lives until ForEach returns, when the jobs are done.
    auto run = [&job](int i) { job(i); };
    w->ForEach(count, RefOf(run));
  };
}

// Notes a and b give "a; b"; no notes give an empty cell.
std::string Joined(const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& n : notes) out += (out.empty() ? "" : "; ") + n;
  return out;
}

// A processed record as a file: '#' lines saying what was done, then time and value in the record's
// units, each %.17g (the double itself); or PEER AT2 in g, 7 significant digits, five values a line.
std::string SavedText(const Record& r, const std::vector<double>& values, const std::string& processing,
                      SaveFormat format) {
  // values must still be in the record's own units, as the AT2 branch converts them to g and the
  // other writes them unconverted. Names and paths are added to the string directly, since the
  // fixed line buffer is meant for numbers.
  std::string out;
  char line[128];
  if (format == SaveFormat::At2) {
    out += "PEER-FORMAT RECORD PROCESSED BY KORVAB-SPECTRA\n";
    out += (r.name.empty() ? r.path : r.name) + ", processed: " + processing + "\n";
    out += "ACCELERATION TIME SERIES IN UNITS OF G\n";
    std::snprintf(line, sizeof line, "NPTS=%8zu, DT=%.9g SEC\n", values.size(), r.dt);
    out += line;
    const double toG = UnitsToG(r.units);
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::snprintf(line, sizeof line, "%15.6E", values[i] * toG);
      out += line;
      // Breaks after every fifth value and after the last: 12 values make lines of 5, 5 and 2, and
      // 10 values end with a single break, as both conditions are met by the same value. The start
      // time is not written in this format.
      if (i % 5 == 4 || i + 1 == values.size()) out += '\n';
    }
    return out;
  }
  out += "# " + r.path + (r.name.empty() ? "" : ": " + r.name) + "\n";
  out += "# processed by korvab-spectra: " + processing + "\n";
  out += std::string("# time (s) and acceleration (") + UnitsName(r.units) + "), " + std::to_string(values.size()) +
         " points at a step of " + Shortest(r.dt) + " s\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The time as the shortest decimal that reads back to it, the value as %.17g.
    std::snprintf(line, sizeof line, " %.17g\n", values[i]);
    // Each time is worked out from its index and not by adding up steps, so rounding does not pile
    // up along the record.
    out += Shortest(r.start + static_cast<double>(i) * r.dt) + line;
  }
  return out;
}

}  // namespace

// Puts the table's name between the stem and a new extension: out/a.csv gives out/a.measures.csv.
std::string ExtraTableName(const std::string& output, const char* table, TableFormat format) {
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  // A dot counts as the start of an extension only inside the last path component and not as its
  // first character after a slash. So runs.v2/table keeps its whole name and gives
  // runs.v2/table.fas.csv, and out/.spectra is not cut to nothing.
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = extension ? output.substr(0, dot) : output;
  return stem + "." + table + (format == TableFormat::Json ? ".json" : ".csv");
}

// The record's directory and extension are dropped, so a/x.txt and b/x.AT2 end up under one name;
// Process checks for that before it saves anything. A leading dot is kept as part of the name.
std::string SavedRecordName(const std::string& dir, const std::string& recordPath, SaveFormat format) {
  std::string stem = fs::path(recordPath).filename().string();
  if (const std::size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  return (fs::path(dir) / (stem + (format == SaveFormat::At2 ? ".processed.AT2" : ".processed.txt"))).string();
}

// Names come from the same functions that Process and WriteTables use. A table added to
// WriteTables needs its line here too, under the same condition, or this list no longer matches
// what is written.
std::vector<std::string> ExtraOutputNames(const ExtrasRequest& r, const std::string& output, TableFormat format,
                                          const std::vector<std::string>& inputs) {
  std::vector<std::string> names;
  if (r.measures) names.push_back(ExtraTableName(output, "measures", format));
  if (r.fas) names.push_back(ExtraTableName(output, "fas", format));
  if (!r.ductility.empty()) names.push_back(ExtraTableName(output, "ductility", format));
  if (!r.saveProcessed.empty()) {
    for (const std::string& in : inputs) names.push_back(SavedRecordName(r.saveProcessed, in, r.saveFormat));
  }
  return names;
}

Extras::Extras(const ExtrasRequest& request, TableFormat format, const std::string& output, Workers* workers)
    : request_(request), format_(format), output_(output), workers_(workers) {}

Extras::~Extras() = default;

// The entry joins outputs_ before it is opened and stays there on failure, so a caller that gets a
// nonzero result must stop and not go on to Commit. The error is already printed by then.
int Extras::Open(const std::string& name, CommandOutput*& out) {
  out = &outputs_.emplace_back();
  std::string error;
  if (!out->Open(name, error)) {
    std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// On success each pointer in records leads to a processed copy held in processed_, so the list
// must not be used after this object is gone. Without processing the list is left as it was.
int Extras::Process(std::vector<const Record*>& records) {
  if (!request_.process) return 0;
  const ProcessingOptions& o = request_.processing;
  const std::string text = ProcessingText(o);
  if (!request_.saveProcessed.empty()) {
    // Two records saved under one name would leave one of them unsaved.
    std::unordered_map<std::string, const Record*> saved;
    for (const Record* r : records) {
      const std::string name = SavedRecordName(request_.saveProcessed, r->path, request_.saveFormat);
      // emplace does not replace an entry, so on a clash it->second is still the first record of
      // that name, and the message can give both paths.
      if (const auto [it, fresh] = saved.emplace(name, r); !fresh) {
        std::fprintf(stderr, "korvab-spectra: --save-processed: %s and %s would both be saved as %s\n",
                     it->second->path.c_str(), r->path.c_str(), name.c_str());
        return 2;
      }
    }
  }
  // Every record first, so that a refusal leaves nothing half done.
  std::vector<ProcessedRecord> results(records.size());
  // May run on several threads, so it writes only results[i] and prints nothing. Errors wait there
  // as text for the loop below, which reports them in the order of the records.
  auto one = [&](int i) {
    const Record& r = *records[static_cast<std::size_t>(i)];
    if (!r.times.empty()) {
      results[static_cast<std::size_t>(i)].error = "processing needs a uniform step: the record has times of its own";
      return;
    }
    const std::vector<double> acc(r.acc.begin(), r.acc.end());
    results[static_cast<std::size_t>(i)] = ProcessRecord(acc, r.dt, o);
  };
  if (workers_) {
    workers_->ForEach(static_cast<int>(records.size()), RefOf(one));
  } else {
    for (int i = 0; i < static_cast<int>(records.size()); ++i) one(i);
  }
  // Goes on after a failure, so that one run names every record that cannot be processed, then
  // returns before anything is saved or replaced.
  int status = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ProcessedRecord& p = results[i];
    if (!p.error.empty()) {
      std::fprintf(stderr, "korvab-spectra: %s: cannot process: %s\n", records[i]->path.c_str(), p.error.c_str());
      status = 2;
      continue;
    }
    for (const std::string& w : p.warnings) {
      std::fprintf(stderr, "korvab-spectra: warning: %s: %s\n", records[i]->path.c_str(), w.c_str());
    }
  }
  if (status) return status;
  if (!request_.saveProcessed.empty()) {
    std::error_code ec;
    // Makes the last directory of the path only, so its parent must exist. A directory already
    // there is no error; the second test catches something else under that name.
    fs::create_directory(request_.saveProcessed, ec);
    if (ec || !fs::is_directory(request_.saveProcessed)) {
      std::fprintf(stderr, "korvab-spectra: --save-processed %s: not a directory it can make%s%s\n",
                   request_.saveProcessed.c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
      return 1;
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    ProcessedRecord& p = results[i];
    // The address of r is the key in text_ and accelerations_ and goes into the caller's list, so
    // processed_ has to be a container whose elements stay in place as it grows.
    Record& r = processed_.emplace_back(*records[i]);
    // p.start is an offset from the old first point, so adding it keeps times on the record's own
    // clock: a record starting at 10 s with an offset of 0.5 then starts at 10.5.
    r.start = records[i]->start + p.start;
    r.npts = static_cast<int>(p.acc.size());
    // The copy holds the values rounded to float; the doubles themselves are kept in
    // accelerations_ further down.
    r.acc.assign(p.acc.begin(), p.acc.end());
    text_[&r] = text;
    if (!request_.saveProcessed.empty()) {
      // Put in place at once: a folder of records would hold too many files open until the end.
      CommandOutput out;
      std::string error;
      // The three steps stop at the first that fails. Files of earlier records are in place by
      // then and stay there.
      if (!out.Open(SavedRecordName(request_.saveProcessed, r.path, request_.saveFormat), error) ||
          !out.Write(SavedText(r, p.acc, text, request_.saveFormat), error) || !out.Commit(error)) {
        std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
        return 1;
      }
    }
    // Only after saving, because SavedText takes the values in the record's units. The move then
    // empties p.acc, so nothing may read it later.
    const double toCm = ToCm(r.units);
    for (double& v : p.acc) v *= toCm;
    accelerations_[&r] = std::move(p.acc);
    records[i] = &r;
  }
  return 0;
}

// Finds text only for the copies made by Process; any other record, even the original of a copy,
// gives an empty string.
std::string Extras::ProcessingOf(const Record& record) const {
  const auto it = text_.find(&record);
  return it == text_.end() ? std::string() : it->second;
}

// Takes the list as Process left it. Each table is built whole in memory and opened after that, so
// an error while computing one leaves its file unopened. Nothing is in place until Commit.
int Extras::WriteTables(const std::vector<const Record*>& records, const std::vector<double>& periods,
                        const std::vector<double>& damping) {
  const ForEachJob forEach = OnWorkers(workers_);
  auto write = [&](const char* table, const std::string& bytes) {
    CommandOutput* out = nullptr;
    std::string error;
    // Open has printed its own message, so just the failure of Write is reported here.
    if (Open(ExtraTableName(output_, table, format_), out)) return 1;
    if (!out->Write(bytes, error)) {
      std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
      return 1;
    }
    return 0;
  };
  if (request_.measures) {
    TableText t(format_, {"file", "component", "processing", "arias_m_s", "d5_75_s", "d5_95_s", "bracketed_s",
                          "cav_g_s", "cav_std_g_s", "si_cm", "asi_g_s", "tm_s", "pga_g", "t_pga_s", "pgv_cm_s",
                          "t_pgv_s", "pgd_cm", "t_pgd_s", "notes"});
    std::string& bytes = t.Bytes();
    bytes = t.Header();
    for (const Record* r : records) {
      // The values are in g here; times stays empty for a record with a uniform step, which is
      // then described by dt.
      const std::vector<double> acc = ValuesOf(*r, accelerations_, UnitsToG(r->units));
      const std::vector<double> times(r->times.begin(), r->times.end());
      MeasureOptions options;
      options.processed = accelerations_.count(r) != 0;
      options.forEach = forEach;
      const Measures m = MeasuresOf({acc, r->dt, times}, options);
      const double none = std::nan("");
      t.Text(r->path);
      t.Text(r->component);
      t.Text(ProcessingOf(*r));
      t.Real(m.arias);
      // Durations that are not defined are written as NaN, hence an empty cell or null, so they
      // cannot be read as a duration of zero.
      t.Real(m.durationsDefined ? m.d5_75 : none);
      t.Real(m.durationsDefined ? m.d5_95 : none);
      t.Real(m.bracketed);
      t.Real(m.cav);
      t.Real(m.cavStd);
      t.Real(m.si);
      t.Real(m.asi);
      t.Real(m.tmDefined ? m.tm : none);
      // The peaks' times from the record's first point as its file gives it.
      t.Real(m.pgaG);
      // The measures count time from the first point: a peak at 3.2 s in a record starting at 10 s
      // is written as 13.2.
      t.Real(r->start + m.pgaTime);
      t.Real(m.pgvCmS);
      t.Real(r->start + m.pgvTime);
      t.Real(m.pgdCm);
      t.Real(r->start + m.pgdTime);
      t.Text(Joined(m.notes));
      t.End();
    }
    if (int s = write("measures", bytes)) return s;
  }
  if (request_.fas) {
    TableText t(format_, {"file", "component", "frequency_hz", "fas_g_s", "fas_smoothed_g_s"});
    std::string& bytes = t.Bytes();
    bytes = t.Header();
    for (const Record* r : records) {
      // A record with times of its own is passed over with a message and does not count as a
      // failure; the table is written with the others.
      if (!r->times.empty()) {
        std::fprintf(stderr, "korvab-spectra: %s: no Fourier spectrum: the record has times of its own, not a step\n",
                     r->path.c_str());
        continue;
      }
      const std::vector<double> acc = ValuesOf(*r, accelerations_, UnitsToG(r->units));
      const FourierSpectrum s = FourierOf(acc, r->dt);
      const std::vector<double> centres = DefaultCentres(r->dt);
      const std::vector<double> smoothed = KonnoOhmachi(s, centres, 40.0, forEach);
      // One frequency column: the transform's frequencies and the smoothing's centres in order, each
      // row with the values it has.
      std::size_t i = 0, c = 0;
      // Merges two ascending lists, with INFINITY for one that has run out, so that the other goes
      // first. Frequencies 0, 0.5, 1 and centres 0.5, 0.7 give rows 0, 0.5, 0.7 and 1; the row 0.5
      // has both values and the others one each.
      while (i < s.frequencies.size() || c < centres.size()) {
        const double fi = i < s.frequencies.size() ? s.frequencies[i] : INFINITY;
        const double fc = c < centres.size() ? centres[c] : INFINITY;
        t.Text(r->path);
        t.Text(r->component);
        t.Real(std::min(fi, fc));
        t.Real(fi <= fc ? s.amplitudes[i] : std::nan(""));
        t.Real(fc <= fi ? smoothed[c] : std::nan(""));
        t.End();
        // Both tests hold when the frequencies are exactly equal, so both lists advance and the
        // shared row is not written twice.
        if (fi <= fc) ++i;
        if (fc <= fi) ++c;
      }
    }
    if (int s = write("fas", bytes)) return s;
  }
  if (!request_.ductility.empty()) {
    TableText t(format_, {"file", "component", "damping", "period_s", "ductility", "reached", "cy", "r_mu", "u_max_cm",
                          "u_residual_cm", "u_final_cm", "mu", "excursions", "hysteretic_energy_cm2_s2", "note"});
    std::string& bytes = t.Bytes();
    bytes = t.Header();
    for (const Record* r : records) {
      if (!r->times.empty()) {
        std::fprintf(stderr, "korvab-spectra: %s: no constant-ductility spectra: the record has times of its own, not a step\n",
                     r->path.c_str());
        continue;
      }
      const std::vector<double> acc = ValuesOf(*r, accelerations_, ToCm(r->units));
      for (double zeta : damping) {
        inelastic::Spectrum s;
        std::string error;
        // Computed for one damping ratio at a time over all periods and targets. A failure ends
        // the whole call with 2, before the ductility table is opened, so rows already built are
        // not written.
        if (!inelastic::ConstantDuctility({acc, r->dt}, periods, zeta, request_.ductility, request_.alpha, s, error,
                                          workers_)) {
          std::fprintf(stderr, "korvab-spectra: %s: constant-ductility spectra: %s\n", r->path.c_str(), error.c_str());
          return 2;
        }
        int unreached = 0;
        for (std::size_t k = 0; k < s.targets.size(); ++k) {
          for (std::size_t j = 0; j < s.periods.size(); ++j) {
            const inelastic::Ordinate& o = s.At(k, j);
            const double none = std::nan("");
            t.Text(r->path);
            t.Text(r->component);
            t.Real(zeta);
            t.Real(s.periods[j]);
            t.Real(s.targets[k]);
            t.Bool(o.reached);
            // Unreached, the strength is not one of the target: only what the weakest strength gave.
            t.Real(o.reached ? o.cy : none);
            t.Real(o.reached ? o.rMu : none);
            t.Real(o.uMax);
            t.Real(o.uResidual);
            t.Real(o.uFinal);
            t.Real(o.mu);
            t.Integer(o.excursions);
            t.Real(o.hysteretic);
            if (o.reached) {
              // An empty note is still a cell; leaving it out would make the row one column short.
              t.Text("");
            } else {
              ++unreached;
              t.Text("ductility " + Shortest(s.targets[k]) + " not reached by f_y/f_o from 1 down to 0.001: " +
                     "the values are those of the weakest strength, ductility " + Shortest(o.mu));
            }
            t.End();
          }
        }
        // One message for each record and damping ratio, with the count, instead of one for every
        // ordinate that falls short.
        if (unreached) {
          std::fprintf(stderr, "korvab-spectra: %s: damping %s: %d of the %zu ductility ordinates not reached (the note column says which)\n",
                       r->path.c_str(), Shortest(zeta).c_str(), unreached, s.ordinates.size());
        }
      }
    }
    if (int s = write("ductility", bytes)) return s;
  }
  return 0;
}

// To be called once WriteTables has returned 0. Outputs are put in place in the order they were
// opened; a failure stops the loop, and those already committed stay.
int Extras::Commit() {
  for (CommandOutput& out : outputs_) {
    std::string error;
    if (!out.Commit(error)) {
      std::fprintf(stderr, "korvab-spectra: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
