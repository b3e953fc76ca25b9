// List-directed input of arbitrary text. The input: the items on its first line (see
// RunStatements), and the text read after it.

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUp();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view script = fuzz::TakeLine(rest);
  if (script.size() > 256) script = script.substr(0, 256);
  Unit& unit = fuzz::ConnectInput(8, rest);
  fuzz::RunStatements(unit, nullptr, script);
  CloseAllUnits();
  return 0;
}
