#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

ExitHandler EXIT_HANDLER = nullptr;

void WriteError(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

void SetExitHandler(ExitHandler handler) { EXIT_HANDLER = handler; }

void EndRun(int status) {
  CloseAllUnits();
  if (EXIT_HANDLER) EXIT_HANDLER(status);
  std::exit(status);
}

void FatalStop(const char* format, ...) {
  char line[600];
  int n = std::snprintf(line, sizeof line, "korvab: ");
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n) - 1, format, args);
  va_end(args);
  std::strcat(line, "\n");
  WriteError(line);
  EndRun(1);
}

void DescribeCondition(const Statement& st, char* out, int size, const char* verb) {
  const char* name = st.unit ? st.unit->name : "?";
  const char* v = verb ? verb : "";
  const char* sep = verb ? ": " : "";
  if (st.status == IoStatus::End || (st.line > 0 && st.column <= 0)) {
    std::snprintf(out, size, "%s:%ld: %s%s%s", name, st.line, v, sep, st.message);
  } else if (st.line > 0) {
    std::snprintf(out, size, "%s:%ld:%d: %s%s%s", name, st.line, st.column, v, sep, st.message);
  } else {
    std::snprintf(out, size, "%s: %s%s%s", name, v, sep, st.message);
  }
}

void FatalStatement(const Statement& st) {
  char where[MAXNAME + MAXMESSAGE + 40];
  DescribeCondition(st, where, sizeof where, st.direction == Direction::Read ? "READ" : "WRITE");
  FatalStop("%s", where);
}
