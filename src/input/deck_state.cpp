/*
 * Defines the program's single run options, period set and motion, and a routine writing the
 * standard set's blank-padded label.
 */
#include "motion.h"
#include "period_set.h"
#include "run_options.h"

#include <cstring>

RunOptions RUN;
PeriodSet PERIODS;
Motion MOTION;

void LABEL_STANDARD_SET(PeriodSet& periods) {
  static const char LABEL[] = "ZEL STANDARD, 143 POINTS";
  std::memset(periods.RESOLUTION, ' ', sizeof periods.RESOLUTION);
  std::memcpy(periods.RESOLUTION, LABEL, sizeof LABEL - 1);
}
