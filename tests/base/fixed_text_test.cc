/*
 * Checks the fixed-width field helpers: set_fixed fills a whole array field, copy_fixed writes
 * into a given size, and fixed_view reads a field back; each field is prefilled with 'x' so any
 * byte left unwritten shows up.
 */
#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FixedText, SetFixedCutsAndZeroFills) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A 5-byte field holds at most 4 characters before its terminator, so "abcd" fits exactly and
  // "abcdefgh" is cut to "abcd".
  const Case cases[] = {{"", ""}, {"abc", "abc"}, {"abcd", "abcd"}, {"abcdefgh", "abcd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char field[5];
    std::memset(field, 'x', sizeof field);
    base::set_fixed(field, c.text);
    EXPECT_STREQ(field, c.want);
    // set_fixed must zero every byte after the text, not just write one terminator.
    for (std::size_t i = std::strlen(c.want); i < sizeof field; ++i) EXPECT_EQ(field[i], 0);
  }
}

TEST(FixedText, CopyFixedCutsAndLeavesTheRest) {
  char field[5];
  std::memset(field, 'x', sizeof field);
  base::copy_fixed(field, sizeof field, "ab");
  // Unlike set_fixed, copy_fixed writes the text and a single NUL and leaves the bytes after it as
  // they were.
  EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0xx", 5));
  base::copy_fixed(field, sizeof field, "abcdefg");
  EXPECT_EQ(std::string(field, sizeof field), std::string("abcd\0", 5));
  // A size of 1 leaves room only for the terminator.
  base::copy_fixed(field, 1, "abc");
  EXPECT_EQ(field[0], '\0');
}

TEST(FixedText, ViewStopsAtNulOrFieldEnd) {
  const char with_nul[6] = {'a', 'b', 0, 'c', 'd', 'e'};
  const char without[3] = {'x', 'y', 'z'};
  EXPECT_EQ(base::fixed_view(with_nul), "ab");
  EXPECT_EQ(base::fixed_view(without), "xyz");
  // The explicit length limits the view to one character even before the NUL is reached.
  EXPECT_EQ(base::fixed_view(with_nul, 1), "a");
}

}  // namespace
