/*
 * Checks base text helpers: a case-blind comparison and prefix test, scan_number, which returns an
 * empty optional for anything but a whole number, and next_line, which splits a buffer one line
 * per call while advancing a position.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // A text shorter than the prefix gives false.
  EXPECT_FALSE(base::istarts_with("CV", "cvconfig."));
}

TEST(Text, ScanNumberTakesOnlyWholeNumbers) {
  struct Case {
    const char* text;
    int radix;
    std::optional<long> want;
  };
  // A plus sign, surrounding spaces, trailing characters and a value too large for a long all give
  // nullopt rather than a partial value.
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

TEST(Text, NextLineSplitsAtTheLineEndsAsked) {
  using base::line_ends;
  struct Case {
    std::string text;
    line_ends ends;
    std::vector<std::string> lines;
  };
  // With lf a line ends at "\n" and one "\r" right before it is dropped, while a lone "\r" stays
  // in the line except at the very end ("a\r" gives "a"); with cr_lf each of "\r", "\n" and "\r\n"
  // ends a line, so "\n\r" counts as two ends; a trailing terminator never adds an empty line.
  const Case cases[] = {
      {"", line_ends::lf, {}},
      {"a", line_ends::lf, {"a"}},
      {"a\n", line_ends::lf, {"a"}},
      {"\n", line_ends::lf, {""}},
      {"a\n\nb", line_ends::lf, {"a", "", "b"}},
      {"a\r\nb\r\n", line_ends::lf, {"a", "b"}},
      {"a\rb\n", line_ends::lf, {"a\rb"}},
      {"a\r\r\n", line_ends::lf, {"a\r"}},
      {"a\r", line_ends::lf, {"a"}},
      {"a\rb", line_ends::lf, {"a\rb"}},
      {"", line_ends::cr_lf, {}},
      {"a\rb\nc\r\nd", line_ends::cr_lf, {"a", "b", "c", "d"}},
      {"a\r\r\n", line_ends::cr_lf, {"a", ""}},
      {"a\n\r", line_ends::cr_lf, {"a", ""}},
      {"a\r", line_ends::cr_lf, {"a"}},
      {"\r\n\r\n", line_ends::cr_lf, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (auto line = base::next_line(c.text, pos, c.ends)) lines.emplace_back(*line);
    EXPECT_EQ(lines, c.lines);
    // pos must end exactly at the text size, so a final terminator is consumed too.
    EXPECT_EQ(pos, c.text.size());
  }
}

}  // namespace
