/*
 * Sorts records into perpendicular pairs, verticals and those left alone, all given as indices
 * into the caller's list. A first pass sets aside verticals and records that lack a key or an
 * orientation, and groups the rest by station and event time. A second pass tests every two
 * records of a group. Each record ends in exactly one place, and each one outside a pair gets a
 * note.
 */
#include "pairing.h"

#include <cmath>
#include <map>

namespace {

// Whether two azimuths are 90 degrees apart (or 270), within a degree.
bool Perpendicular(double a, double b) {
  // The remainder folds opposite directions together: 10 and 280 differ by 270, which leaves 90.
  const double d = std::fmod(std::fabs(a - b), 180.0);
  return std::fabs(d - 90.0) <= 1.0;
}

std::string NameOf(const Record& r) { return r.path; }

}  // namespace

ComponentPairs PairComponents(const std::vector<const Record*>& records) {
  ComponentPairs out;
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> groups;
  std::vector<std::pair<std::string, std::string>> order;  // the groups in the records' order
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = *records[i];
    const Orientation o = OrientationOf(r.component);
    if (o.known && o.vertical) {
      out.vertical.push_back(i);
      out.notes.push_back(NameOf(r) + ": vertical component, left out of RotD");
      continue;
    }
    if (r.station.empty() || r.eventTime.empty() || !o.known) {
      out.alone.push_back(i);
      out.notes.push_back(NameOf(r) + ": no station, event time or orientation in its header to pair it by; computed alone");
      continue;
    }
    const auto key = std::make_pair(r.station, r.eventTime);
    // The lookup creates an empty group at first sight, so each key enters the order once; the map
    // alone would give the groups sorted by key.
    if (groups[key].empty()) order.push_back(key);
    groups[key].push_back(i);
  }
  for (const auto& key : order) {
    const std::vector<std::size_t>& g = groups[key];
    // Every perpendicular pair in the group; a record in more than one is ambiguous.
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::map<std::size_t, int> uses;
    for (std::size_t a = 0; a < g.size(); ++a) {
      for (std::size_t b = a + 1; b < g.size(); ++b) {
        if (Perpendicular(OrientationOf(records[g[a]]->component).azimuth,
                          OrientationOf(records[g[b]]->component).azimuth)) {
          found.emplace_back(g[a], g[b]);
          ++uses[g[a]];
          ++uses[g[b]];
        }
      }
    }
    std::map<std::size_t, bool> paired;
    for (const auto& p : found) {
      // Azimuths 0, 90 and 180 give the candidates 0-90 and 90-180. The record at 90 is used
      // twice, so neither pair is kept and all three are left alone.
      if (uses[p.first] == 1 && uses[p.second] == 1) {
        out.pairs.push_back(p);
        paired[p.first] = paired[p.second] = true;
      }
    }
    for (std::size_t i : g) {
      // An index missing from the map reads as false here, and as 0 in uses below, which selects
      // the note of no partner.
      if (paired[i]) continue;
      out.alone.push_back(i);
      out.notes.push_back(NameOf(*records[i]) +
                          (uses[i] == 0 ? ": no perpendicular partner of its station and event; computed alone"
                                        : ": which components pair is ambiguous (name the pair with --pair A,B); computed alone"));
    }
  }
  return out;
}
