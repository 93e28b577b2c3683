#include "fidonet/pkt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File memfile(const std::string& bytes) {
  File f(std::tmpfile());
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  std::rewind(f.get());
  return f;
}

std::string slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  int c;
  while ((c = std::getc(f)) != EOF) s += static_cast<char>(c);
  return s;
}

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
  h.fill[8] = 2;   // zone copy at 46
  h.fill[10] = 2;  // and at 48
  return h;
}

TEST(ProdnameTest, Table) {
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
  for (int code = 0; code < kProductCount; ++code) {
    const std::string name = prodname(code);
    EXPECT_FALSE(name.empty()) << code;
    distinct.insert(name);
  }
  EXPECT_LT(distinct.size(), 139u);
  EXPECT_EQ(distinct.count("Undefined"), 1u);
}

TEST(ProdnameTest, StaticTextIsOverwritten) {
  const char* first = prodname(0);
  const char* second = prodname(5);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Opus");
}

TEST(PktHeaderTest, EncodesEveryFieldAtItsOffset) {
  const auto b = encode_pkt_header(sample_header());
  ASSERT_EQ(b.size(), 58u);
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
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[26]), 8), std::string("SECRET\0\0", 8));
  EXPECT_EQ(u16(34), 2);
  EXPECT_EQ(u16(36), 0x0708);
  EXPECT_EQ(u16(46), 2);
  EXPECT_EQ(u16(48), 2);
  const pkt_header back = decode_pkt_header(b);
  EXPECT_EQ(std::memcmp(&back, &b[0], 58), 0);  // packed struct == wire bytes here
  EXPECT_EQ(pkt_password(back), "SECRET");
}

TEST(PktHeaderTest, PasswordOfEightCharacters) {
  pkt_header h{};
  std::memcpy(h.password, "ABCDEFGH", 8);
  EXPECT_EQ(pkt_password(h), "ABCDEFGH");
}

TEST(PktMsgHeaderTest, EncodesEveryFieldAtItsOffset) {
  const pkt_msg_header m{2, 0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
  const auto b = encode_pkt_msg_header(m);
  const uint8_t expected[14] = {2, 0, 2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11};
  EXPECT_EQ(std::memcmp(b.data(), expected, 14), 0);
  const pkt_msg_header back = decode_pkt_msg_header(b);
  EXPECT_EQ(std::memcmp(&back, &m, 14), 0);
}

std::string sample_packet() {
  File f(std::tmpfile());
  write_pkt_header(f.get(), sample_header());
  const pkt_msg_header m{2, 1, 2, 250, 251, 0x0101, 0};
  write_pkt_message(f.get(), m, "12 Jan 26  10:20:30", "Sysop", "Joe", "Hello",
                    "AREA:TEST\rHi there\rSEEN-BY: 250/1\r\x01PATH: 250/1\r");
  write_pkt_message(f.get(), m, "13 Jan 26  10:20:30", "All", "Ann", "Second", "Netmail text\r");
  write_pkt_end(f.get());
  return slurp(f.get());
}

TEST(PktStreamTest, WrittenPacketReadsBack) {
  const std::string bytes = sample_packet();
  File f = memfile(bytes);
  pkt_header h{};
  ASSERT_TRUE(read_pkt_header(f.get(), &h));
  EXPECT_EQ(h.orig_net, 250);
  EXPECT_STREQ(prodname(h.product_code), "Mervask");
  pkt_msg_header m{};
  ASSERT_TRUE(read_pkt_msg_header(f.get(), &m));
  EXPECT_EQ(m.msg_type, 2);
  EXPECT_EQ(m.dest_net, 251);
  EXPECT_EQ(m.attribute, 0x0101);
  char date[50], to[35], from[35], subject[72];
  ASSERT_TRUE(read_pkt_string(f.get(), date, 49));
  ASSERT_TRUE(read_pkt_string(f.get(), to, 34));
  ASSERT_TRUE(read_pkt_string(f.get(), from, 34));
  ASSERT_TRUE(read_pkt_string(f.get(), subject, 71));
  EXPECT_STREQ(date, "12 Jan 26  10:20:30");
  EXPECT_STREQ(to, "Sysop");
  EXPECT_STREQ(subject, "Hello");
  std::vector<char> text(33280);
  EXPECT_EQ(read_pkt_text(f.get(), text.data(), 33279), pkt_text_status::ok);
  EXPECT_STREQ(text.data(), "AREA:TEST\rHi there\rSEEN-BY: 250/1\r\x01PATH: 250/1\r");
  ASSERT_TRUE(read_pkt_msg_header(f.get(), &m));
  EXPECT_EQ(m.msg_type, 2);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(read_pkt_string(f.get(), date, 49));
  EXPECT_EQ(read_pkt_text(f.get(), text.data(), 33279), pkt_text_status::ok);
  EXPECT_STREQ(text.data(), "Netmail text\r");
  EXPECT_FALSE(read_pkt_msg_header(f.get(), &m));  // only the 16-bit zero is left
}

TEST(PktStreamTest, StringsAreCutToTheirFieldButReadToTheirNul) {
  File f = memfile(std::string(60, 'x') + '\0' + "next" + '\0');
  char to[35];
  ASSERT_TRUE(read_pkt_string(f.get(), to, 34));
  EXPECT_EQ(std::string(to), std::string(34, 'x'));
  ASSERT_TRUE(read_pkt_string(f.get(), to, 34));
  EXPECT_STREQ(to, "next");
  EXPECT_FALSE(read_pkt_string(f.get(), to, 34));
  File cut = memfile("abc");
  EXPECT_FALSE(read_pkt_string(cut.get(), to, 34));
  EXPECT_STREQ(to, "abc");
}

TEST(PktStreamTest, TextDropsEofMarksAndKeepsTheLimit) {
  File f = memfile(std::string("a\x1A"
                               "b\x1A\x1A"
                               "c") +
                   '\0');
  char buf[16];
  EXPECT_EQ(read_pkt_text(f.get(), buf, sizeof buf), pkt_text_status::ok);
  EXPECT_STREQ(buf, "abc");

  // limit 5: four characters and the NUL fit; five characters do not.
  File fits = memfile(std::string("abcd") + '\0' + "Z");
  EXPECT_EQ(read_pkt_text(fits.get(), buf, 5), pkt_text_status::ok);
  EXPECT_STREQ(buf, "abcd");
  File over = memfile(std::string("abcde") + "fgh" + '\0' + "Z");
  EXPECT_EQ(read_pkt_text(over.get(), buf, 5), pkt_text_status::too_long);
  EXPECT_EQ(std::getc(over.get()), 'Z');  // read on to the NUL, no further

  File cut = memfile("abc");
  EXPECT_EQ(read_pkt_text(cut.get(), buf, 5), pkt_text_status::eof);
  EXPECT_STREQ(buf, "abc");
}

TEST(PktStreamTest, FullSizeTextLimit) {
  const std::size_t limit = 33279;
  std::vector<char> buf(33280);
  File fits = memfile(std::string(limit - 1, 'a') + '\0');
  EXPECT_EQ(read_pkt_text(fits.get(), buf.data(), limit), pkt_text_status::ok);
  EXPECT_EQ(std::strlen(buf.data()), limit - 1);
  File over = memfile(std::string(limit, 'a') + '\0');
  EXPECT_EQ(read_pkt_text(over.get(), buf.data(), limit), pkt_text_status::too_long);
}

TEST(PktParseTest, NullPacketHoldsNoMessage) {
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
    if (n >= first_end) {
      ASSERT_GE(c.messages.size(), 1u) << n;
      EXPECT_EQ(c.messages[0].subject, "Hello") << n;
    }
  }
}

}  // namespace
