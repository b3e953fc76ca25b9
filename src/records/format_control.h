#pragma once

#include "statement.h"

// Format control, for the statements: the next data edit descriptor of a statement's format (the
// positioning, literals and slashes before it applied), the format's end after the last item, and
// the failure of a write the system cannot complete, which always ends the run.
const FormatItem* NextDataEdit(Statement& st);
void FinishFormat(Statement& st);
void WriteFailure(Statement& st, const char* cause);
// A record that outgrows its unit (an internal variable, the longest output record).
void RecordFull(Statement& st);
