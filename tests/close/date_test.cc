/*
 * Checks make_fido_date, which formats a date and time as the 19-character FidoNet message date in
 * a buffer that it owns and reuses on every call.
 */
#include "fidonet/date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct DateCase {
  int day, month, year, hour, minute, second;
  const char* text;
};

TEST(MakeFidoDate, FormatsEveryField) {
  // The day is zero-padded, the two-digit year is space-padded (2005 gives " 5", 2000 gives " 0"),
  // and two blanks separate date from time.
  const DateCase cases[] = {
      {7, 1, 1992, 14, 22, 33, "07 Jan 92  14:22:33"},
      {31, 12, 1999, 23, 59, 59, "31 Dec 99  23:59:59"},
      {1, 2, 2005, 0, 0, 0, "01 Feb  5  00:00:00"},
      {15, 6, 2026, 9, 5, 1, "15 Jun 26  09:05:01"},
      {29, 2, 2000, 12, 0, 7, "29 Feb  0  12:00:07"},
  };
  for (const auto& c : cases) {
    std::string text = make_fido_date(c.day, c.month, c.year, c.hour, c.minute, c.second);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), 19u) << text;
  }
}

TEST(MakeFidoDate, EveryMonthName) {
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(std::string(make_fido_date(1, m, 2024, 1, 1, 1)).substr(3, 3), names[m - 1]);
}

TEST(MakeFidoDate, OutOfRangeValuesStillFitTheField) {
  std::string text = make_fido_date(123, 13, 12345, -1, 100, 999);
  // Even with out-of-range inputs, the text stays under 20 characters, so it fits a 20-byte date
  // field with its terminator.
  EXPECT_LT(text.size(), 20u) << text;
}

TEST(MakeFidoDate, NextCallOverwritesTheBuffer) {
  const char* first = make_fido_date(7, 1, 1992, 14, 22, 33);
  const char* second = make_fido_date(8, 1, 1992, 14, 22, 33);
  // Both calls return the same buffer, so the first text is replaced by the second.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "08 Jan 92  14:22:33");
}

}  // namespace
