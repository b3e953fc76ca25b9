#include <string>

#include "records_test_util.h"

namespace {

using records_test::Fmt;

// The compiled items as text: "8F9.6", "I5.3", "A", "3X", "T5", "'text'", "2(" ... ")", "/", "2P";
// the reversion point is marked "@", an Error item shows as "ERROR@column".
std::string Trace(const Format& f) {
  std::string out;
  for (int i = 0; i < f.count; ++i) {
    const FormatItem& it = f.item[i];
    if (it.op == Op::End) break;
    if (!out.empty()) out += ' ';
    if (i == f.reversion && f.reversion != 0) out += '@';
    std::string w = std::to_string(it.w);
    std::string repeat = it.repeat != 1 ? std::to_string(it.repeat) : "";
    switch (it.op) {
      case Op::Literal:
        out += '\'';
        out.append(f.text + it.at, static_cast<std::size_t>(it.length));
        out += '\'';
        break;
      case Op::A: out += repeat + "A" + (it.hasW ? w : ""); break;
      case Op::I:
        out += repeat + "I" + w;
        if (it.hasD) out.append(".").append(std::to_string(it.d));
        break;
      case Op::L: out += repeat + "L" + w; break;
      case Op::Z: out += repeat + "Z" + w; break;
      case Op::F: case Op::E: case Op::D: case Op::G: {
        const char* letter = it.op == Op::F ? "F" : it.op == Op::E ? "E" : it.op == Op::D ? "D" : "G";
        out += repeat + letter + w;
        out.append(".").append(std::to_string(it.d));
        if (it.e) out.append("E").append(std::to_string(it.e));
        break;
      }
      case Op::X: out += w + "X"; break;
      case Op::T: out += "T" + w; break;
      case Op::TL: out += "TL" + w; break;
      case Op::TR: out += "TR" + w; break;
      case Op::Slash: out += "/"; break;
      case Op::Colon: out += ":"; break;
      case Op::Scale: out += w + "P"; break;
      case Op::BN: out += "BN"; break;
      case Op::BZ: out += "BZ"; break;
      case Op::S: out += "S"; break;
      case Op::SP: out += "SP"; break;
      case Op::SS: out += "SS"; break;
      case Op::Dollar: out += "$"; break;
      case Op::Backslash: out += "\\"; break;
      case Op::Open: out += repeat + "("; break;
      case Op::Close: out += ")"; break;
      case Op::Error: out += "ERROR@" + std::to_string(it.column); break;
      case Op::End: break;
    }
  }
  return out;
}

std::string Nested(int levels) {
  std::string text(static_cast<std::size_t>(levels) + 1, '(');
  text += "I5";
  text.append(static_cast<std::size_t>(levels) + 1, ')');
  return text;
}

TEST(FormatCompile, AcceptedNotation) {
  const struct {
    const char* text;
    const char* trace;
  } CASES[] = {
      {"(8F9.6)", "8F9.6"},
      // Blanks and tabs are ignored, letters may be lower case, the text after the closing
      // parenthesis is ignored.
      {" ( 8f9.6 )   ", "8F9.6"},
      {"\t(\t8 F 9 . 6\t)", "8F9.6"},
      {"(8F9.6) trailing text, 'even a string", "8F9.6"},
      {"(i5,f9.6,a6,l2,z8,e12.4,d9.2,g10.3)", "I5 F9.6 A6 L2 Z8 E12.4 D9.2 G10.3"},
      // A blank does not split a number: I5 3F9.6 is I53 followed by F9.6.
      {"(2I5 3F9.6)", "2I53 F9.6"},
      {"(10A6, T62, A1, T66, A1, I2, T76, I5)", "10A6 T62 A1 T66 A1 I2 T76 I5"},
      {"(A,3A2)", "A 3A2"},
      {"(I5.3,I5.5)", "I5.3 I5.5"},
      {"(E12.4E2,G10.3E1)", "E12.4E2 G10.3E1"},
      // Zero widths and T0; extra commas.
      {"(I0,F0.0,A0,T0)", "I0 F0.0 A0 T0"},
      {"(8F9.6,)", "8F9.6"},
      {"(,8F9.6)", "8F9.6"},
      {"(I5,,I5)", "I5 I5"},
      // Commas may be left out where nothing is ambiguous.
      {"(1X3I2/A)", "1X 3I2 / A"},
      {"(3X,TL2,TR4,T1)", "3X TL2 TR4 T1"},
      // Scale factors, also with a sign and directly before the descriptor they scale.
      {"(1PF9.6)", "1P F9.6"},
      {"(-2P,F9.6,+3PE12.4,0P)", "-2P F9.6 3P E12.4 0P"},
      {"(BN,BZ,S,SP,SS,:,$,\\)", "BN BZ S SP SS : $ \\"},
      // Strings: apostrophes with doubled apostrophes, nH strings, blanks and case kept.
      {"('it''s', 1X)", "'it's' 1X"},
      {"(''''//)", "''' / /"},
      {"(5Ha'B c,I2)", "'a'B c' I2"},
      {"(1H))", "')'"},
      // Groups; the reversion point is the last group closing on the first level.
      {"(4(F9.3,F9.6))", "4( F9.3 F9.6 )"},
      {"(I2,2(I3),(F5.1))", "I2 2( I3 ) @( F5.1 )"},
      {"(I2,2(I3,(I4)))", "I2 @2( I3 ( I4 ) )"},
      {"()", ""},
  };
  for (const auto& c : CASES) {
    Fmt f(c.text);
    EXPECT_TRUE(FormatIsValid(f)) << c.text;
    EXPECT_EQ(Trace(f), c.trace) << c.text;
  }
}

TEST(FormatCompile, GroupsNestSixteenDeep) {
  Fmt deepest(Nested(16));
  EXPECT_TRUE(FormatIsValid(deepest));
  EXPECT_EQ(Trace(deepest).find("I5"), 16u * 2);  // sixteen "( " before it
  Fmt tooDeep(Nested(17));
  EXPECT_FALSE(FormatIsValid(tooDeep));
}

// Every fault becomes an Error item at the place where it is found, after what compiled before it.
TEST(FormatCompile, FaultsBecomeErrorItems) {
  const struct {
    const char* text;
    const char* trace;
  } CASES[] = {
      {"8F9.6", "ERROR@1"},
      {"", "ERROR@1"},
      {"  I5)", "ERROR@3"},
      // A count of zero before anything but P.
      {"(I5,0F9.6)", "I5 ERROR@5"},
      {"(0X)", "ERROR@2"},
      {"(0(I5))", "ERROR@2"},
      // A repeat count before something that cannot be repeated.
      {"(2T5)", "ERROR@2"},
      {"(I5,2/)", "I5 ERROR@5"},
      {"(2'ab')", "ERROR@2"},
      {"(2BN,I5)", "ERROR@2"},
      {"(2:)", "ERROR@2"},
      // X, H and P without their number; a sign without P.
      {"(X,I5)", "ERROR@2"},
      {"(I5,H)", "I5 ERROR@5"},
      {"(P,F9.6)", "ERROR@2"},
      {"(-F9.6)", "ERROR@2"},
      {"(-2X)", "ERROR@2"},
      // Missing width or ".d".
      {"(I)", "ERROR@2"},
      {"(L)", "ERROR@2"},
      {"(Z)", "ERROR@2"},
      {"(F)", "ERROR@2"},
      {"(F9)", "ERROR@2"},
      {"(F9.)", "ERROR@2"},
      {"(I5,E12)", "I5 ERROR@5"},
      {"(D9,I5)", "ERROR@2"},
      {"(G.5)", "ERROR@2"},
      {"(I2.3)", "ERROR@2"},
      {"(T)", "ERROR@2"},
      {"(TL,I5)", "ERROR@2"},
      // B that is not BN or BZ.
      {"(B)", "ERROR@2"},
      {"(BX,I5)", "ERROR@2"},
      // A string or the text ending before the closing parenthesis.
      {"('abc)", "ERROR@2"},
      {"(I5,3Hab", "I5 ERROR@5"},
      {"(I5", "I5 ERROR@4"},
      {"(I5,(F9.6)", "I5 @( F9.6 ) ERROR@11"},
      // Any other character.
      {"(I5,F9.6,Q)", "I5 F9.6 ERROR@10"},
      {"(I5;I5)", "I5 ERROR@4"},
      {"(\"x\")", "ERROR@2"},
      {"(I5,*)", "I5 ERROR@5"},
  };
  for (const auto& c : CASES) {
    Fmt f(c.text);
    EXPECT_FALSE(FormatIsValid(f)) << c.text;
    EXPECT_EQ(Trace(f), c.trace) << c.text;
  }
}

// A format with more descriptors than it can hold still compiles into an Error item, in bounds.
TEST(FormatCompile, TooManyDescriptorsIsAnError) {
  std::string text = "(";
  for (int i = 0; i < MAXITEMS + 10; ++i) text += "I1,";
  text += ")";
  Fmt f(text);
  EXPECT_FALSE(FormatIsValid(f));
  EXPECT_LE(f.f.count, MAXITEMS);
  EXPECT_EQ(f.f.item[f.f.count - 1].op, Op::Error);

  // Strings longer than the text a format holds: the Error item stands in place of the string.
  Fmt strings("(I5,'" + std::string(MAXTEXT + 10, 's') + "')");
  EXPECT_EQ(Trace(strings), "I5 ERROR@5");
}

}  // namespace
