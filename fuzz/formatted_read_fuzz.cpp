// Formatted input of arbitrary records under an arbitrary format and item list.
// The input: the format on its first line, the items on the second (see RunStatements), and the
// records of the file read after them. The records are also cut into fields of every real
// descriptor's width, and each field the plain conversion takes must give the general conversion's
// value.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "number.h"

namespace {

// The plain way against the general one on one field, blanks ignored, under Fw.d and kP.
void CheckPlainConversion(std::string_view field, int d, int scale) {
  float plain;
  if (!ConvertPlainReal(field.data(), static_cast<int>(field.size()), d, scale, &plain)) return;
  NumberText text;
  for (char c : field) {
    if (c != ' ' && c != '\t') text.Feed(c, false);
  }
  float general;
  const char* why = "";
  if (!ConvertReal(text, d, scale, &general, &why) || std::memcmp(&plain, &general, sizeof plain) != 0) std::abort();
}

void CheckPlainConversions(const Format& format, std::string_view records) {
  records = records.substr(0, 1024);
  int reals = 0;
  for (int k = 0; k < format.count && reals < 8; ++k) {
    const FormatItem& it = format.item[k];
    if (it.op != Op::F && it.op != Op::E && it.op != Op::D && it.op != Op::G) continue;
    if (it.w <= 0 || it.w > 64) continue;
    ++reals;
    const std::size_t w = static_cast<std::size_t>(it.w);
    std::string_view rest = records;
    while (!rest.empty()) {  // the fields of each record from its first column
      const std::string_view record = fuzz::TakeLine(rest);
      for (std::size_t at = 0; at < record.size(); at += w) {
        const std::string_view field = record.substr(at, w);
        CheckPlainConversion(field, it.d, 0);
        CheckPlainConversion(field, it.d, it.d - 5);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SetUp();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view text = fuzz::TakeLine(rest);
  std::string_view script = fuzz::TakeLine(rest);
  if (script.size() > 256) script = script.substr(0, 256);
  static Format format;
  CompileFormat(text, format);
  CheckPlainConversions(format, rest);
  Unit& unit = fuzz::ConnectInput(8, rest);
  fuzz::RunStatements(unit, &format, script);
  CloseAllUnits();
  return 0;
}
