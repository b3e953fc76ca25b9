// korvab-plot on CSV tables of spectra: korvab's (--csv) and korvab-spectra's, their curves grouped
// by motion and damping ratio and named whole in the legend, and the tables it refuses.

#include <string>
#include <vector>

#include "plot_test_util.h"
#include "spectra_table.h"

namespace {

using namespace plot_test;

class SpectraTables : public PlotTest {};

// korvab --csv's golden table: two motions, two damping ratios, a name with quotes and commas.
const std::string KORVAB_TABLE = KORVAB_SOURCE_DIR "/tests/decks/report/csv_table/expected/table.csv";

// Four rows that make two curves of two periods each, at 0.1 s and 1 s. The first motion has a
// quoted name with commas; the second has doubled quotes, which stand for one quote each, and a
// RotD50 component with its rv_cm_s and aa_g fields left blank.
const char* SPECTRA_TABLE =
    "file,name,station,component,units_in,precision,processing,damping,period_s,rd_cm,rv_cm_s,prv_cm_s,aa_g,paa_g,"
    "ratio,t_rd_s,t_rv_s,t_aa_s,pgd_cm,t_pgd_s,pgv_cm_s,t_pgv_s,pga_g,t_pga_s\n"
    "r/a.AT2,\"A long name of an event, 1/2/2000, a station far away with a long name, 090\",S,090,g,double,,0.05,"
    "0.1,1,2,3,0.4,0.5,1,,,,,,,,,\n"
    "r/a.AT2,\"A long name of an event, 1/2/2000, a station far away with a long name, 090\",S,090,g,double,,0.05,"
    "1,2,3,4,0.2,0.3,1,,,,,,,,,\n"
    "r/a.AT2+r/b.AT2,\"Pair \"\"AB\"\"\",S,RotD50,g,double,,0.05,0.1,1,,3,,0.5,,,,,,,,,,\n"
    "r/a.AT2+r/b.AT2,\"Pair \"\"AB\"\"\",S,RotD50,g,double,,0.05,1,2,,4,,0.3,,,,,,,,,,\n";

TEST_F(SpectraTables, KorvabsTableGivesACurveForEachMotionAndDampingRatio) {
  SpectraTable table;
  const SpectraTableOutcome outcome = ReadSpectraTable(KORVAB_TABLE, table);
  ASSERT_EQ(outcome.status, ReadStatus::Ok) << outcome.message;
  ASSERT_EQ(table.curves.size(), 4u);
  // The curves of one motion stand together, one for each damping ratio, so names 0 and 2 are the
  // first curves of the two motions.
  EXPECT_EQ(table.names[0], "PULSE \"A\", SHORT");
  EXPECT_EQ(table.names[2], "SECOND PULSE");
  // Curve 3 is the second motion at its second ratio. The float literal is needed for an exact
  // match, as 0.05 in double precision is a different number.
  EXPECT_EQ(table.curves[3].DAMP, 0.05f);
  EXPECT_EQ(table.curves[3].rows.size(), 3u);
  const std::vector<MotionPlot> plots = TableMotions(table);
  ASSERT_EQ(plots.size(), 2u);
  // A label is the motion's name followed by the ratio as a percentage with one decimal, so 0.05
  // becomes "5.0% damping".
  EXPECT_EQ(plots[1].labels, (std::vector<std::string>{"SECOND PULSE, 0.0% damping", "SECOND PULSE, 5.0% damping"}));
}

TEST_F(SpectraTables, OverlayNamesEveryCurveWholeAndRotDByItsComponent) {
  const std::string path = Write("t.csv", SPECTRA_TABLE);
  const CommandResult run = RunPlot({"--overlay", "--spectrum", "psa", "-o", dir, path});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Element> svg = ParseSvg(ReadFile(Path("overlay_psa.svg")));
  const std::vector<Element> labels = WithClass(svg, "legend-damping");
  ASSERT_EQ(labels.size(), 2u);
  // The long name must come through uncut. Its component 090 is not added again, while RotD50 is
  // put after the name of the second motion.
  EXPECT_EQ(labels[0].text, "A long name of an event, 1/2/2000, a station far away with a long name, 090, 5.0% damping");
  EXPECT_EQ(labels[1].text, "Pair \"AB\", RotD50, 5.0% damping");
  EXPECT_EQ(WithClass(svg, "curve").size(), 2u);
  // In this overlay the curve labels carry the motion names themselves, so there must be no
  // separate motion lines in the legend.
  EXPECT_TRUE(WithClass(svg, "legend-motion").empty());
  // Without --overlay, a picture for each motion, named after its file.
  const CommandResult each = RunPlot({"--spectrum", "psa", "-o", dir, path});
  ASSERT_EQ(each.status, 0) << each.err;
  // A picture's name drops the directory and extension: "r/a.AT2" gives "a", and the pair
  // "r/a.AT2+r/b.AT2" gives "a+b" with the component RotD50 after it. The paths are listed in
  // table order.
  EXPECT_EQ(each.out, Path("a_psa.svg") + "\n" + Path("a+b_RotD50_psa.svg") + "\n");
}

TEST_F(SpectraTables, TablesThatAreNotSpectraAreRefused) {
  const struct {
    const char* text;
    const char* message;
  } CASES[] = {
      {"", "the file is empty"},
      {"a,b,c\n1,2,3\n", "1: no column period_s"},
      {"motion,name,damping,period_s,prv_cm_s,paa_g\n", "2: no row of spectra"},
      {"motion,name,damping,period_s,prv_cm_s,paa_g\n1,X,0.05,0,1,1\n", "2: period_s 0 is not greater than zero"},
      {"motion,name,damping,period_s,prv_cm_s,paa_g\n1,X,0.05,1,one,1\n", "2: prv_cm_s 'one' is not a number"},
      {"motion,name,damping,period_s,prv_cm_s,paa_g\n1,\"X,0.05,1,1,1\n", "a quoted field is not closed"},
      {"motion,name,damping,period_s,prv_cm_s,paa_g\n1,X,0.05,1,1\n", "2: 5 fields where the header names 6"},
  };
  for (const auto& c : CASES) {
    const std::string path = Write("bad.csv", c.text);
    // --overlay is given as well, so a refused table must also stop the combined picture; the
    // empty standard output below shows that no path was announced.
    const CommandResult run = RunPlot({"--overlay", "-o", dir, path});
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_TRUE(run.err.find(c.message) != std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
