// The scan's rules of one message, on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bfiles/text.h"
#include "mervask/scan.h"

namespace {

// Only the date and time are set; every other field stays zero from value-initialisation, and each
// value is narrowed to its field's type.
header_rec dated(int day, int month, int year, int hour, int minute, int second) {
  header_rec h{};
  h.msg_day = static_cast<uint8_t>(day);
  h.msg_month = static_cast<uint8_t>(month);
  h.msg_year = static_cast<uint16_t>(year);
  h.msg_hour = static_cast<uint8_t>(hour);
  h.msg_minute = static_cast<uint8_t>(minute);
  h.msg_second = static_cast<uint8_t>(second);
  return h;
}

// The expected layout is a zero-padded two-digit day, the month abbreviation, the year modulo 100
// (2005 gives 05), two blanks, then HH:MM:SS.
TEST(ScanDate, TextOfEveryMonthAndTheTwoDigitYear) {
  struct Case {
    header_rec h;
    const char* text;
  };
  const std::vector<Case> cases = {
      {dated(7, 1, 1992, 14, 22, 33), "07 Jan 92  14:22:33"},
      {dated(31, 12, 1999, 23, 59, 59), "31 Dec 99  23:59:59"},
      {dated(1, 2, 2005, 0, 0, 0), "01 Feb 05  00:00:00"},
      {dated(15, 6, 2026, 9, 5, 1), "15 Jun 26  09:05:01"},
  };
  for (const Case& c : cases) {
    char out[50];
    ASSERT_TRUE(make_scan_date(c.h, out, sizeof out));
    EXPECT_STREQ(out, c.text);
  }
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    char out[50];
    ASSERT_TRUE(make_scan_date(dated(2, m, 2010, 1, 2, 3), out, sizeof out));
    // Characters 3 to 5 are the month, after the two-digit day and one blank.
    EXPECT_EQ(std::string(out).substr(3, 3), months[m - 1]);
  }
}

TEST(ScanDate, AMonthOutsideOneToTwelveGivesNoText) {
  // 0, 13 and 255 all fall outside one to twelve; the output must be emptied, not left holding
  // "stale".
  for (int m : {0, 13, 255}) {
    char out[50] = "stale";
    EXPECT_FALSE(make_scan_date(dated(1, m, 2000, 0, 0, 0), out, sizeof out)) << m;
    EXPECT_STREQ(out, "");
  }
}

TEST(ScanAreaLine, EchomailWithoutAreaWordGetsOneNetmailNever) {
  header_rec echo{};
  header_rec netmail{};
  // Attribute 0x02 marks netmail, which never needs an area line; 0x01 alone, as in private_echo,
  // still counts as echomail.
  netmail.msg_attr = 0x02;
  header_rec private_echo{};
  private_echo.msg_attr = 0x01;
  struct Case {
    const header_rec* h;
    const char* first_text;
    bool needs;
  };
  // Echomail needs the line unless its first text holds "AREA:" anywhere, even mid-sentence. The
  // match is case-sensitive, and a null or empty text counts as lacking it.
  const std::vector<Case> cases = {
      {&echo, "Hello\r\n", true},
      {&echo, nullptr, true},
      {&echo, "", true},
      {&echo,
       "\x01"
       "AREA:TEST\r\nHello",
       false},
      {&echo, "Hello, see AREA:OTHER", false},
      {&echo, "area:lower case is not it", true},
      {&private_echo, "Hello", true},
      {&netmail, "Hello", false},
      {&netmail, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_area_line(*c.h, c.first_text), c.needs)
        << (c.first_text ? c.first_text : "(no text)");
  }
}

TEST(ScanAreaLine, TheWordIsLookedForOnlyInsideTheTextField) {
  // A damaged record whose text fills its field without a NUL: the search stops
  // at the field's end.
  text_rec rec{};
  // The field is filled with no terminating NUL, so the search must stop at the field's size; the
  // memcpy then puts "AREA:" in the last five bytes, and it must still be found there.
  std::memset(rec.msg_text, 'x', sizeof rec.msg_text);
  header_rec echo{};
  EXPECT_TRUE(needs_area_line(echo, rec.msg_text));
  std::memcpy(rec.msg_text + sizeof rec.msg_text - 5, "AREA:", 5);
  EXPECT_FALSE(needs_area_line(echo, rec.msg_text));
}

TEST(ScanReserve, GrowsWithTheLinksAndCoversTheLongestAdditions) {
  areas_rec a{};
  std::size_t none = export_reserve(a);
  // Links are address triples; two of them must raise the reserve above that of an area with none.
  a.links[0] = {2, 250, 20};
  a.links[1] = {2, 250, 30};
  std::size_t two = export_reserve(a);
  EXPECT_GT(two, none);
  // A new SEEN-BY line, three addresses of the widest form with a rewrap,
  // and a new PATH line.
  const std::size_t widest = std::strlen("SEEN-BY: 65535/65535\r\n") +
                             3 * std::strlen(" 65535/65535") + std::strlen("\r\nSEEN-BY:") +
                             std::strlen("\r\n\x01PATH: 65535/65535");
  EXPECT_GE(two, widest);
  // With every link slot filled, the reserve must stay under 33280 / 4 = 8320 bytes.
  for (int i = 0; i < AREA_MAX_LINKS; ++i) a.links[i] = {1, 1, static_cast<uint16_t>(i + 1)};
  EXPECT_LT(export_reserve(a), 33280u / 4);
}

}  // namespace
