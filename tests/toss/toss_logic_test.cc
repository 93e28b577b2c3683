// The tosser's pure rules: message dates, area tags, packet passwords, the
// stored-text transform, attribute mapping and where a bad packet continues.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "mervask/badecho.h"
#include "mervask/store.h"
#include "mervask/toss.h"

namespace {

// The expected outcome of one date text; the numeric fields are only read when valid is true.
struct DateCase {
  const char* text;
  bool valid;
  int day, month, year, hour, minute, second;
};

class DateTest : public ::testing::TestWithParam<DateCase> {};

// ASSERT stops the case when validity differs, so the fields are compared only for dates the
// parser accepted.
TEST_P(DateTest, ReadsThePatternsInOrder) {
  const DateCase& c = GetParam();
  msg_date d;
  ASSERT_EQ(parse_msg_date(c.text, d), c.valid) << c.text;
  if (!c.valid) return;
  EXPECT_EQ(d.day, c.day);
  EXPECT_EQ(d.month, c.month);
  EXPECT_EQ(d.year, c.year);
  EXPECT_EQ(d.hour, c.hour);
  EXPECT_EQ(d.minute, c.minute);
  EXPECT_EQ(d.second, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateTest,
    ::testing::Values(
        // Pattern 2: two blanks before the time, with seconds.
        DateCase{"12 Jan 92  10:20:30", true, 12, 1, 1992, 10, 20, 30},
        // Pattern 1: a weekday word first, no seconds.
        DateCase{"Sun 12 Jan 92 10:20", true, 12, 1, 1992, 10, 20, 0},
        // Pattern 3: one blank before the time.
        DateCase{"05 Mar 26 08:09:10", true, 5, 3, 2026, 8, 9, 10},
        // Pattern 4: no seconds.
        DateCase{"05 Mar 26 08:09", true, 5, 3, 2026, 8, 9, 0},
        // Two-digit years: below 80 are this century, 80..99 the last.
        DateCase{"01 Feb 79  00:00:00", true, 1, 2, 2079, 0, 0, 0},
        DateCase{"01 Feb 99  00:00:00", true, 1, 2, 1999, 0, 0, 0},
        // Three digits count from 1900 (the year-2000 fault of old software).
        DateCase{"12 Jan 126  10:20:30", true, 12, 1, 2026, 10, 20, 30},
        DateCase{"12 Jan 099  10:20:30", true, 12, 1, 1999, 10, 20, 30},
        // A four-digit year is taken as written.
        DateCase{"07 Jul 2026 23:59:58", true, 7, 7, 2026, 23, 59, 58},
        DateCase{"07 Jul 1993 23:59:58", true, 7, 7, 1993, 23, 59, 58},
        // Month words in any case, exactly three letters.
        DateCase{"14 JAN 26  12:00:00", true, 14, 1, 2026, 12, 0, 0},
        DateCase{"14 dec 26  12:00:00", true, 14, 12, 2026, 12, 0, 0},
        // Day, hour, minute, second keep their low 8 bits, unchecked.
        DateCase{"300 Apr 26  25:61:300", true, 300 & 0xFF, 4, 2026, 25, 61, 300 & 0xFF},
        // Invalid: before 1992, a month word that is too long or unknown,
        // nothing that fits a pattern, a three-digit year before 1992.
        DateCase{"12 Jan 91  10:20:30", false, 0, 0, 0, 0, 0, 0},
        DateCase{"12 January 26  10:20:30", false, 0, 0, 0, 0, 0, 0},
        DateCase{"12 Foo 26  10:20:30", false, 0, 0, 0, 0, 0, 0},
        DateCase{"", false, 0, 0, 0, 0, 0, 0}, DateCase{"yesterday", false, 0, 0, 0, 0, 0, 0},
        DateCase{"12 Jan 026  10:20:30", false, 0, 0, 0, 0, 0, 0},
        DateCase{"12 Jan 1991 10:20", false, 0, 0, 0, 0, 0, 0},
        DateCase{"12 Jan 70000 10:20", false, 0, 0, 0, 0, 0, 0},
        // A colon must follow the hour directly.
        DateCase{"12 Jan 26 10 :20", false, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DateCase>& case_info) {
      // The date text itself, readable in the test list; the index keeps names unique.
      std::string name = std::to_string(case_info.index) + "_";
      // gtest names allow only letters, digits and underscores, so every other character becomes
      // '_'. For example, case 0 becomes "0_12_Jan_92__10_20_30", and the empty text yields "16_".
      for (const char* p = case_info.param.text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        name += std::isalnum(c) ? static_cast<char>(c) : '_';
      }
      return name;
    });

// Month words match in any case and must be exactly three letters; shorter, longer or empty words
// give 0.
TEST(MonthNumber, KnowsTheTwelveWords) {
  const char* names[] = {"jan", "FEB", "Mar", "apr", "MAY", "jun",
                         "Jul", "aug", "SEP", "oct", "Nov", "dec"};
  for (int m = 0; m < 12; ++m) EXPECT_EQ(month_number(names[m]), m + 1) << names[m];
  EXPECT_EQ(month_number("Ja"), 0);
  EXPECT_EQ(month_number("Janu"), 0);
  EXPECT_EQ(month_number(""), 0);
}

// One area-tag case: the message text and the tag it should yield.
struct TagCase {
  const char* text;
  const char* tag;  // nullptr: netmail
};

TEST(AreaTag, ReadsTheFirstLineOnly) {
  // The cases show that only the first line is read, that an optional 0x01 may precede it, and
  // that blanks or tabs after the colon are skipped. The tag ends at CR or at the end of the text.
  // An empty tag, a lowercase "area:" or a later AREA line all count as netmail.
  const TagCase cases[] = {
      {"AREA:FIDO_SYSOP\rHello\r", "FIDO_SYSOP"},
      {"\x01"
       "AREA:LOCAL\r",
       "LOCAL"},
      {"AREA: SPACED\r", "SPACED"},
      {"AREA:\tTABBED\r", "TABBED"},
      {"AREA:LAST", "LAST"},
      {"Hello\rAREA:LATER\r", nullptr},
      {"AREA:\rNext line\r", nullptr},
      {"area:lower\r", nullptr},
      {"", nullptr},
  };
  for (const TagCase& c : cases) {
    // The buffer is one byte larger than kAreaWordMax so that a tag of full length still ends in
    // NUL.
    char tag[kAreaWordMax + 1] = {};
    bool echo = read_area_tag(c.text, tag);
    EXPECT_EQ(echo, c.tag != nullptr) << c.text;
    if (c.tag != nullptr) {
      EXPECT_STREQ(tag, c.tag);
    }
  }
}

// A 60-letter word is cut, and only its first 39 letters are kept as the tag.
TEST(AreaTag, CutsALongWordTo39) {
  std::string word(60, 'W');
  std::string text = "AREA:" + word + "\r";
  char tag[kAreaWordMax + 1] = {};
  ASSERT_TRUE(read_area_tag(text.c_str(), tag));
  EXPECT_EQ(std::string(tag), std::string(39, 'W'));
}

// The field is eight bytes with no guaranteed NUL, as "longpass" shows, and only the first eight
// characters of the expected password count. So "LONGPASSWORD" matches, while "secrets" fails
// because its seventh letter meets a zero byte.
TEST(PacketPassword, ComparesEightCharactersCaseBlind) {
  struct Case {
    const char field[8];
    const char* expected;
    bool same;
  };
  const Case cases[] = {
      {{'s', 'e', 'c', 'r', 'e', 't', 0, 0}, "SECRET", true},
      {{'S', 'E', 'C', 'R', 'E', 'T', 0, 0}, "secret", true},
      {{'l', 'o', 'n', 'g', 'p', 'a', 's', 's'}, "LONGPASSWORD", true},
      {{'s', 'e', 'c', 'r', 'e', 't', 0, 0}, "secrets", false},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "secret", false},
      {{'s', 'e', 'c', 'r', 'e', 'x', 0, 0}, "secret", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packet_password_matches(c.field, c.expected), c.same) << c.expected;
  }
}

// The first AREA line gains a 0x01 mark, and each lone CR becomes CR LF. The hidden SEEN-BY/PATH
// block is converted the same way and appended after the body.
TEST(StoredText, HidesTheAreaLineAndEndsEveryLineWithCrLf) {
  std::string out;
  ASSERT_EQ(make_stored_text("AREA:TEST\rHello\rWorld\r", "\x01SEEN-BY: 1/1\r\x01PATH: 1/1\r", out),
            stored_text_status::ok);
  EXPECT_EQ(out,
            "\x01"
            "AREA:TEST\r\nHello\r\nWorld\r\n\x01SEEN-BY: 1/1\r\n\x01PATH: 1/1\r\n");
}

// Existing CR LF pairs are left alone, and an AREA line that already starts with 0x01 is not
// marked again.
TEST(StoredText, KeepsExistingLfAndDoesNotDoubleTheAreaMark) {
  std::string out;
  // Split so that "\x01" and the following 'A' stay separate characters.
  ASSERT_EQ(make_stored_text("\x01"
                             "AREA:X\r\nA\r\n",
                             "", out),
            stored_text_status::ok);
  EXPECT_EQ(out,
            "\x01"
            "AREA:X\r\nA\r\n");
}

// An AREA line that is not the first line is still hidden, here in a netmail text.
TEST(StoredText, HidesALaterAreaLineOfNetmail) {
  std::string out;
  ASSERT_EQ(make_stored_text("Hi\rAREA:LATER\rBye", "", out), stored_text_status::ok);
  EXPECT_EQ(out,
            "Hi\r\n\x01"
            "AREA:LATER\r\nBye");
}

TEST(StoredText, RefusesTextsThatOutgrowTheBuffer) {
  std::string out;
  // 33,277 characters fit; one more does not.
  EXPECT_EQ(make_stored_text(std::string(STORED_TEXT_MAX, 'x'), "", out), stored_text_status::ok);
  EXPECT_EQ(out.size(), STORED_TEXT_MAX);
  // One character over STORED_TEXT_MAX is refused, with no truncation.
  EXPECT_EQ(make_stored_text(std::string(STORED_TEXT_MAX + 1, 'x'), "", out),
            stored_text_status::too_long);
  // Lone CRs that gain a LF push a text over the limit.
  EXPECT_EQ(make_stored_text(std::string(STORED_TEXT_MAX / 2 + 1, '\r'), "", out),
            stored_text_status::too_long);
  // The text fits, the hidden SEEN-BY block does not.
  EXPECT_EQ(make_stored_text(std::string(STORED_TEXT_MAX - 10, 'x'),
                             "\x01SEEN-BY: 1/1 2 3 4 5 6 7 8\r", out),
            stored_text_status::too_long_with_seenbys);
}

// body is the offset just after the CR that ends the line before SEEN-BY, and section is where the
// "SEEN-BY" word starts, past an optional 0x01. Without a SEEN-BY line, both equal the text
// length, 5 here.
TEST(StoredText, SplitsAtTheFirstSeenByLine) {
  std::size_t body = 0, section = 0;
  split_at_seenby("Text\r\x01SEEN-BY: 1/1\r", &body, &section);
  EXPECT_EQ(body, 5u);
  EXPECT_EQ(section, 6u);
  split_at_seenby("Text\rSEEN-BY: 1/1\r", &body, &section);
  EXPECT_EQ(body, 5u);
  EXPECT_EQ(section, 5u);
  split_at_seenby("Text\r", &body, &section);
  EXPECT_EQ(body, 5u);
  EXPECT_EQ(section, 5u);
}

// Six packet bits map to one bit each: 0x0001 goes to msg_attr, and the others go to msg_attr2.
// 0xFFFF therefore gives 0x01|0x04|0x08|0x10|0x20 = 0x3D, and 0x4C6C, which has none of the six
// bits, maps to nothing.
TEST(Attributes, MapTheSixBitsAndDropTheRest) {
  struct Case {
    uint16_t attr;
    uint8_t attr1, attr2;
  };
  const Case cases[] = {
      {0x0001, 0x01, 0x00}, {0x0002, 0x00, 0x08}, {0x0010, 0x00, 0x04}, {0x0080, 0x00, 0x01},
      {0x1000, 0x00, 0x10}, {0x2000, 0x00, 0x20}, {0xFFFF, 0x01, 0x3D}, {0x4C6C, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    header_rec h{};
    map_attributes(c.attr, h);
    EXPECT_EQ(h.msg_attr, c.attr1) << std::hex << c.attr;
    EXPECT_EQ(h.msg_attr2, c.attr2) << std::hex << c.attr;
  }
  // The mapping ORs into msg_attr rather than overwriting it: the preset 0x02 plus 0x01 gives
  // 0x03.
  header_rec netmail{};
  netmail.msg_attr = 0x02;
  map_attributes(0x0001, netmail);
  EXPECT_EQ(netmail.msg_attr, 0x03);
}

// A zeroed header in which byte 18, the packet-type word in the fixture's layout, is set to 2.
// Each message is a message header whose first word is 2, followed by five NUL-terminated strings.
// end_mark appends the closing zero word.
std::vector<unsigned char> packet_bytes(int messages, bool end_mark) {
  std::vector<unsigned char> p(kPktHeaderSize, 0);
  p[18] = 2;
  for (int i = 0; i < messages; ++i) {
    unsigned char mh[kPktMsgHeaderSize] = {2, 0};
    p.insert(p.end(), mh, mh + sizeof mh);
    for (const char* s : {"01 Jan 26  00:00:00", "TO", "FROM", "SUBJ", "AREA:X\rtext\r"}) {
      p.insert(p.end(), s, s + std::strlen(s) + 1);
    }
  }
  if (end_mark) p.insert(p.end(), {0, 0});
  return p;
}

TEST(BadPacket, ContinuesBeforeTheOldEndMarkOrAfterTheLastWholeMessage) {
  std::vector<unsigned char> whole = packet_bytes(2, true);
  // With an end mark, appending starts two bytes before the end, so new messages overwrite the old
  // mark.
  EXPECT_EQ(bad_append_offset(whole.data(), whole.size()), static_cast<long>(whole.size() - 2));
  std::vector<unsigned char> no_mark = packet_bytes(2, false);
  EXPECT_EQ(bad_append_offset(no_mark.data(), no_mark.size()), static_cast<long>(no_mark.size()));
  // Every cut inside the second message continues at its start.
  std::vector<unsigned char> one = packet_bytes(1, false);
  // Cuts run from one byte past the first message to one byte short of the second's end, so each
  // leaves the second message incomplete. Appending must then restart where that message begins.
  for (std::size_t cut = one.size() + 1; cut < no_mark.size(); ++cut) {
    EXPECT_EQ(bad_append_offset(no_mark.data(), cut), static_cast<long>(one.size())) << cut;
  }
  // A file holding only the header continues at its end, while a file shorter than a header
  // restarts at offset 0.
  EXPECT_EQ(bad_append_offset(whole.data(), kPktHeaderSize), static_cast<long>(kPktHeaderSize));
  EXPECT_EQ(bad_append_offset(whole.data(), kPktHeaderSize - 1), 0);
}

}  // namespace
