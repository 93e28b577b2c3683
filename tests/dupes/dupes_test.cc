// The dupe key: MSGID when well-formed, else a hash that ignores what each
// link sets its own way.
#include "mervask/dupes.h"

#include <gtest/gtest.h>

#include <string>

namespace mervask {
namespace {

// Every call shares one date, to, from and subject, so keys differ only by text and area.
dupe_fields fields(std::string_view text, uint32_t area = 3) {
  dupe_fields m;
  m.area = area;
  m.date = "05 Mar 26  08:09:10";
  m.to = "SYSOP";
  m.from = "Joe User";
  m.subject = "Hi";
  m.text = text;
  return m;
}

TEST(MsgidOf, WellFormedAndBadLines) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: none
  };
  // A MSGID with 80 characters after the @; it is refused like the other malformed lines.
  const std::string overlong = "\x01MSGID: 2:250/1@" + std::string(80, 'f') + " 0badf00d\r";
  const Case cases[] = {
      {"AREA:TEST\r\x01MSGID: 2:250/1 0badf00d\rHi\r", "2:250/1 0badf00d"},
      {"\x01MSGID:   2:250/1.5@fidonet 0BADF00D  \r\n", "2:250/1.5@fidonet 0BADF00D"},
      {"Hi\r", nullptr},
      {"\x01MSGID:\r", nullptr},
      {"\x01MSGID:    \r", nullptr},
      {"\x01MSGID: 2:250/1\r", nullptr},
      {"\x01MSGID: 2:250/1 0badf00\r", nullptr},
      {"\x01MSGID: 2:250/1 0badf00dd\r", nullptr},
      {"\x01MSGID: 2:250/1 0badf0xd\r", nullptr},
      {"\x01MSGID: 2:250/1 extra 0badf00d\r", nullptr},
      {"\x01MSGID: 2:250/\x02 0badf00d\r", nullptr},
      {"\x01MSGID: 2:250/\xe9 0badf00d\r", nullptr},
      {overlong.c_str(), nullptr},
      {"MSGID: 2:250/1 0badf00d\r", nullptr},
  };
  // A null want means msgid_of must find no well-formed MSGID. Otherwise it returns the value
  // without the spaces around it or the line end, as the second case shows.
  for (const Case& c : cases) {
    auto got = msgid_of(c.text);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.want);
    }
  }
}

// The MSGID key is the area number, ' M ' and the MSGID exactly as msgid_of returns it.
TEST(DupeKey, MsgidKeyNamesAreaAndMsgid) {
  EXPECT_EQ(dupe_key(fields("AREA:TEST\r\x01MSGID: 2:250/1 0badf00d\rHi\r")),
            "3 M 2:250/1 0badf00d");
  // The MSGID alone decides: a changed subject is the same message.
  dupe_fields other = fields("\x01MSGID: 2:250/1 0badf00d\rother text\r");
  // Subject and text differ, yet the key is the same.
  other.subject = "Re: Hi";
  EXPECT_EQ(dupe_key(other), "3 M 2:250/1 0badf00d");
  // The area is part of the key, so the same MSGID in area 4 is another key.
  EXPECT_EQ(dupe_key(fields("\x01MSGID: 2:250/1 0badf00d\r", 4)), "4 M 2:250/1 0badf00d");
}

TEST(DupeKey, HashIgnoresWhatLinksChange) {
  const std::string base =
      dupe_key(fields("AREA:TEST\rHello\rWorld\rSEEN-BY: 250/1\r\x01PATH: 250/1\r"));
  // A hashed key is the area, ' H ' and 32 characters.
  ASSERT_EQ(base.substr(0, 4), "3 H ");
  EXPECT_EQ(base.size(), 4u + 32u);
  // The second literal is split after \x01 because in "\x01AREA" the A would be read as a further
  // hex digit. Each text differs from base only by SEEN-BY and PATH lines, a leading \x01, CR LF
  // breaks, a missing AREA line, an empty line or a missing final CR.
  const char* same[] = {
      "AREA:TEST\rHello\rWorld\rSEEN-BY: 250/1 20 30\rSEEN-BY: 251/1\r\x01PATH: 250/1 20\r",
      "\x01"
      "AREA:TEST\r\nHello\r\nWorld\r\n",
      "Hello\rWorld\r",
      "AREA:TEST\rHello\r\rWorld",
  };
  for (const char* t : same) EXPECT_EQ(dupe_key(fields(t)), base) << t;
}

TEST(DupeKey, HashTellsDifferentMessagesApart) {
  const std::string text = "AREA:TEST\rHello\rWorld\r";
  const std::string base = dupe_key(fields(text));
  // Each header field is changed alone and must change the key.
  dupe_fields f = fields(text);
  f.date = "05 Mar 26  08:09:11";
  EXPECT_NE(dupe_key(f), base);
  f = fields(text);
  f.to = "ALL";
  EXPECT_NE(dupe_key(f), base);
  f = fields(text);
  f.from = "Joe Usr";
  EXPECT_NE(dupe_key(f), base);
  f = fields(text);
  f.subject = "Hi!";
  EXPECT_NE(dupe_key(f), base);
  // Fields do not run into each other.
  f = fields(text);
  f.from = "Joe User H";
  f.subject = "i";
  EXPECT_NE(dupe_key(f), base);
  // One character more in the text changes the key, and so does another area.
  EXPECT_NE(dupe_key(fields("AREA:TEST\rHello\rWorld!\r")), base);
  EXPECT_NE(dupe_key(fields(text, 4)), base);
  // Another origin line is another origin address.
  EXPECT_NE(dupe_key(fields(text + " * Origin: A (2:250/1)\r")),
            dupe_key(fields(text + " * Origin: A (2:250/2)\r")));
  // A malformed MSGID falls back to the hash of the rest.
  EXPECT_EQ(dupe_key(fields("AREA:TEST\r\x01MSGID: junk\rHello\rWorld\r")), base);
}

}  // namespace
}  // namespace mervask
