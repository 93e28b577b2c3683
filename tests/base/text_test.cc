#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, CaseBlindCompare) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {{"", "", true},        {"MSGTXT.CV", "msgtxt.cv", true},
                        {"abc", "abd", false}, {"abc", "abcd", false},
                        {"[", "{", false},     {"\xC4", "\xE4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(base::iequals(c.a, c.b), c.equal);
  }
  EXPECT_TRUE(base::istarts_with("CVCONFIG.000", "cvconfig."));
  EXPECT_FALSE(base::istarts_with("CV", "cvconfig."));
}

TEST(Text, ScanNumberTakesOnlyWholeNumbers) {
  struct Case {
    const char* text;
    int radix;
    std::optional<long> want;
  };
  const Case cases[] = {
      {"0", 10, 0},
      {"42", 10, 42},
      {"-7", 10, -7},
      {"ff", 16, 255},
      {"1F", 16, 31},
      {"", 10, std::nullopt},
      {"-", 10, std::nullopt},
      {"+5", 10, std::nullopt},
      {" 5", 10, std::nullopt},
      {"5 ", 10, std::nullopt},
      {"12x", 10, std::nullopt},
      {"99999999999999999999999", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::scan_number(c.text, c.radix), c.want);
  }
}

}  // namespace
