/*
 * Tests for the packet code: product-name lookup, the byte layout of the packet and message
 * headers, building and reading messages, and parsing whole or cut-off packets. sample_header and
 * sample_packet write a known packet into a temporary file, and slurp brings its bytes back as a
 * string. The reader tests walk that string with read_pkt_message, moving a position forward one
 * message at a time. The parse tests give parse_packet every prefix of the same bytes and check
 * the status and the messages it keeps.
 */
#include "fidonet/pkt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Deleter for File, so each temporary file is closed when its owner leaves scope.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Rewinds first because the write calls leave the position at the end. It then reads one byte at a
// time until EOF, so zero bytes in the packet are kept.
std::string slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  int c;
  while ((c = std::getc(f)) != EOF) s += static_cast<char>(c);
  return s;
}

// Each field gets its own value so that a field written at the wrong offset shows up in the encode
// test. Fields not set here stay zero from the value-initialisation.
pkt_header sample_header() {
  pkt_header h{};
  h.orig_node = 0x0102;
  h.dest_node = 0x0304;
  h.year = 2026;
  h.month = 0;
  h.day = 12;
  h.hour = 10;
  h.minute = 20;
  h.second = 30;
  h.baud = 0;
  h.pkt_type = 2;
  h.orig_net = 250;
  h.dest_net = 0x0506;
  h.product_code = kOwnProductCode;
  h.product_rev = 7;
  std::memcpy(h.password, "SECRET", 6);
  h.orig_zone = 2;
  h.dest_zone = 0x0708;
  // fill starts at offset 38, so fill[8] and fill[10] are the low bytes of the little-endian words
  // at 46 and 48.
  h.fill[8] = 2;   // zone copy at 46
  h.fill[10] = 2;  // and at 48
  return h;
}

TEST(ProdnameTest, Table) {
  // Codes past the table, 255 and -1 all give "Unknown", and so does 26, which lies inside the
  // table.
  EXPECT_STREQ(prodname(0), "Fido");
  EXPECT_STREQ(prodname(12), "FrontDoor");
  EXPECT_STREQ(prodname(26), "Unknown");
  EXPECT_STREQ(prodname(98), "Mervask");
  EXPECT_STREQ(prodname(kOwnProductCode), "Mervask");
  EXPECT_STREQ(prodname(82), "Yuppie!");
  EXPECT_STREQ(prodname(138), "Prox");
  EXPECT_STREQ(prodname(139), "Unknown");
  EXPECT_STREQ(prodname(255), "Unknown");
  EXPECT_STREQ(prodname(-1), "Unknown");
  // 139 names, several shared.
  std::set<std::string> distinct;
  // Every code below kProductCount must give a non-empty name. Collecting them in a set shows that
  // some names repeat.
  for (int code = 0; code < kProductCount; ++code) {
    const std::string name = prodname(code);
    EXPECT_FALSE(name.empty()) << code;
    distinct.insert(name);
  }
  EXPECT_LT(distinct.size(), 139u);
  // A set holds a name at most once, so this checks that "Undefined" is one of the names.
  EXPECT_EQ(distinct.count("Undefined"), 1u);
}

// prodname returns its answer in one shared buffer: both pointers are equal, and after the second
// call the first one's text is the second code's name.
TEST(ProdnameTest, StaticTextIsOverwritten) {
  const char* first = prodname(0);
  const char* second = prodname(5);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Opus");
}

TEST(PktHeaderTest, EncodesEveryFieldAtItsOffset) {
  const auto b = encode_pkt_header(sample_header());
  ASSERT_EQ(b.size(), 58u);
  // Reads a 16-bit little-endian value, low byte first. For example, 0x0102 is stored as 02 01.
  auto u16 = [&](int off) { return b[off] | (b[off + 1] << 8); };
  EXPECT_EQ(u16(0), 0x0102);
  EXPECT_EQ(u16(2), 0x0304);
  EXPECT_EQ(u16(4), 2026);
  EXPECT_EQ(u16(6), 0);
  EXPECT_EQ(u16(8), 12);
  EXPECT_EQ(u16(10), 10);
  EXPECT_EQ(u16(12), 20);
  EXPECT_EQ(u16(14), 30);
  EXPECT_EQ(u16(16), 0);
  EXPECT_EQ(u16(18), 2);
  EXPECT_EQ(u16(20), 250);
  EXPECT_EQ(u16(22), 0x0506);
  EXPECT_EQ(b[24], 0x62);
  EXPECT_EQ(b[25], 7);
  // The password field takes 8 bytes. The 6-byte value is followed by zeros, because sample_header
  // starts from a value-initialised struct.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[26]), 8), std::string("SECRET\0\0", 8));
  EXPECT_EQ(u16(34), 2);
  EXPECT_EQ(u16(36), 0x0708);
  EXPECT_EQ(u16(46), 2);
  EXPECT_EQ(u16(48), 2);
  const pkt_header back = decode_pkt_header(b);
  EXPECT_EQ(std::memcmp(&back, &b[0], 58), 0);  // packed struct == wire bytes here
  EXPECT_EQ(pkt_password(back), "SECRET");
}

// With all eight bytes used there is no NUL in the field, so pkt_password must stop at the field
// length and not read past it.
TEST(PktHeaderTest, PasswordOfEightCharacters) {
  pkt_header h{};
  std::memcpy(h.password, "ABCDEFGH", 8);
  EXPECT_EQ(pkt_password(h), "ABCDEFGH");
}

TEST(PktMsgHeaderTest, EncodesEveryFieldAtItsOffset) {
  // Fields in order: type, orig_node, dest_node, orig_net, dest_net, attribute and one more word.
  // Each is written little-endian, as the expected bytes show.
  const pkt_msg_header m{2, 0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
  const auto b = encode_pkt_msg_header(m);
  const uint8_t expected[14] = {2, 0, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11};
  EXPECT_EQ(std::memcmp(b.data(), expected, 14), 0);
  const pkt_msg_header back = decode_pkt_msg_header(b);
  EXPECT_EQ(std::memcmp(&back, &m, 14), 0);
}

TEST(PktMsgBuildTest, AppendsTheBytesOfAWrittenMessage) {
  const pkt_msg_header m{2, 0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
  std::string out = "before";
  // The strings are, in order, date, to, from, subject and text. The empty from becomes a single
  // NUL.
  append_pkt_message(out, m, "12 Jan 26  10:20:30", "Sysop", "", "Hello", "Hi\r");
  // sizeof minus one drops the literal's own terminator, so only the 14 header bytes remain.
  static const char kHead[] = "\x02\0\x02\x01\x04\x03\x06\x05\x08\x07\x0A\x09\x0C\x0B";
  static const char kStrings[] = "12 Jan 26  10:20:30\0Sysop\0\0Hello\0Hi\r";  // and its own NUL
  const std::string expected =
      "before" + std::string(kHead, sizeof kHead - 1) + std::string(kStrings, sizeof kStrings);
  EXPECT_EQ(out, expected);

  // The destination stands where the constants say.
  out[6 + kPktMsgDestNodeAt] = 0x22;
  out[6 + kPktMsgDestNetAt] = 0x33;
  std::array<uint8_t, kPktMsgHeaderSize> head{};
  std::memcpy(head.data(), out.data() + 6, head.size());
  const pkt_msg_header back = decode_pkt_msg_header(head);
  EXPECT_EQ(back.dest_node, 0x0322);
  EXPECT_EQ(back.dest_net, 0x0733);
  EXPECT_EQ(back.orig_node, 0x0102);
  EXPECT_EQ(back.orig_net, 0x0506);
}

std::string sample_packet() {
  // tmpfile's file is removed when it is closed, and File closes it when this function returns.
  File f(std::tmpfile());
  write_pkt_header(f.get(), sample_header());
  const pkt_msg_header m{2, 1, 2, 250, 251, 0x0101, 0};
  write_pkt_message(f.get(), m, "12 Jan 26  10:20:30", "Sysop", "Joe", "Hello",
                    "AREA:TEST\rHi there\rSEEN-BY: 250/1\r\x01PATH: 250/1\r");
  write_pkt_message(f.get(), m, "13 Jan 26  10:20:30", "All", "Ann", "Second", "Netmail text\r");
  write_pkt_end(f.get());
  return slurp(f.get());
}

// Makes a view over the string's bytes without copying them, so the string must outlive the span.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(PktReaderTest, WrittenPacketReadsBack) {
  const std::string bytes = sample_packet();
  const auto data = bytes_of(bytes);
  pkt_header h{};
  ASSERT_TRUE(read_pkt_header(data, h));
  EXPECT_EQ(h.orig_net, 250);
  EXPECT_STREQ(prodname(h.product_code), "Mervask");
  std::size_t pos = kPktHeaderSize;
  pkt_message_view m;
  // pos starts just past the file header. The view records the offset where the message began.
  ASSERT_EQ(read_pkt_message(data, pos, m), pkt_next::message);
  EXPECT_EQ(m.offset, kPktHeaderSize);
  EXPECT_EQ(m.header.msg_type, 2);
  EXPECT_EQ(m.header.dest_net, 251);
  EXPECT_EQ(m.header.attribute, 0x0101);
  EXPECT_EQ(m.date, "12 Jan 26  10:20:30");
  EXPECT_EQ(m.to, "Sysop");
  EXPECT_EQ(m.subject, "Hello");
  std::vector<char> text(33280);
  EXPECT_EQ(copy_pkt_text(m.text, text.data(), 33279), pkt_text_status::ok);
  EXPECT_STREQ(text.data(), "AREA:TEST\rHi there\rSEEN-BY: 250/1\r\x01PATH: 250/1\r");
  ASSERT_EQ(read_pkt_message(data, pos, m), pkt_next::message);
  EXPECT_EQ(m.header.msg_type, 2);
  EXPECT_EQ(m.text, "Netmail text\r");
  // After the two messages only the end mark written by write_pkt_end is left.
  EXPECT_EQ(pos, bytes.size() - 2);  // only the 16-bit zero is left
  EXPECT_EQ(read_pkt_message(data, pos, m), pkt_next::end_mark);
  EXPECT_EQ(pos, bytes.size());
  EXPECT_EQ(read_pkt_message(data, pos, m), pkt_next::end_of_data);
  // One byte short of a header is enough to make the header read fail.
  EXPECT_FALSE(read_pkt_header(data.first(kPktHeaderSize - 1), h));
}

TEST(PktReaderTest, WhereAMessageIsCut) {
  const std::string bytes = sample_packet();
  // 58 header bytes, 14 message-header bytes, then the date (19 characters + NUL), "Sysop", "Joe"
  // and "Hello", each with its NUL. That gives 108.
  const std::size_t text_start = 58 + 14 + 20 + 6 + 4 + 6;  // after message 1's names
  struct Case {
    std::size_t size;
    pkt_next next;
    std::size_t pos_after;
  } cases[] = {
      {58, pkt_next::end_of_data, 58},
      {59, pkt_next::cut_in_msg_header, 58},
      {71, pkt_next::cut_in_msg_header, 58},
      {72, pkt_next::cut_in_names, 72},
      {text_start - 1, pkt_next::cut_in_names, text_start - 1},
      {text_start, pkt_next::cut_in_text, text_start},
      {text_start + 47, pkt_next::cut_in_text, text_start + 47},
      {text_start + 48, pkt_next::message, text_start + 48},
  };
  // Each case cuts the same packet at another length. A cut inside the message header leaves pos
  // at 58; later cuts leave pos at the cut.
  for (const Case& c : cases) {
    const auto data = bytes_of(bytes).first(c.size);
    std::size_t pos = kPktHeaderSize;
    pkt_message_view m;
    EXPECT_EQ(read_pkt_message(data, pos, m), c.next) << c.size;
    EXPECT_EQ(pos, c.next == pkt_next::cut_in_msg_header ? 58 : c.pos_after) << c.size;
    EXPECT_EQ(m.offset, 58u) << c.size;
  }
  // A zero type needs only its two bytes; what follows is not looked at.
  std::string end_only = bytes.substr(0, 58) + std::string(2, '\0') + "junk";
  std::size_t pos = kPktHeaderSize;
  pkt_message_view m;
  EXPECT_EQ(read_pkt_message(bytes_of(end_only), pos, m), pkt_next::end_mark);
  EXPECT_EQ(pos, 60u);
}

TEST(PktReaderTest, StringsAreCutToTheirField) {
  char to[35];
  // With a limit of 34, the 60-character input keeps 34 characters plus a NUL, so the buffer needs
  // 35 bytes.
  copy_pkt_string(std::string(60, 'x'), to, 34);
  EXPECT_EQ(std::string(to), std::string(34, 'x'));
  copy_pkt_string("next", to, 34);
  EXPECT_STREQ(to, "next");
  copy_pkt_string("", to, 34);
  EXPECT_STREQ(to, "");
}

// Each 0x1A byte is dropped, and dropped bytes do not count against the limit. The limit includes
// the terminating NUL.
TEST(PktReaderTest, TextDropsEofMarksAndKeepsTheLimit) {
  char buf[16];
  EXPECT_EQ(copy_pkt_text("a\x1A"
                          "b\x1A\x1A"
                          "c",
                          buf, sizeof buf),
            pkt_text_status::ok);
  EXPECT_STREQ(buf, "abc");

  // limit 5: four characters and the NUL fit; five characters do not.
  EXPECT_EQ(copy_pkt_text("abcd", buf, 5), pkt_text_status::ok);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(copy_pkt_text("ab\x1A\x1A"
                          "cd\x1A",
                          buf, 5),
            pkt_text_status::ok);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(copy_pkt_text("abcdefgh", buf, 5), pkt_text_status::too_long);
  EXPECT_STREQ(buf, "abcd");
  // The input still has five characters after dropping 0x1A, one too many. What fits is copied and
  // terminated, and too_long is returned.
  EXPECT_EQ(copy_pkt_text("a\x1A"
                          "bcde",
                          buf, 5),
            pkt_text_status::too_long);
  EXPECT_STREQ(buf, "abcd");
}

TEST(PktReaderTest, FullSizeTextLimit) {
  const std::size_t limit = 33279;
  std::vector<char> buf(33280);
  // limit - 1 characters plus the NUL exactly fill the limit; one more character is too_long, and
  // the copy is still cut to limit - 1.
  EXPECT_EQ(copy_pkt_text(std::string(limit - 1, 'a'), buf.data(), limit), pkt_text_status::ok);
  EXPECT_EQ(std::strlen(buf.data()), limit - 1);
  EXPECT_EQ(copy_pkt_text(std::string(limit, 'a'), buf.data(), limit), pkt_text_status::too_long);
  EXPECT_EQ(std::strlen(buf.data()), limit - 1);
}

TEST(PktParseTest, NullPacketHoldsNoMessage) {
  // A header followed at once by an end mark, which is a packet holding no messages.
  std::string bytes(reinterpret_cast<const char*>(encode_pkt_header(sample_header()).data()), 58);
  bytes += std::string(2, '\0');
  const auto c =
      parse_packet(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(c.status, pkt_parse_status::ok);
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(c.end_offset, 60u);
}

TEST(PktParseTest, ReadsAWrittenPacket) {
  const std::string bytes = sample_packet();
  const auto c =
      parse_packet(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(c.status, pkt_parse_status::ok);
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0].offset, 58u);
  EXPECT_EQ(c.messages[0].from, "Joe");
  EXPECT_EQ(c.messages[1].subject, "Second");
  EXPECT_EQ(c.messages[1].text, "Netmail text\r");
  EXPECT_EQ(c.end_offset, bytes.size());
  EXPECT_EQ(pkt_password(c.header), "SECRET");
}

// No prefix shorter than the full packet parses as ok, and end_offset never goes past the bytes
// given. first_end is 108 + 48 = 156.
TEST(PktParseTest, EveryTruncationLength) {
  const std::string bytes = sample_packet();
  const std::size_t first_end = 58 + 14 + 20 + 6 + 4 + 6 + 48;  // end of message 1
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const auto c = parse_packet(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), n));
    EXPECT_NE(c.status, pkt_parse_status::ok) << n;
    EXPECT_LE(c.end_offset, n);
    if (n < 58) {
      EXPECT_EQ(c.status, pkt_parse_status::short_header) << n;
    } else if (n == 58 || n == first_end) {
      EXPECT_EQ(c.status, pkt_parse_status::no_end_mark) << n;
    }
    // From the end of message 1 on, that complete message is kept even though the packet is cut
    // later.
    if (n >= first_end) {
      ASSERT_GE(c.messages.size(), 1u) << n;
      EXPECT_EQ(c.messages[0].subject, "Hello") << n;
    }
  }
}

}  // namespace
