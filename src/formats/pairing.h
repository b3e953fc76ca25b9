// The horizontal components of one recording, paired for RotD: two records of the same station and
// event time whose orientations are 90 degrees apart, within a degree.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record_file.h"

struct ComponentPairs {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // indices into the records, in their order
  std::vector<std::size_t> alone;                           // horizontal or unknown, without a partner
  std::vector<std::size_t> vertical;                        // left out of RotD
  std::vector<std::string> notes;  // one line each: what was left alone and why
};

ComponentPairs PairComponents(const std::vector<const Record*>& records);
