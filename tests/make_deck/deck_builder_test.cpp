// The texts korvab-deck writes into real fields: each reads back as the very float it stands for,
// within its columns.

#include <string>

#include <gtest/gtest.h>

#include "deck_builder.h"

namespace {

TEST(DeckBuilder, StepTextsReadBackAsTheSameFloat) {
  const struct {
    float value;
    int width;
    const char* text;
  } CASES[] = {
      {0.005f, 10, ".005"},
      {0.01f, 10, ".01"},
      {0.02f, 10, ".02"},
      {1.0f / 200.0f, 10, ".005"},
      {static_cast<float>(0.00999999977648258), 10, ".01"},
      {0.0123456789f, 10, ".012345679"},  // eight digits would read as a neighbouring float
      {1.2345678e-5f, 10, ""},            // eight digits and an exponent take 13 columns
      {3.0f, 10, "3."},
      {-0.25f, 10, "-.25"},
  };
  for (const auto& c : CASES) {
    EXPECT_EQ(FitReal(c.value, c.width), c.text) << c.value;
  }
}

TEST(DeckBuilder, FactorsFillTheirColumns) {
  const struct {
    double value;
    const char* text;
  } CASES[] = {{1.0 / 981.0, ".001019368"}, {100.0 / 981.0, ".101936799"}, {1.0, "1.0"}, {2.5, "2.5"}};
  for (const auto& c : CASES) EXPECT_EQ(FillReal(c.value, 10), c.text) << c.value;
}

}  // namespace
