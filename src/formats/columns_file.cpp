#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "record_text.h"

// Plain columns: lines before the first line of numbers are a header (lines starting with '#', or
// any line that is not all numbers); lines starting with '#' and blank lines are passed over after
// it. Numbers are separated by blanks, tabs or single commas. With a step given the numbers are the
// values in order, as many a line as there are; without one every line holds a time and a value.

namespace {

// A step within this of the first, relatively, is the same step.
constexpr double STEP_TOLERANCE = 1e-6;

// A number's decimal text as an integer and a power of ten: "-0.020" is -20 x 10**-3.
struct Decimal {
  std::int64_t digits = 0;
  int exponent = 0;
};

// False for a text of more digits than 18, or an exponent beyond 400.
bool DecimalOf(std::string_view text, Decimal& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t digits = 0;
  int significant = 0, exponent = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (digits == 0 && c == '0') {
        if (point) --exponent;
        continue;
      }
      if (++significant > 18) return false;
      digits = digits * 10 + (c - '0');
      if (point) --exponent;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < text.size()) {
    const char e = text[i];
    // The exponent's letter, or its sign alone (1.5+3 is 1.5E+3, as the record layer reads it).
    const bool sign = e == '+' || e == '-';
    if (!sign && e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
    const std::string power(text.substr(sign ? i : i + 1));
    char* end = nullptr;
    const long p = std::strtol(power.c_str(), &end, 10);
    if (power.empty() || *end != '\0' || p > 400 || p < -400) return false;
    exponent += static_cast<int>(p);
  }
  out.digits = negative ? -digits : digits;
  out.exponent = exponent;
  return true;
}

// The number a text stands for, in double, correctly rounded (a Fortran D exponent read as E).
double DoubleOf(std::string_view text) {
  std::string s(text);
  bool letter = false;
  for (char& c : s) {
    if (c == 'D' || c == 'd') c = 'E';
    letter = letter || c == 'E' || c == 'e';
  }
  // An exponent may stand without its letter, as the record layer reads it: 1.5+3 is 1.5E+3.
  if (!letter) {
    const std::size_t sign = s.find_first_of("+-", 1);
    if (sign != std::string::npos) s.insert(sign, 1, 'E');
  }
  return std::strtod(s.c_str(), nullptr);
}

// later - earlier from their decimal texts: the exact difference of the two decimals rounded once to
// double, or the difference of the two doubles where the decimals do not fit 18 digits.
double StepBetween(std::string_view earlier, std::string_view later) {
  Decimal a, b;
  if (DecimalOf(earlier, a) && DecimalOf(later, b)) {
    const int exponent = std::min(a.exponent, b.exponent);
    std::int64_t x = a.digits, y = b.digits, d = 0;
    bool fits = true;
    for (int k = a.exponent; k > exponent && fits; --k) fits = !__builtin_mul_overflow(x, 10, &x);
    for (int k = b.exponent; k > exponent && fits; --k) fits = !__builtin_mul_overflow(y, 10, &y);
    if (fits && !__builtin_sub_overflow(y, x, &d)) {
      const std::string exact = std::to_string(d) + "e" + std::to_string(exponent);
      return std::strtod(exact.c_str(), nullptr);
    }
  }
  return DoubleOf(later) - DoubleOf(earlier);
}

}  // namespace

RecordResult ReadColumnsFile(const std::string& path, const ReadOptions& options) {
  RecordText text;
  RecordResult failure = LoadRecordText(path, text);
  return failure.error.empty() ? ReadColumnsText(text, options) : failure;
}

RecordResult ReadColumnsText(const RecordText& text, const ReadOptions& options) {
  const std::string& path = text.path;
  std::string error, why;
  Record r;
  r.kind = RecordKind::Columns;
  r.path = path;
  r.units = options.units;
  int first = 0;
  for (int k = 1; k <= text.count() && first == 0; ++k) {
    const std::string trimmed = Trim(text.Line(k));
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
    SplitTokens(text.Line(first), tokens, why);
    const int perLine = static_cast<int>(tokens.size());
    const int width =
        scan.commentAmong || scan.blankAmong ? 0 : FixedWidthOf(text, first, scan.lastLine, perLine);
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
  // Steps in double from the times' decimal texts, each against the first: all within the
  // tolerance make a uniform step, the first.
  std::string_view firstTime, lastTime;
  double step = 0.0;
  bool uniform = true;
  r.times.reserve(static_cast<std::size_t>(text.count() - first + 1));
  r.acc.reserve(static_cast<std::size_t>(text.count() - first + 1));
  for (int k = first; k <= text.count(); ++k) {
    const std::string_view line = text.Line(k);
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
    if (r.times.empty()) {
      firstTime = tokens[0].text;
    } else if (r.times.size() == 1) {
      step = StepBetween(lastTime, tokens[0].text);
    } else if (uniform) {
      uniform = std::fabs(StepBetween(lastTime, tokens[0].text) - step) <= STEP_TOLERANCE * step;
    }
    lastTime = tokens[0].text;
    r.times.push_back(t);
    r.acc.push_back(a);
    blankAmong = blankAmong || blank;
    commentAmong = commentAmong || comment;
    blank = comment = false;
    lastLine = k;
  }
  r.npts = static_cast<int>(r.acc.size());
  r.start = DoubleOf(firstTime);
  r.layout.listed = !commentAmong;
  r.layout.withTimes = true;
  const int width = blankAmong || commentAmong ? 0 : FixedWidthOf(text, first, lastLine, 2);
  if (width > 0) {
    r.layout.fixed = true;
    r.layout.perLine = 2;
    r.layout.width = width;
  }
  if (r.npts >= 2 && uniform && step > 0.0) {
    r.dt = step;
    r.times = std::vector<float>();
  }
  return RecordResult{std::move(r), ""};
}
