/*
 * Writes one progress line to the console, values in the format's order.
 */
#include "report.h"
#include "statement.h"

void ShowProgress(std::int32_t ieq, float damp, float per) {
  Statement st = BeginWrite(LookUpUnit(CONSOLE_UNIT), Compiled<PROGRESS_FMT>());
  Write(st, ieq);
  Write(st, damp);
  Write(st, per);
  EndStatement(st);
}
