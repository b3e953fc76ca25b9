/*
 * Reads a CSV table of response spectra into curves and gathers the curves into motions. SplitCsv
 * cuts the whole text into records; ReadSpectraTable checks the header and the rows and appends
 * each row to the curve of its motion and damping; TableMotions then makes a plot of each motion.
 * The curves, names, stems and motion vectors of a SpectraTable run in parallel, one entry a
 * curve. The plots point into table.curves, so the table must outlive them unchanged.
 */
#include "spectra_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// The fields of a CSV text's records, RFC 4180: a quoted field may hold commas, doubled quotes and
// line ends; a record ends at LF or CR LF. `lines[k]` is the line record k starts on.
bool SplitCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::vector<long>& lines,
              std::string& error) {
  std::vector<std::string> record;
  std::string field;
  // inQuotes holds between the quotes; quoted remembers until the field ends that it had quotes,
  // so a later quote in it is an ordinary character; any marks a record that has something in it,
  // even just "" or a comma, which tells it from a blank line.
  bool quoted = false, inQuotes = false, any = false;
  long line = 1, start = 1;
  auto endField = [&] {
    record.push_back(field);
    field.clear();
    quoted = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inQuotes) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty() && !quoted) {
      inQuotes = quoted = any = true;
    } else if (c == ',') {
      endField();
      any = true;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      // Blank lines give no record but are still counted, so the line numbers in messages match
      // the file.
      if (any || !field.empty()) {
        endField();
        records.push_back(std::move(record));
        lines.push_back(start);
      }
      record.clear();
      any = false;
      start = ++line;
    } else {
      field += c;
      any = true;
    }
  }
  if (inQuotes) {
    error = std::to_string(line) + ": a quoted field is not closed";
    return false;
  }
  if (any || !field.empty()) {
    endField();
    records.push_back(std::move(record));
    lines.push_back(start);
  }
  return true;
}

}  // namespace

bool IsSpectraTableName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".csv";
}

// `out` has to arrive empty, since the motion numbers start at 0 again in each call. After an
// error it may already hold the curves of earlier rows.
SpectraTableOutcome ReadSpectraTable(const std::string& path, SpectraTable& out) {
  SpectraTableOutcome outcome;
  auto bad = [&](const std::string& message) {
    outcome.status = ReadStatus::BadData;
    outcome.message = path + ":" + message;
    return outcome;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    outcome.status = ReadStatus::FileError;
    outcome.message = path + ": cannot open: " + std::strerror(errno);
    return outcome;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    outcome.status = ReadStatus::FileError;
    outcome.message = path + ": cannot read: " + std::strerror(errno);
    return outcome;
  }
  std::vector<std::vector<std::string>> records;
  std::vector<long> lines;
  std::string error;
  if (!SplitCsv(text, records, lines, error)) return bad(error);
  if (records.empty()) return bad(" the file is empty: no header row of a spectra table");
  std::map<std::string, std::size_t> column;
  for (std::size_t c = 0; c < records[0].size(); ++c) column.emplace(records[0][c], c);
  for (const char* needed : {"period_s", "damping", "prv_cm_s", "paa_g"}) {
    if (!column.count(needed)) return bad("1: no column " + std::string(needed) + ": not a table of spectra");
  }
  const bool ours = column.count("file") > 0;
  if (!ours && !column.count("motion")) return bad("1: no column motion or file: not a table of spectra");
  // A column that the table lacks reads as an empty field, so optional columns need no case of
  // their own.
  auto field = [&](const std::vector<std::string>& r, const char* name) -> std::string {
    const auto it = column.find(name);
    return it == column.end() || it->second >= r.size() ? std::string() : r[it->second];
  };
  struct Value {
    const char* name;
    float SpectralRow::*member;
    bool required;
  };
  const Value VALUES[] = {{"period_s", &SpectralRow::PER, true}, {"rd_cm", &SpectralRow::RD, false},
                          {"rv_cm_s", &SpectralRow::RV, false},  {"prv_cm_s", &SpectralRow::PRV, true},
                          {"aa_g", &SpectralRow::AA, false},     {"paa_g", &SpectralRow::PAA, true},
                          {"ratio", &SpectralRow::RATIO, false}};
  std::map<std::pair<std::string, std::string>, std::size_t> curveOf;  // (motion, damping) -> curve
  std::map<std::string, int> motionOf;
  for (std::size_t k = 1; k < records.size(); ++k) {
    const std::vector<std::string>& r = records[k];
    const std::string at = std::to_string(lines[k]) + ": ";
    if (r.size() != records[0].size()) {
      return bad(at + std::to_string(r.size()) + " fields where the header names " + std::to_string(records[0].size()));
    }
    SpectralRow row;
    row.line = lines[k];
    for (const Value& v : VALUES) {
      const std::string t = field(r, v.name);
      if (t.empty()) {
        if (v.required) return bad(at + v.name + " is empty");
        continue;
      }
      char* end = nullptr;
      const double value = std::strtod(t.c_str(), &end);
      // The end check refuses trailing characters, as in "0.5s", and isfinite refuses "nan" and
      // "inf", which strtod accepts.
      if (*end != '\0' || !std::isfinite(value)) return bad(at + v.name + " '" + t + "' is not a number");
      row.*v.member = static_cast<float>(value);
    }
    // The test is on the stored float: a period of 1e-50 has become 0 there and is refused.
    if (!(row.PER > 0.0f)) return bad(at + "period_s " + field(r, "period_s") + " is not greater than zero");
    if (row.PRV < 0.0f || row.PAA < 0.0f) return bad(at + "a negative prv_cm_s or paa_g");
    const std::string damping = field(r, "damping");
    char* end = nullptr;
    const double damp = std::strtod(damping.c_str(), &end);
    if (damping.empty() || *end != '\0' || !(damp >= 0.0)) return bad(at + "damping '" + damping + "' is not a ratio");
    const std::string component = field(r, "component");
    // The line break keeps file "ab" with component "c" apart from file "a" with component "bc".
    const std::string key = ours ? field(r, "file") + "\n" + component : field(r, "motion");
    // The rows of a curve need not be adjacent. The damping is matched as text, so 0.05 and 0.050
    // make two curves of one motion.
    auto found = curveOf.find({key, damping});
    if (found == curveOf.end()) {
      std::string name = field(r, "name");
      if (ours) {
        if (name.empty()) name = field(r, "file");
        if (component.rfind("RotD", 0) == 0) name += ", " + component;
      }
      SpectralFile file;
      file.path = path;
      std::memset(file.MTIT, ' ', sizeof file.MTIT);
      std::memset(file.EQN, ' ', sizeof file.EQN);
      // EQN takes as much as fits and stays blank after a shorter name; out.names keeps the full
      // name for the legend.
      std::memcpy(file.EQN, name.data(), std::min(name.size(), sizeof file.EQN));
      file.DAMP = static_cast<float>(damp);
      // The size is taken before the insertion, so motions are numbered 0, 1, 2 in order of
      // appearance; a known key keeps its number.
      const auto [motion, added] = motionOf.emplace(key, static_cast<int>(motionOf.size()));
      (void)added;
      // A RotD row's file holds both components' files, joined by "+": the stem joins their stems.
      std::string stem;
      if (ours) {
        const std::string files = field(r, "file");
        // For "A.050+B.140" the first pass takes characters 0 to 4 and adds A, the second starts
        // at 6 and adds +B, and at = 12 ends the loop.
        for (std::size_t at = 0; at <= files.size();) {
          const std::size_t plus = std::min(files.find('+', at), files.size());
          stem += (stem.empty() ? "" : "+") + FileStem(files.substr(at, plus - at));
          at = plus + 1;
        }
      } else {
        stem = "motion" + field(r, "motion");
      }
      if (ours && component.rfind("RotD", 0) == 0) stem += "_" + component;
      // An index is stored, not a pointer, because push_back may move the curves; it is the place
      // that the next line fills.
      found = curveOf.emplace(std::make_pair(key, damping), out.curves.size()).first;
      out.curves.push_back(std::move(file));
      out.names.push_back(name);
      out.stems.push_back(stem.empty() ? "spectrum" : stem);
      out.motion.push_back(motion->second);
    }
    SpectralFile& curve = out.curves[found->second];
    curve.rows.push_back(row);
    curve.NPER = static_cast<std::int32_t>(curve.rows.size());
  }
  if (out.curves.empty()) return bad("2: no row of spectra after the header");
  return outcome;
}

std::vector<MotionPlot> TableMotions(const SpectraTable& table) {
  std::vector<MotionPlot> plots;
  std::vector<int> plotOf;
  for (std::size_t i = 0; i < table.curves.size(); ++i) {
    const std::size_t m = static_cast<std::size_t>(table.motion[i]);
    if (m >= plotOf.size()) plotOf.resize(m + 1, -1);
    if (plotOf[m] < 0) {
      plotOf[m] = static_cast<int>(plots.size());
      MotionPlot plot;
      plot.stem = table.stems[i];
      plots.push_back(plot);
    }
    plots[static_cast<std::size_t>(plotOf[m])].curves.push_back(&table.curves[i]);
  }
  for (MotionPlot& plot : plots) {
    std::stable_sort(plot.curves.begin(), plot.curves.end(),
                     [](const SpectralFile* a, const SpectralFile* b) { return a->DAMP < b->DAMP; });
    for (const SpectralFile* curve : plot.curves) {
      // After the sort a curve's place in the plot may differ from its place in the table, so the
      // index into names is worked out from its address. The labels are added in sorted order to
      // match curves.
      const std::size_t i = static_cast<std::size_t>(curve - table.curves.data());
      char damping[48];
      std::snprintf(damping, sizeof damping, "%.1f%% damping", static_cast<double>(curve->DAMP) * 100.0);
      plot.labels.push_back(table.names[i] + ", " + damping);
    }
  }
  return plots;
}
