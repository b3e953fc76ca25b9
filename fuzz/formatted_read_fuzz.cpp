// Formatted input of arbitrary records under an arbitrary format and item list.
// The input: the format on its first line, the items on the second (see RunStatements), and the
// records of the file read after them.

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUp();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view text = fuzz::TakeLine(rest);
  std::string_view script = fuzz::TakeLine(rest);
  if (script.size() > 256) script = script.substr(0, 256);
  static Format format;
  CompileFormat(text, format);
  Unit& unit = fuzz::ConnectInput(8, rest);
  fuzz::RunStatements(unit, &format, script);
  CloseAllUnits();
  return 0;
}
