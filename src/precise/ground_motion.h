// The ground motion's peaks in double precision: the acceleration's over every point, and the
// velocity and displacement integrated exactly for an acceleration linear between the points,
//   v(i+1) = v(i) + h (a(i) + a(i+1)) / 2,  d(i+1) = d(i) + h v(i) + h^2 (2 a(i) + a(i+1)) / 6,
// from rest, with their peaks and times taken at the points (of equal peaks, the last).
#pragma once

#include "oscillator.h"

struct PreciseGroundMotion {
  Peak pga, pgv, pgd;  // cm/s^2, cm/s, cm
};

PreciseGroundMotion GroundMotionOf(const PreciseRecord& record);
