#pragma once

#include <limits>

// The 80-bit extended format (64-bit significand) in which every right-hand side is evaluated.
// Every operand is widened explicitly; a value is rounded to 32 bits only where it is assigned.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64, "Extended must be the x87 80-bit format");

inline Extended X(float v) { return static_cast<Extended>(v); }
inline Extended X(int v) { return static_cast<Extended>(v); }
inline float R(Extended v) { return static_cast<float>(v); }
