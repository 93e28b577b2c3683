/*
 * Checks s_pos, s_delete and s_insert from mervask/str.h on fixed inputs, including positions
 * before, at and past the ends of the text. s_delete and s_insert change their buffer in place, so
 * each case is first copied into a local array.
 */
#include "mervask/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StrTest, Pos) {
  // Positions are zero-based: "pkunzip -o " is 11 characters long, so $ARCNAME starts at 11.
  EXPECT_EQ(s_pos("pkunzip -o $ARCNAME", "$ARCNAME"), 11);
  EXPECT_EQ(s_pos("abc", "a"), 0);
  EXPECT_EQ(s_pos("abc", "c"), 2);
  EXPECT_EQ(s_pos("abc", "d"), -1);
  // An empty pattern is found at 0. An empty text holds no non-empty pattern.
  EXPECT_EQ(s_pos("abc", ""), 0);
  EXPECT_EQ(s_pos("", "a"), -1);
}

struct DeleteCase {
  const char* text;
  int pos, count;
  const char* expected;
};

TEST(StrTest, DeleteAtAndPastTheEnds) {
  // A negative position, or one at or past the length, leaves the text unchanged. A count running
  // past the end stops at the end, so {4, 10} on "abcdef" keeps "abcd".
  const DeleteCase cases[] = {
      {"abcdef", 0, 2, "cdef"},    {"abcdef", 4, 2, "abcd"},   {"abcdef", 4, 10, "abcd"},
      {"abcdef", 5, 1, "abcde"},   {"abcdef", 6, 1, "abcdef"}, {"abcdef", 9, 1, "abcdef"},
      {"abcdef", -1, 2, "abcdef"}, {"abcdef", 2, 0, "abcdef"}, {"", 0, 1, ""},
  };
  for (const DeleteCase& c : cases) {
    char buf[32];
    std::strcpy(buf, c.text);
    s_delete(buf, c.pos, c.count);
    EXPECT_STREQ(buf, c.expected) << c.text << " " << c.pos << " " << c.count;
  }
}

struct InsertCase {
  const char* text;
  const char* ins;
  int pos, max_len;
  const char* expected;
};

TEST(StrTest, InsertAtAndPastTheEnds) {
  // A position equal to the length appends, while length + 1 or a negative position changes
  // nothing. max_len cuts the result, so XY at 3 with max_len 6 gives "abcXYd".
  const InsertCase cases[] = {
      {"abcdef", "XY", 0, 255, "XYabcdef"},
      {"abcdef", "XY", 6, 255, "abcdefXY"},
      {"abcdef", "XY", 3, 255, "abcXYdef"},
      {"abcdef", "XY", 7, 255, "abcdef"},
      {"abcdef", "XY", -1, 255, "abcdef"},
      {"abcdef", "XY", 3, 6, "abcXYd"},
      {"", "XY", 0, 255, "XY"},
      {"abcdef", "", 2, 255, "abcdef"},
  };
  for (const InsertCase& c : cases) {
    char buf[300];
    std::strcpy(buf, c.text);
    s_insert(buf, c.ins, c.pos, c.max_len);
    EXPECT_STREQ(buf, c.expected) << c.text << " " << c.pos;
  }
}

// 290 + 20 would give 310 characters, and max_len allows 350, yet only 299 remain. The b's stay at
// the front, so the cut falls on the tail.
TEST(StrTest, InsertIsBoundedBy299) {
  char buf[400];
  std::string text(290, 'a');
  std::strcpy(buf, text.c_str());
  s_insert(buf, std::string(20, 'b').c_str(), 0, 350);
  EXPECT_EQ(std::strlen(buf), 299u);
  EXPECT_EQ(std::string(buf, 20), std::string(20, 'b'));
}

}  // namespace
