#pragma once

// Outcome of an input/output statement. A guarded read hands it to its caller; End and Error are
// distinct so that a caller can tell the end of a file from a bad field.
enum class IoStatus : int { Ok = 0, End = -1, Error = 1 };
