#include <cmath>

#include "record_text.h"

// Plain columns: lines before the first line of numbers are a header (lines starting with '#', or
// any line that is not all numbers); lines starting with '#' and blank lines are passed over after
// it. Numbers are separated by blanks, tabs or single commas. With a step given the numbers are the
// values in order, as many a line as there are; without one every line holds a time and a value.

namespace {

// A step within this of the first, relatively, is the same step.
constexpr double STEP_TOLERANCE = 1e-6;

}  // namespace

RecordResult ReadColumnsFile(const std::string& path, const ReadOptions& options) {
  RecordText text;
  std::string error, why;
  if (!LoadRecordText(path, text, error)) return Unreadable(error);
  Record r;
  r.kind = RecordKind::Columns;
  r.path = path;
  r.units = options.units;
  int first = 0;
  for (int k = 1; k <= text.count() && first == 0; ++k) {
    const std::string trimmed = Trim(text.lines[static_cast<std::size_t>(k - 1)]);
    if (!trimmed.empty() && trimmed[0] != '#' && HoldsOnlyNumbers(trimmed)) first = k;
  }
  if (first == 0) return Fail(text.At(0) + "no line of numbers");
  r.layout.headerLines = first - 1;
  std::vector<Token> tokens;
  if (options.dt > 0.0) {
    r.what = "values";
    r.dt = options.dt;
    ValueScan scan;
    if (!ReadTokenValues(text, first, -1, true, r.acc, scan, error)) return Fail(error);
    r.npts = static_cast<int>(r.acc.size());
    r.layout.listed = !scan.commentAmong;
    SplitTokens(text.lines[static_cast<std::size_t>(first - 1)], tokens, why);
    const int perLine = static_cast<int>(tokens.size());
    const int width =
        scan.commentAmong || scan.blankAmong ? 0 : FixedWidthOf(text.lines, first, scan.lastLine, perLine);
    if (width > 0) {
      r.layout.fixed = true;
      r.layout.perLine = perLine;
      r.layout.width = width;
    }
    return RecordResult{std::move(r), ""};
  }
  r.what = "time-value pairs";
  bool blank = false, comment = false, blankAmong = false, commentAmong = false;
  int lastLine = first;
  for (int k = first; k <= text.count(); ++k) {
    const std::string& line = text.lines[static_cast<std::size_t>(k - 1)];
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') {
      (trimmed.empty() ? blank : comment) = true;
      continue;
    }
    if (!SplitTokens(line, tokens, why)) return Fail(text.At(k) + why);
    if (tokens.size() != 2) {
      return Fail(text.At(k) + std::to_string(tokens.size()) +
                  " numbers where a time and a value stand; for values without times give the step (--dt)");
    }
    float t = 0.0f, a = 0.0f;
    for (int j = 0; j < 2; ++j) {
      if (!ConvertField(tokens[static_cast<std::size_t>(j)].text, 0, j == 0 ? &t : &a, why)) {
        return Fail(text.At(k) + "column " + std::to_string(tokens[static_cast<std::size_t>(j)].column) + ": " + why);
      }
    }
    if (!r.times.empty() && !(t > r.times.back())) {
      return Fail(text.At(k) + "time " + std::string(tokens[0].text) + " does not exceed the time before it");
    }
    r.times.push_back(t);
    r.acc.push_back(a);
    blankAmong = blankAmong || blank;
    commentAmong = commentAmong || comment;
    blank = comment = false;
    lastLine = k;
  }
  r.npts = static_cast<int>(r.acc.size());
  r.start = r.times[0];
  r.layout.listed = !commentAmong;
  r.layout.withTimes = true;
  const int width = blankAmong || commentAmong ? 0 : FixedWidthOf(text.lines, first, lastLine, 2);
  if (width > 0) {
    r.layout.fixed = true;
    r.layout.perLine = 2;
    r.layout.width = width;
  }
  // Steps in double from the times as read: all within the tolerance of the first make a uniform step.
  if (r.npts >= 2) {
    const double step = static_cast<double>(r.times[1]) - static_cast<double>(r.times[0]);
    bool uniform = true;
    for (int k = 2; k < r.npts && uniform; ++k) {
      const double d = static_cast<double>(r.times[static_cast<std::size_t>(k)]) -
                       static_cast<double>(r.times[static_cast<std::size_t>(k - 1)]);
      if (std::fabs(d - step) > STEP_TOLERANCE * step) uniform = false;
    }
    if (uniform) {
      r.dt = step;
      r.times.clear();
    }
  }
  return RecordResult{std::move(r), ""};
}
