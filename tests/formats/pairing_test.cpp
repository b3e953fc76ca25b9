/*
 * Builds small records in memory, with just a path, station, event time and component, and checks
 * how PairComponents sorts them into perpendicular pairs, verticals and leftovers. The results are
 * indices into the pointer list passed in, so the order of the records in each case fixes the
 * expected numbers.
 */
#include "pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Record Component(const std::string& path, const std::string& station, const std::string& event,
                 const std::string& component) {
  Record r;
  r.path = path;
  r.station = station;
  r.eventTime = event;
  r.component = component;
  return r;
}

// Borrows the addresses of the elements, so the vector must outlive the result. A temporary vector
// in the same call expression lives long enough, since it lasts to the end of the full expression.
std::vector<const Record*> Pointers(const std::vector<Record>& records) {
  std::vector<const Record*> out;
  for (const Record& r : records) out.push_back(&r);
  return out;
}

TEST(Pairing, ComponentsOfOneRecording) {
  const std::vector<Record> records = {
      Component("A360", "SAF0", "1989 10 18", "360"), Component("B090", "ELC", "1940", "090"),
      Component("AUP", "SAF0", "1989 10 18", "UP"),   Component("A270", "SAF0", "1989 10 18", "270"),
      Component("B180", "ELC", "1940", "180.5"),      Component("C000", "X", "2000", "0"),
      Component("D", "", "", ""),
  };
  const ComponentPairs p = PairComponents(Pointers(records));
  ASSERT_EQ(p.pairs.size(), 2u);
  EXPECT_EQ(p.pairs[0], std::make_pair(std::size_t{0}, std::size_t{3}));
  // 090 and 180.5 are 90.5 degrees apart, within the degree allowed.
  EXPECT_EQ(p.pairs[1], std::make_pair(std::size_t{1}, std::size_t{4}));
  EXPECT_EQ(p.vertical, std::vector<std::size_t>{2});
  // The order counts here: index 6, with no station or event, comes before index 5.
  EXPECT_EQ(p.alone, (std::vector<std::size_t>{6, 5}));
  EXPECT_EQ(p.notes.size(), 3u);
}

TEST(Pairing, AmbiguousAndNotPerpendicular) {
  // Three horizontals at 0, 90 and 180: 90 pairs with both, so none is paired.
  const std::vector<Record> three = {Component("a", "S", "E", "0"), Component("b", "S", "E", "90"),
                                     Component("c", "S", "E", "180")};
  const ComponentPairs p = PairComponents(Pointers(three));
  EXPECT_TRUE(p.pairs.empty());
  EXPECT_EQ(p.alone.size(), 3u);
  // 88 degrees apart is beyond the degree allowed; 91 within it.
  EXPECT_TRUE(PairComponents(Pointers({Component("a", "S", "E", "0"), Component("b", "S", "E", "88")})).pairs.empty());
  // 281 - 10 = 271, which is 91 past the half turn: the check must work across north.
  EXPECT_EQ(PairComponents(Pointers({Component("a", "S", "E", "10"), Component("b", "S", "E", "281")})).pairs.size(), 1u);
  // Another event at the same station is another recording.
  EXPECT_TRUE(PairComponents(Pointers({Component("a", "S", "E1", "0"), Component("b", "S", "E2", "90")})).pairs.empty());
}

}  // namespace
