/*
 * Loads a record file into one buffer, indexes where its lines start, and supplies the number,
 * token and fixed-field parsing that the layout readers build on. LoadRecordText must have
 * succeeded before lines are asked for, and the views handed out last only while that RecordText
 * lives and is not loaded again. The parsing functions return false with a bare reason in `why`;
 * the callers, which know the line, put the place in front of it with At. Field and token values
 * go through ConvertField, so the layouts share one set of number rules. Fail and Unreadable turn
 * a finished message into a result without a record.
 */
#include "record_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "number.h"

std::string RecordText::At(int k) const {
  if (k <= 0) return path + ": ";
  return path + ":" + std::to_string(k) + ": ";
}

std::string_view RecordText::line(std::size_t i) const {
  const std::size_t start = starts_[i];
  std::size_t end = bytes_.size();
  bool ended = false;  // by an LF, at `end`
  if (i + 1 < starts_.size()) {
    end = starts_[i + 1] - 1;
    ended = true;
  } else if (bytes_.back() == '\n') {
    end = bytes_.size() - 1;
    ended = true;
  }
  std::size_t length = end - start;
  // The length test keeps an empty line from looking at the byte before its own start.
  if (ended && length > 0 && bytes_[end - 1] == '\r') --length;
  return std::string_view(bytes_).substr(start, length);
}

// The starts are cleared here and filled only after the whole file is read, so after a failure
// count() is 0 even if some bytes were kept.
RecordResult LoadRecordText(const std::string& path, RecordText& text) {
  text.path = path;
  text.bytes_.clear();
  text.starts_.clear();
  int fd;
  // A signal can interrupt the open before it finishes; that is no fault of the file, so it is
  // tried again.
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // errno is saved at once, because building the message or closing the file may change it.
    const int error = errno;
    return Unreadable(path + ": cannot open: " + std::strerror(error), error);
  }
  // Zeroed so that a failing fstat leaves a mode that is neither directory nor regular file; the
  // size is then taken as 0 and reading goes on. Directories are refused here because open accepts
  // them for reading.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return Unreadable(path + ": cannot read: is a directory", EISDIR);
  }
  // A regular file's size bounds the buffer; anything else (a device, a pipe) grows it as it comes.
  const std::size_t size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  std::string& bytes = text.bytes_;
  std::size_t lineStart = 0;  // where the line being read starts
  long lineNumber = 1;
  bool markChecked = false;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return Unreadable(path + ": cannot read: " + std::strerror(error), error);
    }
    if (n == 0) break;
    const std::size_t from = bytes.size(), needed = from + static_cast<std::size_t>(n);
    // Capacity doubles to keep the copying low but is capped at the file's size: with full reads,
    // 100000 bytes reserve 65536 and then 100000, not 131072. If the file has grown past the size
    // fstat gave, the cap is dropped.
    if (needed > bytes.capacity()) {
      std::size_t capacity = std::max(2 * bytes.capacity(), needed);
      if (size >= needed) capacity = std::min(capacity, size);
      bytes.reserve(capacity);
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
    // A read may return fewer than three bytes, so the test waits until three are there. Moving
    // lineStart past the mark keeps its bytes out of the first line's length.
    if (!markChecked && bytes.size() >= 3) {
      markChecked = true;
      if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) lineStart = 3;
    }
    // Every line is measured as it comes, so that a file without line ends is not read whole.
    for (std::size_t at = from;;) {
      const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
      const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) : bytes.size();
      // lineStart outlives each chunk, so a line spread over several reads is measured from its
      // true start. Without an LF, `end` is the end of the data so far, which lets an endless line
      // fail early. Exactly MAX_RECORD_LINE characters pass, and a CR before the LF counts as one
      // of them.
      if (end - std::min(end, lineStart) > MAX_RECORD_LINE) {
        close(fd);
        return Fail(path + ":" + std::to_string(lineNumber) + ": line longer than " +
                    std::to_string(MAX_RECORD_LINE) + " characters");
      }
      if (!lf) break;
      lineStart = end + 1;
      ++lineNumber;
      at = end + 1;
    }
  }
  close(fd);
  const std::size_t first = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::size_t lines = 0;
  // Counts the lines first so that starts_ is allocated once at its final size. The loop below
  // must step in the same way.
  for (std::size_t at = first; at < bytes.size(); ++lines) {
    const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1 : bytes.size();
  }
  text.starts_.reserve(lines);
  // An LF at the very end opens no further line: "a\nb\n" gives two starts, and an empty file
  // gives none.
  for (std::size_t at = first; at < bytes.size();) {
    text.starts_.push_back(at);
    const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    at = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1 : bytes.size();
  }
  return RecordResult{};
}

namespace {

// Blanks inside the field are skipped as well as those around it, so "1 234" is fed as 1234. The
// number object gathers any bad character, which is looked at once the whole field has been fed.
bool Feed(std::string_view field, bool integer, NumberText& number, std::string& why) {
  for (char c : field) {
    if (c == ' ') continue;
    number.Feed(c, integer);
  }
  if (number.bad) {
    why = "bad character '" + std::string(1, number.badChar) + "' in the number '" + Trim(field) + "'";
    return false;
  }
  return true;
}

}  // namespace

// A blank field succeeds with 0.0, so a caller that must have a value tests for blanks first, as
// ReadFixedFields does. With `decimals` 4, "12345" reads as 1.2345, while "1.5" keeps its own
// point.
bool ConvertField(std::string_view field, int decimals, float* value, std::string& why) {
  if (Trim(field).empty()) {
    *value = 0.0f;
    return true;
  }
  NumberText number;
  if (!Feed(field, false, number, why)) return false;
  const char* reason = "";
  if (!ConvertReal(number, decimals, 0, value, &reason)) {
    why = std::string(reason) + " in the number '" + Trim(field) + "'";
    return false;
  }
  return true;
}

// The number is converted as 32 bits although the result is a long, so a value that succeeds also
// fits an int; ReadSmcText counts on this for its point count. On failure *value is left alone.
bool ConvertIntegerField(std::string_view field, long* value, std::string& why) {
  if (Trim(field).empty()) {
    *value = 0;
    return true;
  }
  NumberText number;
  if (!Feed(field, true, number, why)) return false;
  const char* reason = "";
  std::int32_t v = 0;
  if (!ConvertInteger(number, &v, &reason)) {
    why = std::string(reason) + " in the integer '" + Trim(field) + "'";
    return false;
  }
  *value = v;
  return true;
}

// "1, 2" gives tokens at columns 1 and 4. "1,,2" is refused at column 3, and a comma before the
// first token or after the last is refused too. A blank line succeeds with no tokens, so callers
// test for that. The tokens are views of `line` and are not checked as numbers here; ConvertField
// does that for the callers.
bool SplitTokens(std::string_view line, std::vector<Token>& tokens, std::string& why) {
  tokens.clear();
  std::size_t i = 0;
  bool comma = false;  // a comma since the last token
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == ',') {
      if (comma || tokens.empty()) {
        why = "an empty value at column " + std::to_string(i + 1);
        return false;
      }
      comma = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',') ++i;
    tokens.push_back(Token{static_cast<int>(start + 1), line.substr(start, i - start)});
    comma = false;
  }
  if (comma) {
    why = "a comma after the last value";
    return false;
  }
  return true;
}

// Field j starts at column j * width + 1, so with width 15 the second starts at 16. Values read
// before a failure stay in `out`, so a caller should drop the vector when this returns false.
bool ReadFixedFields(std::string_view line, int width, int decimals, int count, std::vector<float>& out,
                     std::string& why) {
  for (int j = 0; j < count; ++j) {
    const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
    // The position is compared with the size first because substr throws when it starts past the
    // end. A last field cut short by the line's end is still read.
    if (at >= line.size() || Trim(line.substr(at, static_cast<std::size_t>(width))).empty()) {
      why = "column " + std::to_string(at + 1) + ": value " + std::to_string(j + 1) + " of the line is missing";
      return false;
    }
    float v = 0.0f;
    if (!ConvertField(line.substr(at, static_cast<std::size_t>(width)), decimals, &v, why)) {
      why = "column " + std::to_string(at + 1) + ": " + why;
      return false;
    }
    out.push_back(v);
  }
  const std::size_t end = static_cast<std::size_t>(count) * static_cast<std::size_t>(width);
  if (end < line.size() && !Trim(line.substr(end)).empty()) {
    why = "column " + std::to_string(end + 1) + ": more values than the line should hold";
    return false;
  }
  return true;
}

// Tries a few widths drawn from the first line and returns the first that holds for the whole
// range. In "   1.0   2.0" the first token ends at column 6, and width 6 puts the second, at 10 to
// 12, inside 7 to 12. In "1.0   2.0" that first guess is 3 and fails, and the second token's start
// at 7 gives 6.
int FixedWidthOf(const RecordText& text, int first, int last, int perLine) {
  std::vector<Token> tokens;
  std::string why;
  // Candidates: right-justified fields end at the first token's end; left-justified ones start
  // the second token; one value a line fits the longest line.
  std::vector<int> candidates;
  if (first > last) return 0;
  for (int k = first; k <= last; ++k) {
    const std::string_view line = text.Line(k);
    // Besides ruling out such lines, this leaves SplitTokens nothing to refuse, which is why its
    // result is not tested in the loop below.
    if (line.find_first_of("\t,") != std::string::npos) return 0;
  }
  if (!SplitTokens(text.Line(first), tokens, why) || tokens.empty()) return 0;
  candidates.push_back(tokens[0].column + static_cast<int>(tokens[0].text.size()) - 1);
  if (tokens.size() > 1) candidates.push_back(tokens[1].column - 1);
  if (perLine == 1) {
    std::size_t longest = 0;
    for (int k = first; k <= last; ++k) longest = std::max(longest, text.Line(k).size());
    candidates.push_back(static_cast<int>(longest));
  }
  for (int width : candidates) {
    if (width <= 0) continue;
    bool fits = true;
    for (int k = first; k <= last && fits; ++k) {
      const std::string_view line = text.Line(k);
      if (Trim(line).empty()) {
        fits = false;
        break;
      }
      SplitTokens(line, tokens, why);
      const int n = static_cast<int>(tokens.size());
      if (n > perLine || (k < last && n != perLine)) fits = false;
      for (int j = 0; j < n && fits; ++j) {
        const int begin = tokens[static_cast<std::size_t>(j)].column;
        const int end = begin + static_cast<int>(tokens[static_cast<std::size_t>(j)].text.size()) - 1;
        // Token j must lie wholly within columns j * width + 1 to (j + 1) * width.
        if (begin <= j * width || end > (j + 1) * width) fits = false;
      }
    }
    if (fits) return width;
  }
  return 0;
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Changes only ASCII letters, whatever the locale, and keeps the length, so a position found in
// the result is also valid in the original; FieldAfter in the SMC reader relies on that.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return Upper(text.substr(0, start.size())) == Upper(start);
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return Upper(text).find(Upper(part)) != std::string::npos;
}

RecordResult Fail(const std::string& message) {
  RecordResult result;
  result.error = message;
  return result;
}

// `limit` is compared with the whole of out.size(), so values already in `out` count toward it.
// Running out of lines before the limit still returns true; the caller must compare the count it
// got.
bool ReadTokenValues(const RecordText& text, int first, int limit, bool comments, std::vector<float>& out,
                     ValueScan& scan, std::string& error) {
  std::vector<Token> tokens;
  std::string why;
  bool blank = false, comment = false;  // passed over since the last value
  scan = ValueScan{};
  for (int k = first; k <= text.count(); ++k) {
    // Reaching the limit at a line's end is success, while a further token on the same line is an
    // error: with limit 5 and three values a line, the sixth value is refused.
    if (limit >= 0 && static_cast<int>(out.size()) >= limit) return true;
    const std::string_view line = text.Line(k);
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) {
      blank = true;
      continue;
    }
    if (comments && trimmed[0] == '#') {
      comment = true;
      continue;
    }
    if (!SplitTokens(line, tokens, why)) {
      error = text.At(k) + why;
      return false;
    }
    for (const Token& token : tokens) {
      if (limit >= 0 && static_cast<int>(out.size()) >= limit) {
        error = text.At(k) + "column " + std::to_string(token.column) + ": more values than the " +
                std::to_string(limit) + " the header gives";
        return false;
      }
      float v = 0.0f;
      if (!ConvertField(token.text, 0, &v, why)) {
        error = text.At(k) + "column " + std::to_string(token.column) + ": " + why;
        return false;
      }
      out.push_back(v);
    }
    // Blank and comment lines are noted only once another value line follows, so those before the
    // first value or after the last do not count as standing among the values.
    if (scan.lastLine > 0) {
      scan.blankAmong = scan.blankAmong || blank;
      scan.commentAmong = scan.commentAmong || comment;
    }
    blank = comment = false;
    scan.lastLine = k;
  }
  return true;
}

std::string ShowNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// "(8F10.5)" gives repeat 8, letter F, width 10 and decimals 5; "(F10.5)" gives repeat 1. `format`
// may be partly filled when the result is false.
bool ParseSimpleFormat(std::string_view text, SimpleFormat& format) {
  std::string s;
  for (char c : text) {
    if (c != ' ') s += c;
  }
  s = Upper(s);
  if (s.size() < 4 || s.front() != '(' || s.back() != ')') return false;
  std::size_t i = 1;
  // Reads digits from i onward and reports whether there were any. It stops once the value reaches
  // 1000, so a long run cannot overflow; the digits left over then fail the next test.
  auto number = [&](int& out) {
    const std::size_t start = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000) v = v * 10 + (s[i++] - '0');
    out = static_cast<int>(v);
    return i > start;
  };
  format = SimpleFormat{};
  if (!number(format.repeat)) format.repeat = 1;
  if (i >= s.size() || std::string_view("FEDGI").find(s[i]) == std::string_view::npos) return false;
  format.letter = s[i++];
  if (!number(format.width) || format.width == 0 || format.repeat == 0) return false;
  if (format.letter != 'I') {
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    if (!number(format.decimals)) return false;
  }
  // Only the closing parenthesis may be left, which refuses lists such as "(F10.5,I5)" and
  // exponent widths such as "(E16.7E3)".
  return i + 1 == s.size();
}

// ReadSmcText uses this to tell surplus values from other text after the data. A blank line gives
// false.
bool HoldsOnlyNumbers(std::string_view line) {
  std::vector<Token> tokens;
  std::string why;
  if (!SplitTokens(line, tokens, why) || tokens.empty()) return false;
  for (const Token& token : tokens) {
    float v = 0.0f;
    if (!ConvertField(token.text, 0, &v, why)) return false;
  }
  return true;
}

RecordResult Unreadable(const std::string& message, int error) {
  RecordResult result = Fail(message);
  result.unreadable = true;
  result.errorNumber = error;
  return result;
}
