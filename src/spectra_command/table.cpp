/*
 * Turns computed spectra into text, either CSV lines or one JSON object per line. One column list,
 * built from the spectral column table, gives both the CSV header and the JSON keys, so values
 * must be appended in exactly that order. Each row joins a prefix of names, prepared once per
 * entry, to its numbers, which all pass through the same real-number formatting.
 */
#include "table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// The order must match the texts array in TableRows, which is paired with these names by index.
constexpr const char* NAME_COLUMNS[] = {"file", "name", "station", "component", "units_in", "precision", "processing"};
constexpr const char* GROUND_COLUMNS[] = {"pgd_cm", "t_pgd_s", "pgv_cm_s", "t_pgv_s", "pga_g", "t_pga_s"};

// The table's columns after the names, in order.
std::vector<std::string> ValueColumns() {
  std::vector<std::string> columns{"damping", "period_s"};
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) columns.push_back(c.csv);
  for (const SpectralColumn& c : SPECTRAL_COLUMNS) {
    // TableRows makes the same test on time, so a column without a time is left out of header and
    // rows alike.
    if (c.time != 0) columns.push_back(c.csvTime);
  }
  for (const char* g : GROUND_COLUMNS) columns.push_back(g);
  return columns;
}

// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote, a CR or an LF.
void CsvField(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    out += c;
    // A text a"b comes out as "a""b".
    if (c == '"') out += '"';
  }
  out += '"';
}

// A JSON string; bytes of 0x80 and above are passed as they are (the names are the files' own bytes).
void JsonString(std::string& out, const std::string& text) {
  out += '"';
  // Read as unsigned, since a signed char of 0x80 or above would be negative and pass the test for
  // control characters below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

// Appends the shortest decimal of a value in the arithmetic's own type; nothing for NaN.
void AppendReal(std::string& out, double value, Precision precision) {
  if (std::isnan(value)) return;
  char digits[40];
  // Narrowing to float first gives the short form: the float nearest 0.1 prints as 0.1, not as
  // 0.10000000149011612.
  const auto end = precision == Precision::Program
                       ? std::to_chars(digits, digits + sizeof digits, static_cast<float>(value)).ptr
                       : std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::string RealText(double value, Precision precision) {
  std::string text;
  AppendReal(text, value, precision);
  return text;
}

std::string TableHeader(TableFormat format) {
  if (format == TableFormat::Json) return "";
  std::string line;
  for (const char* c : NAME_COLUMNS) line += std::string(line.empty() ? "" : ",") + c;
  for (const std::string& c : ValueColumns()) line += "," + c;
  return line + "\n";
}

std::string TableRows(TableFormat format, const std::vector<RowNames>& names, const OscillatorSet& set,
                      const SpectraValues& values) {
  static const std::vector<std::string> COLUMNS = ValueColumns();
  const std::size_t NPER = set.periods.size(), NDAMP = set.damping.size();
  const Precision precision = set.precision;
  const char* shown = precision == Precision::Double ? "double" : "program";
  // The names of each RowNames, written once.
  std::vector<std::string> prefixes;
  for (const RowNames& n : names) {
    const std::string texts[] = {n.file, n.name, n.station, n.component, n.unitsIn, shown, n.processing};
    std::string prefix;
    for (std::size_t k = 0; k < std::size(texts); ++k) {
      if (format == TableFormat::Csv) {
        if (k) prefix += ',';
        CsvField(prefix, texts[k]);
      } else {
        // The brace opened here is closed at the end of each row.
        prefix += k ? "," : "{";
        JsonString(prefix, NAME_COLUMNS[k]);
        prefix += ':';
        JsonString(prefix, texts[k]);
      }
    }
    prefixes.push_back(std::move(prefix));
  }
  std::string out;
  out.reserve(values.rows.size() * 400);
  for (std::size_t i = 0; i < values.rows.size(); ++i) {
    // Rows run by period, then damping, then percentile. With 3 periods and 2 dampings, row 10
    // takes prefix 10 / 6 = 1, damping (10 / 3) % 2 = 1 and period 10 % 3 = 1. The minimum lets a
    // single entry name every row.
    out += prefixes[std::min(i / (NPER * NDAMP), prefixes.size() - 1)];
    const SpectraValues::Row& row = values.rows[i];
    std::size_t column = 0;
    auto real = [&](double value) {
      out += ',';
      if (format == TableFormat::Json) {
        JsonString(out, COLUMNS[column]);
        out += ':';
        // AppendReal adds nothing for NaN, so JSON gets null and CSV an empty field.
        if (std::isnan(value)) out += "null";
      }
      AppendReal(out, value, precision);
      ++column;
    };
    real(set.damping[(i / NPER) % NDAMP]);
    real(set.periods[i % NPER]);
    for (int c = 0; c < NCOLUMNS; ++c) real(row.value[c]);
    for (int c = 0; c < NCOLUMNS; ++c) {
      if (SPECTRAL_COLUMNS[c].time != 0) real(row.time[c]);
    }
    // The ground values belong to the whole record, so they repeat on every row.
    for (double g : values.ground) real(g);
    out += format == TableFormat::Csv ? "\n" : "}\n";
  }
  return out;
}
