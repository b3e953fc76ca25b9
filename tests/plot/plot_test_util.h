#pragma once

// Helpers shared by the plotting tests: a directory per test, spectral data files written by hand,
// the command run in-process with its output captured, and a small reader of the SVG it writes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plot_command.h"

namespace plot_test {

// Seven periods of a made-up motion, laid out as the program writes them (CR LF, I3 and 7F10.5):
// PER, RD, RV, PRV, AA, PAA, RATIO with PRV = omega*RD and PAA = omega*PRV/981.
inline const char* const KNOWN_ROWS[] = {
    "  1    .05000    .01989   2.62500   2.50000    .32345    .32024   1.01077",
    "  2    .10000    .15597  10.29000   9.80000    .63395    .62768   1.98111",
    "  3    .20000    .99949  32.97000  31.40000   1.01562   1.00557   3.17382",
    "  4    .50000   4.13803  54.60000  52.00000    .67277    .66611   2.10240",
    "  5   1.00000   7.16197  47.25000  45.00000    .29110    .28822    .90969",
    "  6   2.00000   9.54930  31.50000  30.00000    .09703    .09607    .30323",
    "  7   3.00000  10.50423  23.10000  22.00000    .04744    .04697    .14825",
};
constexpr double KNOWN_PER[] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 3.0};
constexpr double KNOWN_PRV[] = {2.5, 9.8, 31.4, 52.0, 45.0, 30.0, 22.0};
constexpr double KNOWN_PAA[] = {0.32024, 0.62768, 1.00557, 0.66611, 0.28822, 0.09607, 0.04697};

constexpr char LEGEND[] = "DATA- MTIT,EQN,NO PTS,DAMP,NO,PER,RD,RV,PRV,AA,PAA,MAG RAT";

// The three header records: MTIT and EQN blank padded to 60 columns, NPER in I5, DAMP in F5.3.
inline std::string HeaderRecords(const std::string& mtit, const std::string& eqn, int nper, const char* damp) {
  char count[16];
  std::snprintf(count, sizeof count, "%5d", nper);
  auto padded = [](std::string text) {
    text.resize(60, ' ');
    return text;
  };
  return padded(mtit) + "\r\n" + padded(eqn) + "\r\n" + count + damp + LEGEND + "\r\n";
}

// The known file: its header records, then its rows with PRV and PAA multiplied by `scale`.
inline std::string KnownFile(const std::string& mtit, const std::string& eqn, const char* damp, double scale = 1.0) {
  std::string text = HeaderRecords(mtit, eqn, 7, damp);
  for (int j = 0; j < 7; ++j) {
    if (scale == 1.0) {
      text += std::string(KNOWN_ROWS[j]) + "\r\n";
      continue;
    }
    char row[100];
    std::snprintf(row, sizeof row, "%3d%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\r\n", j + 1, KNOWN_PER[j], 1.0,
                  1.0, KNOWN_PRV[j] * scale, 1.0, KNOWN_PAA[j] * scale, 1.0);
    text += row;
  }
  return text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CommandResult {
  int status = -1;
  std::string out, err;
};

// Runs korvab-plot with the given arguments (without the program name).
inline CommandResult RunPlot(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"korvab-plot"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  char* outText = nullptr;
  char* errText = nullptr;
  std::size_t outLength = 0, errLength = 0;
  std::FILE* out = open_memstream(&outText, &outLength);
  std::FILE* err = open_memstream(&errText, &errLength);
  CommandResult result;
  result.status = RunPlotCommand(static_cast<int>(argv.size()), argv.data(), out, err);
  std::fclose(out);
  std::fclose(err);
  result.out.assign(outText, outLength);
  result.err.assign(errText, errLength);
  std::free(outText);
  std::free(errText);
  return result;
}

// One element of an SVG document: its attributes and, for text and title, its character data.
struct Element {
  std::string tag;
  std::map<std::string, std::string> attr;
  std::string text;
  std::string title;  // a polyline's <title> child

  double Num(const std::string& name) const { return std::stod(attr.at(name)); }
  bool Is(const std::string& cls) const {
    auto it = attr.find("class");
    return it != attr.end() && it->second == cls;
  }
};

inline std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> ENTITIES[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : ENTITIES) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), plain);
  }
  return text;
}

// The elements of the document in order; enough of XML for what the writer produces.
inline std::vector<Element> ParseSvg(const std::string& svg) {
  std::vector<Element> elements;
  std::size_t at = 0;
  while ((at = svg.find('<', at)) != std::string::npos) {
    std::size_t end = svg.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = svg.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!') continue;
    Element e;
    std::size_t nameEnd = tag.find_first_of(" /");
    e.tag = tag.substr(0, nameEnd);
    for (std::size_t p = nameEnd; p != std::string::npos && p < tag.size();) {
      std::size_t eq = tag.find("=\"", p);
      if (eq == std::string::npos) break;
      std::size_t nameStart = tag.find_last_of(' ', eq) + 1;
      std::size_t close = tag.find('"', eq + 2);
      e.attr[tag.substr(nameStart, eq - nameStart)] = Unescaped(tag.substr(eq + 2, close - eq - 2));
      p = close + 1;
    }
    if (e.tag == "text" || e.tag == "title") {
      e.text = Unescaped(svg.substr(at, svg.find('<', at) - at));
    }
    if (e.tag == "title" && !elements.empty() && elements.back().tag == "polyline") {
      elements.back().title = e.text;
      continue;
    }
    elements.push_back(e);
  }
  return elements;
}

inline std::vector<Element> WithClass(const std::vector<Element>& elements, const std::string& cls) {
  std::vector<Element> found;
  for (const Element& e : elements) {
    if (e.Is(cls)) found.push_back(e);
  }
  return found;
}

inline std::vector<std::pair<double, double>> Points(const Element& polyline) {
  std::vector<std::pair<double, double>> points;
  const std::string& text = polyline.attr.at("points");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t comma = text.find(',', at);
    std::size_t space = text.find(' ', comma);
    if (space == std::string::npos) space = text.size();
    points.emplace_back(std::stod(text.substr(at, comma - at)), std::stod(text.substr(comma + 1, space - comma - 1)));
    at = space + 1;
  }
  return points;
}

// A directory of its own for each test.
class PlotTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvab-plot-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

}  // namespace plot_test
