// The deck readers on small decks: card layouts, list layouts, defaults, refusals before anything is
// stored, where the deck stands after a failed read, and the standard period set.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "deck.h"
#include "statement.h"
#include "unit.h"

namespace {

namespace fs = std::filesystem;

// The run's state, as the driver would own it.
RunOptions RUN;
PeriodSet PERIODS;
// SetUp gives RUN and PERIODS fresh values but leaves MOTION as the previous test left it, so a
// test that depends on what a reader does not write must first set those members itself.
Motion MOTION;

// Gives each test a temporary directory of its own and unit 5 as the deck. The usual course is
// Deck() to write and connect a text, one or more readers, then Echo() to see where the last read
// left the unit.
class DeckTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvab-input-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's, which must end the string, so the pattern
    // has to be a writable buffer and holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    RUN = RunOptions{};
    PERIODS = PeriodSet{};
  }
  void TearDown() override {
    // The units are closed before the directory goes, so that neither is still connected to a file
    // being deleted.
    CloseUnit(LookUpUnit(5), nullptr, 0);
    CloseUnit(LookUpUnit(8), nullptr, 0);
    // With an error_code, remove_all reports a failure instead of throwing; a directory left
    // behind does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Binary mode writes the bytes as given, line ends included, and truncation lets a test replace
  // a file under the same name, as FREQ.DAT is replaced below.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Connects unit 5 to a deck holding `text`.
  void Deck(const std::string& text) {
    // The counter outlives the call, so each deck of a loop gets a file name not used before in
    // this process.
    static int counter = 0;
    const std::string name = "deck" + std::to_string(++counter) + ".inp";
    Write(name, text);
    // Unit 5 serves one deck after another; the former one must be let go before the next can be
    // opened on it.
    CloseUnit(LookUpUnit(5), nullptr, 0);
    char cause[200];
    // A failed ASSERT here returns from Deck() alone: the test that called it is marked as failed
    // but goes on running.
    ASSERT_TRUE(OpenUnit(LookUpUnit(5), (dir_ / name).c_str(), true, OpenStatus::Old, cause, sizeof cause))
        << cause;
  }

  // The card the input-error report would echo: the deck from where its last read stopped, without
  // trailing blanks.
  static std::string Echo() {
    char card[CARDLENGTH], why[400];
    EXPECT_EQ(ReadEchoCard(card, why, sizeof why), IoStatus::Ok);
    std::string text(card, CARDLENGTH);
    // For a blank card find_last_not_of gives npos, and npos + 1 wraps round to 0, so the result
    // is an empty string. The cases that expect "" rely on this.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  fs::path dir_;
};

// A card image with texts at the given columns (1-based), as far as its last text.
std::string Card(std::initializer_list<std::pair<int, const char*>> fields) {
  std::string line;
  for (const auto& [column, text] : fields) {
    const std::size_t at = static_cast<std::size_t>(column - 1);
    // The line grows just far enough for the current text, with blanks in the gap: "EQ" at column
    // 1 and "  0.0" at column 76 make 80 characters, the number at indexes 75 to 79.
    if (line.size() < at + std::strlen(text)) line.resize(at + std::strlen(text), ' ');
    line.replace(at, std::strlen(text), text);
  }
  // Not padded to a full card, so a case can test a line that stops early: a lone "7" at column 76
  // after a title gives a line of 76 characters.
  return line;
}

// The length is passed because the card fields are blank-padded character arrays with no
// terminating null. A text of blanks comes back empty, by the same wrap from npos to 0 as in
// Echo().
std::string Trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(length));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(DeckTest, OptionCardColumns) {
  // NHEAD is read from columns 67-68 and NEQ from 76-80. Blanks do not count as digits, so "1 "
  // gives 1 rather than 10 and " 1 2 " gives 12; a wholly blank field gives 0, and a blank letter
  // field a blank.
  const struct {
    std::string card;
    char RES, WRT;
    int NHEAD, NEQ;
  } CASES[] = {
      {Card({{1, "RUN TITLE"}, {62, "U"}, {66, "W"}, {67, " 2"}, {76, "    3"}}), 'U', 'W', 2, 3},
      // Columns 61, 63-65 and 69-75 are not read.
      {Card({{1, "X"}, {61, "Q"}, {62, "u"}, {63, "999"}, {66, "w"}, {67, "-1"}, {69, "1234567"}, {76, "   12"}}),
       'u', 'w', -1, 12},
      // A line that ends before column 76 gives NEQ 0; blanks inside a field are ignored.
      {Card({{1, "SHORT"}, {62, "U"}, {67, " 4"}, {70, "X"}}), 'U', ' ', 4, 0},
      {Card({{1, "NEQ ENDS THE LINE"}, {76, "7"}}), ' ', ' ', 0, 7},
      {Card({{1, "BLANKS INSIDE"}, {67, "1 "}, {76, " 1 2 "}}), ' ', ' ', 1, 12},
      {"", ' ', ' ', 0, 0},
  };
  for (const auto& c : CASES) {
    // The second card is there for Echo(): finding it whole shows that the reader took exactly one
    // line, even when that line was short or empty.
    Deck(c.card + "\nNEXT CARD\n");
    ASSERT_EQ(ReadOptionCard(RUN).status, DeckStatus::Ok) << c.card;
    EXPECT_EQ(RUN.RES[0], c.RES) << c.card;
    EXPECT_EQ(RUN.WRT[0], c.WRT) << c.card;
    EXPECT_EQ(RUN.NHEAD, c.NHEAD) << c.card;
    EXPECT_EQ(RUN.NEQ, c.NEQ) << c.card;
    EXPECT_EQ(Echo(), "NEXT CARD") << c.card;
  }
  Deck(Card({{1, "TITLE IN TEN PIECES OF SIX CHARACTERS, PADDED WITH BLANKS"}}) + "\n");
  ASSERT_EQ(ReadOptionCard(RUN).status, DeckStatus::Ok);
  // The title is held as ten rows of six characters lying next to each other, so 60 characters can
  // be taken from the first one on. The text has 57, hence three blanks at the end.
  EXPECT_EQ(std::string(&RUN.MTIT[0][0], 60),
            "TITLE IN TEN PIECES OF SIX CHARACTERS, PADDED WITH BLANKS   ");
}

TEST_F(DeckTest, DampingListLayouts) {
  // In "2 2*0.05 0.3" the count is 2 and the repeat 2*0.05 fills both ratios, so 0.3 is left
  // unread and DAMPS(3) keeps its 0.7. What remains on the last line read is dropped, which is why
  // the echo is the following line.
  const struct {
    const char* text;
    int NDAMP;
    float DAMPS[4];  // DAMPS(1..3); every ratio starts at 0.7
  } CASES[] = {
      {"3, 0.02 .05  0.10\nNEXT\n", 3, {0.02f, 0.05f, 0.10f}},
      {"3\n0.02\n.05\n0.10\nNEXT\n", 3, {0.02f, 0.05f, 0.10f}},
      {"3 0.02\n\n   .05,0.10 PASSED OVER\nNEXT\n", 3, {0.02f, 0.05f, 0.10f}},
      {"2 2*0.05 0.3\nNEXT\n", 2, {0.05f, 0.05f, 0.7f}},
      {"3 0.02,,0.10\nNEXT\n", 3, {0.02f, 0.7f, 0.10f}},      // a null value keeps the item
      {"3 0.02 /\nNEXT\n", 3, {0.02f, 0.7f, 0.7f}},          // a slash ends the list
      {"0 0.5 0.6\nNEXT\n", 0, {0.7f, 0.7f, 0.7f}},
      {"-2\n0.5\n", -2, {0.7f, 0.7f, 0.7f}},                  // the next line is not read
  };
  for (const auto& c : CASES) {
    Deck(c.text);
    // 0.7 occurs in no deck of the table, so finding it afterwards proves that the reader did not
    // store that item.
    for (float& d : RUN.DAMPS) d = 0.7f;
    ASSERT_EQ(ReadDampingList(RUN).status, DeckStatus::Ok) << c.text;
    EXPECT_EQ(RUN.NDAMP, c.NDAMP) << c.text;
    // DAMPS is used from index 1, as in the deck's own numbering, while the table's array starts
    // at 0.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(RUN.DAMPS[k], c.DAMPS[k - 1]) << c.text << " DAMPS(" << k << ")";
    // The deck with count -2 has no NEXT line. Its echo must be "0.5", the line after the count,
    // which shows that a negative count reads no values.
    EXPECT_EQ(Echo(), std::strstr(c.text, "NEXT") ? "NEXT" : "0.5") << c.text;
  }
}

TEST_F(DeckTest, UserPeriodListLayouts) {
  // The same three periods on one line, one to a line, and with a comma, a line end and a tab as
  // separators; REST after the last period is passed over.
  for (const char* text : {"3 0.1 0.5 1.0\nNEXT\n", "3\n0.1\n0.5\n1.0 REST\nNEXT\n", "3,0.1,\n0.5\t1.0\nNEXT\n"}) {
    Deck(text);
    ASSERT_EQ(ReadUserPeriods(PERIODS).status, DeckStatus::Ok) << text;
    EXPECT_EQ(PERIODS.NPER, 3);
    EXPECT_EQ(PERIODS.PER[1], 0.1f);
    EXPECT_EQ(PERIODS.PER[2], 0.5f);
    EXPECT_EQ(PERIODS.PER[3], 1.0f);
    EXPECT_EQ(Trimmed(&PERIODS.RESOLUTION[0][0], 48), "USER SPECIFIED RESOLUTION");
    EXPECT_EQ(Echo(), "NEXT") << text;
  }
  // Stored as read: neither sorted nor converted.
  Deck("2 3.0 0.2\n");
  ASSERT_EQ(ReadUserPeriods(PERIODS).status, DeckStatus::Ok);
  EXPECT_EQ(PERIODS.PER[1], 3.0f);
  EXPECT_EQ(PERIODS.PER[2], 0.2f);
}

TEST_F(DeckTest, CountsBeyondCapacityAreRefusedBeforeAnyValueIsStored) {
  Deck("11 0.01 0.02 0.03 0.04 0.05 0.06 0.07 0.08 0.09 0.10 0.11\n");
  // Marks the whole array, element 0 included, so that the check after the refusal would catch
  // even a single value stored before the count was tested.
  for (float& d : RUN.DAMPS) d = 0.7f;
  DeckOutcome o = ReadDampingList(RUN);
  ASSERT_EQ(o.status, DeckStatus::Refused);
  EXPECT_STREQ(o.refusal.field, "NDAMP");
  EXPECT_STREQ(o.refusal.value, "11");
  for (float d : RUN.DAMPS) EXPECT_EQ(d, 0.7f);

  // Here the value stands on the line after the count; the refusal must come from the count alone,
  // with PER untouched.
  Deck("201\n0.1\n");
  for (float& p : PERIODS.PER) p = 9.0f;
  o = ReadUserPeriods(PERIODS);
  ASSERT_EQ(o.status, DeckStatus::Refused);
  EXPECT_STREQ(o.refusal.field, "NPER");
  EXPECT_STREQ(o.refusal.value, "201");
  for (float p : PERIODS.PER) EXPECT_EQ(p, 9.0f);

  // At the capacity itself both lists are taken.
  Deck("10 10*0.05\n");
  // The limits themselves are allowed: 10 ratios and 200 periods. A repeat such as 10*0.05 fills
  // the list from one item.
  EXPECT_EQ(ReadDampingList(RUN).status, DeckStatus::Ok);
  Deck("200 200*0.5\n");
  EXPECT_EQ(ReadUserPeriods(PERIODS).status, DeckStatus::Ok);
  EXPECT_EQ(PERIODS.PER[200], 0.5f);
}

TEST_F(DeckTest, ValuesOutsideTheirRangeAreRefusedWithTheirLine) {
  const struct {
    bool damping;
    const char* text;
    const char* field;
    const char* value;
    int line;
  } CASES[] = {
      {true, "3\n0.05\n1.0\n0.02\n", "DAMPS(2)", "1.0", 3},
      {true, "2 0.0 -0.1\n", "DAMPS(2)", "-0.1", 1},
      {true, "2 0.999 1.5\n", "DAMPS(2)", "1.5", 1},
      {false, "4 0.1 0.2\n0.0 0.5\n", "PER(3)", "0.0", 2},
      {false, "2 -0.5\n0.5\n", "PER(1)", "-0.5", 1},
  };
  for (const auto& c : CASES) {
    Deck(c.text);
    DeckOutcome o = c.damping ? ReadDampingList(RUN) : ReadUserPeriods(PERIODS);
    ASSERT_EQ(o.status, DeckStatus::Refused) << c.text;
    EXPECT_STREQ(o.refusal.field, c.field) << c.text;
    EXPECT_STREQ(o.refusal.value, c.value) << c.text;
    const std::string where = o.refusal.where;
    // The place ends in a colon and the line number; the last colon is sought because the path
    // before it may hold others.
    EXPECT_EQ(where.substr(where.rfind(':') + 1), std::to_string(c.line)) << c.text;
  }
  // The lower end 0.0 and a value just under 1 are both accepted.
  Deck("3 0.0 0.05 0.999\n");
  EXPECT_EQ(ReadDampingList(RUN).status, DeckStatus::Ok);
}

TEST_F(DeckTest, NameCardDefaults) {
  // A blank or zero FACTOR becomes 1, while a negative one is kept. Digits without a point count
  // as whole units, so "    2" gives 2.0. A blank format becomes (8F9.6); one that is given keeps
  // its leading blanks and its case.
  const struct {
    std::string card;
    float FACTOR;
    const char* DATFMT;  // after the default is applied
  } CASES[] = {
      {Card({{1, "EQ"}}), 1.0f, "(8F9.6)         "},
      {Card({{1, "EQ"}, {76, "  0.0"}}), 1.0f, "(8F9.6)         "},
      {Card({{1, "EQ"}, {76, " -2.0"}}), -2.0f, "(8F9.6)         "},
      {Card({{1, "EQ"}, {76, "1.5E1"}}), 15.0f, "(8F9.6)         "},
      {Card({{1, "EQ"}, {76, "    2"}}), 2.0f, "(8F9.6)         "},
      {Card({{1, "EQ"}, {61, "(4(F9.3,F9.6)) "}, {76, "  0.5"}}), 0.5f, "(4(F9.3,F9.6))  "},
      {Card({{1, "EQ"}, {61, "  (8f9.6)"}}), 1.0f, "  (8f9.6)       "},
  };
  for (const auto& c : CASES) {
    Deck(c.card + "\n");
    Motion& m = MOTION;
    // Filled with Z so that a character the reader fails to set shows up in the comparisons below.
    std::memset(m.DATFMT, 'Z', sizeof m.DATFMT);
    ASSERT_EQ(ReadNameCard(m).status, DeckStatus::Ok) << c.card;
    EXPECT_EQ(m.FACTOR, c.FACTOR) << c.card;
    // The card's format field is 15 columns wide but DATFMT has 16 characters, so the reader has
    // to blank the last one itself.
    EXPECT_EQ(m.DATFMT[15], ' ') << c.card;
    // The default is a separate step after the read; until it runs, a blank format on the card is
    // still blank in DATFMT.
    DefaultDataFormat(m);
    EXPECT_EQ(std::string(m.DATFMT, 16), c.DATFMT) << c.card;
  }
}

TEST_F(DeckTest, DataCardStepKindAndRefusals) {
  // The fields are 5, 5 and 10 columns wide and need no separators: "20000200000.01" is NPTS
  // 20000, NUSED 20000, DT 0.01. NPTS may not exceed 20000 and NUSED must be 0 or lie between 1
  // and NPTS, so -5 points pass with NUSED 0 but not with 3. IEQDT is 1 for a positive DT and 0
  // otherwise.
  const struct {
    const char* card;
    DeckStatus status;
    const char* field;  // the refused field
    int IEQDT;
  } CASES[] = {
      {"  100    0      0.01STEM", DeckStatus::Ok, "", 1},
      {"  100   50       0.0", DeckStatus::Ok, "", 0},
      {"  100  100      -1.0", DeckStatus::Ok, "", 0},
      {"20000    0      0.01", DeckStatus::Ok, "", 1},
      {"20000200000.01", DeckStatus::Ok, "", 1},
      {"   -5    0      0.01", DeckStatus::Ok, "", 1},
      {"20001    0      0.01", DeckStatus::Refused, "NPTS", 0},
      {"2000020001      0.01", DeckStatus::Refused, "NUSED", 0},
      {"    8   -1      0.01", DeckStatus::Refused, "NUSED", 0},
      {"    8    9      0.01", DeckStatus::Refused, "NUSED", 0},
      {"   -5    3      0.01", DeckStatus::Refused, "NUSED", 0},
      {"  4O0    0      0.01", DeckStatus::InputError, "", 0},
  };
  for (const auto& c : CASES) {
    Deck(std::string(c.card) + "\nDATA FILE CARD\n");
    Motion& m = MOTION;
    // Neither 0 nor 1, so the check on an accepted card passes only if the reader set the flag.
    m.IEQDT = -7;
    DeckOutcome o = ReadDataCard(m);
    ASSERT_EQ(o.status, c.status) << c.card;
    if (c.status == DeckStatus::Refused) {
      EXPECT_STREQ(o.refusal.field, c.field) << c.card;
    }
    if (c.status == DeckStatus::Ok) {
      EXPECT_EQ(m.IEQDT, c.IEQDT) << c.card;
      EXPECT_EQ(Echo(), "DATA FILE CARD") << c.card;  // the data-file card is still to be read
    }
  }
  Deck("  100    0      0.01MOTION STEM\n");
  ASSERT_EQ(ReadDataCard(MOTION).status, DeckStatus::Ok);
  EXPECT_EQ(std::string(MOTION.OUTFIL, 20), "MOTION STEM         ");
  EXPECT_EQ(MOTION.DT, 0.01f);
}

// The column table the deck writers use: every field filled to its full width, its neighbours
// too, reads back exactly where the table puts it.
TEST_F(DeckTest, CardFieldTableIsWhereTheReadersLook) {
  // Puts a text at a field's place in the shared column table. The text must have the field's full
  // width, so neighbouring fields touch and a reader that is off by one column picks up a wrong
  // character.
  auto Place = [](std::string& card, CardField field, const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()), field.width) << text;
    if (static_cast<int>(card.size()) < field.last()) card.resize(static_cast<std::size_t>(field.last()), ' ');
    card.replace(static_cast<std::size_t>(field.column - 1), text.size(), text);
  };
  std::string option, name, data, datafile;
  // The closing Z sits in the field's last column; a read that is one column short or shifted
  // loses it, which a run of equal letters would hide.
  Place(option, MTIT_FIELD, std::string(59, 'T') + "Z");
  Place(option, RES_FIELD, "U");
  Place(option, WRT_FIELD, "W");
  Place(option, NHEAD_FIELD, "35");
  Place(option, NEQ_FIELD, "12345");
  Place(name, EQN_FIELD, std::string(59, 'N') + "Z");
  Place(name, DATFMT_FIELD, "(35(/)(8E10.4))");
  Place(name, FACTOR_FIELD, ".001019368");
  Place(data, NPTS_FIELD, "20000");
  Place(data, NUSED_FIELD, "19999");
  Place(data, DT_FIELD, "0.00500000");
  Place(data, OUTFIL_FIELD, std::string(19, 'S') + "Z");
  Place(datafile, DATFIL_FIELD, std::string(39, 'F') + "Z");
  // FACTOR is ten columns wide from column 76, so a full name card runs to column 85, past the
  // usual 80.
  ASSERT_EQ(name.size(), 85u);
  Deck(option + "\n" + name + "\n" + data + "\n" + datafile + "\n");
  ASSERT_EQ(ReadOptionCard(RUN).status, DeckStatus::Ok);
  EXPECT_EQ(Trimmed(RUN.MTIT[0], 60), std::string(59, 'T') + "Z");
  EXPECT_EQ(RUN.RES[0], 'U');
  EXPECT_EQ(RUN.WRT[0], 'W');
  EXPECT_EQ(RUN.NHEAD, 35);
  EXPECT_EQ(RUN.NEQ, 12345);
  Motion& m = MOTION;
  ASSERT_EQ(ReadNameCard(m).status, DeckStatus::Ok);
  EXPECT_EQ(Trimmed(m.EQN[0], 60), std::string(59, 'N') + "Z");
  EXPECT_EQ(std::string(m.DATFMT, 15), "(35(/)(8E10.4))");
  EXPECT_EQ(m.FACTOR, 0.001019368f);
  ASSERT_EQ(ReadDataCard(m).status, DeckStatus::Ok);
  EXPECT_EQ(m.NPTS, 20000);
  EXPECT_EQ(m.NUSED, 19999);
  EXPECT_EQ(m.DT, 0.005f);
  EXPECT_EQ(std::string(m.OUTFIL, 20), std::string(19, 'S') + "Z");
  // The data-file card is read directly through its compiled format. The status from EndStatement
  // has to be checked before DATFIL is used.
  Statement st = BeginRead(LookUpUnit(5), Compiled<DATAFILE_CARD_FMT>(), Guard::Status);
  Read(st, m.DATFIL);
  ASSERT_EQ(EndStatement(st), IoStatus::Ok);
  EXPECT_EQ(std::string(m.DATFIL, 40), std::string(39, 'F') + "Z");
}

// After a failed guarded read the deck continues from the column after the bad field; a card that
// ends there echoes as blanks.
TEST_F(DeckTest, EchoContinuesWhereTheFailedReadStopped) {
  enum Reader { OPTION, DAMPING, PERIODS_LIST, NAME, DATA };
  // The echo starts right after the field that failed. With "1X" in columns 67-68 it starts at
  // column 69; in the list "3 0.02 0.O5 0.10 TAIL" it starts at the blank behind 0.O5. A bad field
  // that ends its line leaves an empty echo, not the next card.
  const struct {
    Reader reader;
    std::string text;
    const char* echo;
  } CASES[] = {
      {OPTION, Card({{1, "T"}, {62, "U"}, {67, "1X"}, {69, "REST OF"}, {80, "1"}}), "REST OF    1"},
      {OPTION, Card({{1, "T"}, {76, "  1.0"}}), ""},
      {DAMPING, "3 0.02 0.O5 0.10 TAIL", " 0.10 TAIL"},
      {DAMPING, "1.5 0.05", " 0.05"},
      {PERIODS_LIST, "4 0.1 0.5\n1.0,2.O, END", ", END"},
      {NAME, Card({{1, "EQ"}, {76, "1.O0"}}), ""},
      {DATA, "  4O0    0      0.01STEM", "    0      0.01STEM"},
      {DATA, "    4 X           0.01", "        0.01"},
  };
  for (const auto& c : CASES) {
    Deck(c.text + "\nNEXT CARD\n");
    DeckOutcome o;
    switch (c.reader) {
      case OPTION: o = ReadOptionCard(RUN); break;
      case DAMPING: o = ReadDampingList(RUN); break;
      case PERIODS_LIST: o = ReadUserPeriods(PERIODS); break;
      case NAME: o = ReadNameCard(MOTION); break;
      case DATA: o = ReadDataCard(MOTION); break;
    }
    ASSERT_EQ(o.status, DeckStatus::InputError) << c.text;
    EXPECT_EQ(Echo(), c.echo) << c.text;
  }
}

TEST_F(DeckTest, InputErrorMessagesNameTheFieldOrTheCard) {
  Deck("  4O0    0      0.01\n");
  // The message gives the line and the column where the field begins: the letter O is in column 4,
  // but NPTS starts in column 1. The comparison starts at ".inp:" because the path before it
  // changes from run to run.
  std::string m = ReadDataCard(MOTION).message;
  EXPECT_EQ(m.substr(m.find(".inp:")), ".inp:1:1: NPTS: bad character 'O' in I5 field");
  Deck("T\n");
  ASSERT_EQ(ReadOptionCard(RUN).status, DeckStatus::Ok);
  m = ReadDampingList(RUN).message;
  EXPECT_EQ(m.substr(m.find(".inp:")), ".inp: damping list: end of file after line 1");
  Deck("");
  m = ReadOptionCard(RUN).message;
  EXPECT_EQ(m.substr(m.find(".inp:")), ".inp: option card: end of file: the file is empty");
}

// Takes a motion through the input steps in their order: data card, data-file card, values, final
// checks. The first step that does not end in Ok gives the outcome.
class ValuesTest : public DeckTest {
 protected:
  // Reads the data card of `card` and the values that follow it in the deck, as the motion loop does.
  DeckOutcome ReadMotion(const char* datfmt, const std::string& card, const std::string& values) {
    Deck(card + "\n\n" + values);
    Motion& m = MOTION;
    // DATFMT is blank-padded without a null, so the text is copied by its length over 16 blanks;
    // it may not be longer than 16 characters.
    std::memset(m.DATFMT, ' ', 16);
    std::memcpy(m.DATFMT, datfmt, std::strlen(datfmt));
    // MOTION lives on from case to case. Without this an acceleration left by an earlier one could
    // pass for a value just read.
    for (int k = 1; k <= MAXPTS; ++k) m.ACC[k] = 0.0f;
    DeckOutcome o = ReadDataCard(m);
    if (o.status != DeckStatus::Ok) return o;
    ReadDatafileCard(m, 1);
    // The same fault object goes to ReadValues and then to FinishMotionInput, which completes the
    // input once the values have been read.
    TimesFault fault;
    o = ReadValues(m, fault);
    if (o.status != DeckStatus::Ok) return o;
    return FinishMotionInput(m, fault);
  }
};

// Under the data format `*` the values are read list-directed, as many a line as there are; a
// slash or a null value before the last one fails, so no value is left from an earlier motion.
TEST_F(ValuesTest, ListDirectedValues) {
  // DT 0.0 means that the values are time-acceleration pairs. In "0 1 2*0.5" the repeat supplies
  // both the second time and its acceleration. The failing cases list no numbers, so for them the
  // status alone is checked.
  const struct {
    const char* datfmt;
    const char* card;
    const char* values;
    DeckStatus status;
    std::vector<float> ACC, TIM;
  } CASES[] = {
      {"*", "    5            0.0", "0 .1,\t0.01 .2\n\n0.02\n-.3 , 0.05 0.4 0.06,0.5 PASSED OVER\n", DeckStatus::Ok,
       {0.1f, 0.2f, -0.3f, 0.4f, 0.5f}, {0.0f, 0.01f, 0.02f, 0.05f, 0.06f}},
      {"    *", "    2            0.0", "0 1 2*0.5\n", DeckStatus::Ok, {1.0f, 0.5f}, {0.0f, 0.5f}},
      {"*", "    3            0.0", "0 .1 .01 .2 / .02 .3\n", DeckStatus::InputError, {}, {}},
      {"*", "    3            0.0", "0 .1 .01,,.02 .3\n", DeckStatus::InputError, {}, {}},
      {"*", "    3            0.0", "0 .1 .01 2* .3\n", DeckStatus::InputError, {}, {}},
      {"*", "    3            0.0", "0 .1 .01 .2\n", DeckStatus::InputError, {}, {}},
  };
  for (const auto& c : CASES) {
    // Plays the part of a time left by an earlier motion; an accepted deck must overwrite it.
    MOTION.TIM[2] = 7.0f;
    DeckOutcome o = ReadMotion(c.datfmt, c.card, c.values);
    ASSERT_EQ(o.status, c.status) << c.values;
    for (std::size_t k = 0; k < c.ACC.size(); ++k) {
      EXPECT_EQ(MOTION.ACC[k + 1], c.ACC[k]) << c.values << " ACC " << k + 1;
      EXPECT_EQ(MOTION.TIM[k + 1], c.TIM[k]) << c.values << " TIM " << k + 1;
    }
  }
}

TEST_F(ValuesTest, ListDirectedMessagesSayWhyTheValuesEnd) {
  // Columns point at what ended the values. In the first deck four numbers make two pairs and the
  // slash stands in column 13, so TIM(3) is missing; in the second the second comma, column 10,
  // leaves ACC(2) empty.
  const struct {
    const char* values;
    const char* message;
  } CASES[] = {
      {"0 .1 .01 .2 / .02 .3\n", ":3:13: TIM(3): a slash ends the values too soon: 3 time-value pairs wanted"},
      {"0 .1 .01,,.02 .3\n", ":3:10: ACC(2): null value: each of the 3 time-value pairs needs its own"},
      {"0 .1\n.01 2* .3\n", ":4:7: ACC(2): null value: each of the 3 time-value pairs needs its own"},
      {"0 .1 .01 .2\n", ": TIM(3): end of file after line 3"},
  };
  for (const auto& c : CASES) {
    DeckOutcome o = ReadMotion("*", "    3            0.0", c.values);
    ASSERT_EQ(o.status, DeckStatus::InputError) << c.values;
    const std::string message = o.message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST_F(ValuesTest, PairsSplitAcrossLinesUnderAnOddFormat) {
  // Three values to a line cut the pairs apart: line one holds TIM(1), ACC(1), TIM(2), and ACC(2)
  // opens line two. The eight values end with the second field of line three, and the rest of that
  // line is dropped.
  ASSERT_EQ(ReadMotion("(3F8.3)", "    4            0.0",
                       "   0.000   0.100   0.010\n   0.200   0.030   0.300\n   0.040  -0.200 PASSED OVER\nNEXT\n")
                .status,
            DeckStatus::Ok);
  const float TIM[] = {0.0f, 0.01f, 0.03f, 0.04f}, ACC[] = {0.1f, 0.2f, 0.3f, -0.2f};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(MOTION.TIM[k], TIM[k - 1]) << k;
    EXPECT_EQ(MOTION.ACC[k], ACC[k - 1]) << k;
  }
  // NUSED was blank on the card, which means every point: it becomes NPTS, here 4.
  EXPECT_EQ(MOTION.NUSED, 4);
  EXPECT_EQ(Echo(), "NEXT");
}

TEST_F(ValuesTest, DefaultFormatReadsEightAValueAndANinthFromTheNextLine) {
  std::string line;
  // Without a point F9.6 puts six digits behind it: 123456 is 0.123456 and "1 2 3", its blanks
  // ignored, is 0.000123. A written point overrides this, as in 1.5, and an empty field is 0.
  for (const char* field : {"123456", "-50000", "1.5", "1.5E2", "", "-12", "1 2 3", "9"}) {
    line += std::string(9 - std::strlen(field), ' ') + field;
  }
  ASSERT_EQ(ReadMotion("(8F9.6)", "    9    0      0.01", line + "\n  0.25\nNEXT\n").status, DeckStatus::Ok);
  const float ACC[] = {0.123456f, -0.05f, 1.5f, 150.0f, 0.0f, -0.000012f, 0.000123f, 0.000009f, 0.25f};
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(MOTION.ACC[k], ACC[k - 1]) << k;
  // ReadMotion cleared the array, so a zero here shows that nothing was stored beyond the ninth
  // point.
  EXPECT_EQ(MOTION.ACC[10], 0.0f);
  EXPECT_EQ(MOTION.NUSED, 9);
  EXPECT_EQ(Echo(), "NEXT");
}

// With zero or negative NPTS the values' read still takes one line, for a uniform step and for
// time-value pairs alike, and NUSED takes over NPTS even when that is -3.
TEST_F(ValuesTest, NoPointsStillPassOverOneLine) {
  for (const char* card :
       {"    0    0      0.01", "   -3    0      0.01", "    0    0       0.0", "   -3    0      -1.0"}) {
    ASSERT_EQ(ReadMotion("(8F9.6)", card, "PASSED OVER 12345 X\nNEXT\n").status, DeckStatus::Ok) << card;
    EXPECT_EQ(MOTION.NUSED, MOTION.NPTS) << card;
    EXPECT_EQ(Echo(), "NEXT") << card;
  }
}

TEST_F(ValuesTest, TimesMustIncreaseOverThePointsUsed) {
  // Equal times count as not increasing. In the first two cases TIM(4) repeats 0.02: with NUSED 3
  // the fourth point is not used and passes, with NUSED 0 all four are used and it is refused. In
  // the third, 0.005 after 0.010 refuses TIM(3).
  const struct {
    const char* card;
    const char* values;
    const char* field;  // refused, or "" when accepted
  } CASES[] = {
      {"    4    3       0.0", " 0.000000 0.100000 0.010000 0.200000 0.020000 0.300000 0.020000 0.100000\n", ""},
      {"    4    0       0.0", " 0.000000 0.100000 0.010000 0.200000 0.020000 0.300000 0.020000 0.100000\n",
       "TIM(4)"},
      {"    4    0       0.0", " 0.000000 0.100000 0.010000 0.200000 0.005000 0.300000 0.020000 0.100000\n",
       "TIM(3)"},
      // A uniform step builds its own time axis: the values are accelerations only.
      {"    4    0      0.01", " 0.300000 0.200000 0.100000 0.000000\n", ""},
  };
  for (const auto& c : CASES) {
    DeckOutcome o = ReadMotion("(8F9.6)", c.card, c.values);
    if (*c.field) {
      ASSERT_EQ(o.status, DeckStatus::Refused) << c.card << c.values;
      EXPECT_STREQ(o.refusal.field, c.field);
    } else {
      EXPECT_EQ(o.status, DeckStatus::Ok) << c.card << c.values;
    }
  }
}

TEST_F(ValuesTest, VariableStepValuesThatEndEarlyAreAnInputError) {
  DeckOutcome o = ReadMotion("(8F9.6)", "    6    0       0.0",
                             " 0.000000 0.100000 0.010000 0.200000 0.020000 0.300000 0.030000 0.100000\n");
  ASSERT_EQ(o.status, DeckStatus::InputError);
  const std::string m = o.message;
  EXPECT_EQ(m.substr(m.find(".inp:")), ".inp: TIM(5): end of file after line 3");
}

// LoadStandardPeriods is given no path and finds FREQ.DAT in the current directory, so each test
// runs inside its own temporary one.
class StandardSetTest : public DeckTest {
 protected:
  void SetUp() override {
    // The base class must come first, since it creates the directory entered below.
    DeckTest::SetUp();
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before the base class deletes the temporary one, so the
    // process is not left in a directory that no longer exists.
    fs::current_path(previous_);
    DeckTest::TearDown();
  }
  // FREQ.DAT with the frequencies first, first + 1, ..., count values, seven to a line.
  void Frequencies(int count, int first = 1) const {
    std::string text;
    // A line ends after every seventh value, so 142 values take twenty full lines and a
    // twenty-first with two.
    for (int k = 0; k < count; ++k) text += std::to_string(first + k) + (k % 7 == 6 ? ".0\n" : ".0 ");
    Write("FREQ.DAT", text);
  }
  fs::path previous_;
};

TEST_F(StandardSetTest, PeriodsComeFromTheFrequenciesInReverse) {
  // The frequencies are 1, 2, 3 and so on, so PER(k) is 1 / (144 - k): PER(139) is 1/5 and
  // PER(143) is 1/1.
  Frequencies(150);  // values after the 143rd are not read
  LabelStandardSet(PERIODS);
  LoadStandardPeriods(PERIODS);
  EXPECT_EQ(PERIODS.NPER, 143);
  EXPECT_EQ(PERIODS.PER[1], 1.0f / 143.0f);   // the last frequency read gives the first period
  EXPECT_EQ(PERIODS.PER[139], 0.2f);
  EXPECT_EQ(PERIODS.PER[142], 0.5f);
  EXPECT_EQ(PERIODS.PER[143], 1.0f);
  // Nothing is stored past the 143rd period, although the file has seven more values.
  EXPECT_EQ(PERIODS.PER[144], 0.0f);
  EXPECT_EQ(Trimmed(&PERIODS.RESOLUTION[0][0], 48), "ZEL STANDARD, 143 POINTS");
}

TEST_F(StandardSetTest, FailuresAreFatal) {
  Frequencies(142);
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the tests and PERIODS
  // here stays unchanged. The pattern is matched against what the child writes to standard error.
  EXPECT_EXIT(LoadStandardPeriods(PERIODS), testing::ExitedWithCode(1), "FREQ.DAT:21: READ: end of file");
  Write("FREQ.DAT", "1.0 2.0 x3.0\n");
  EXPECT_EXIT(LoadStandardPeriods(PERIODS), testing::ExitedWithCode(1), "FREQ.DAT:1:.*READ");
  // Two frequencies are not positive, -1.0 and then 0.0; the message has to name the first of
  // them.
  Frequencies(143, -1);  // the second frequency is 0.0, the first -1.0
  EXPECT_EXIT(LoadStandardPeriods(PERIODS), testing::ExitedWithCode(1),
              "FREQ.DAT:1: frequency 1 is -1.0; every frequency must be greater than zero");
}

}  // namespace
