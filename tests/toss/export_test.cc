// The outbound packet list on its own: header values, names that never
// overwrite a file, one packet per destination, and taking back what one
// inbound packet wrote.
#include "mervask/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mervask/cntl.h"
#include "mervask/msgbuf.h"
#include "mervask/pacing.h"
#include "mervask/packets.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_dir.h"
#include "tests/toss/sample_message.h"

namespace {

// Each test points the outbound path at a fresh directory and loads the sample message from
// 2:250/10 before any packet is written.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mervask::set_screen_shown(false);
    // dir() ends in "/", so packet names are joined to it directly.
    dir_ = tmp_.dir();
    std::snprintf(writable_config().mailcfg.outbound_path,
                  sizeof writable_config().mailcfg.outbound_path, "%s", dir_.c_str());
    sample::load_message();
  }
  // Closes the streams and forgets the last destination.
  void TearDown() override { out_packets() = outbound_packets{}; }

  // Packets in creation order, one entry for each destination.
  static std::list<packet_status>& packets() { return out_packets().packets; }

  // Flushes the packet's stream first so the file holds every byte written so far, then reads the
  // whole file by its name.
  std::vector<uint8_t> bytes_of(const packet_status& p) const {
    std::fflush(p.stream.get());
    std::ifstream f(dir_ + p.name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    std::string b = s.str();
    return std::vector<uint8_t>(b.begin(), b.end());
  }

  support::TempDir tmp_;
  std::string dir_;
  pkt_msg_header mh_{2, 1, 10, 250, 250, 0x0001, 0};
};

TEST_F(ExportTest, OnePacketPerDestinationWithTheHeaderOfTheTable) {
  // Each call is expected to answer 1; the third goes to 250/20 again and is added to its existing
  // packet, so the list holds two packets.
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 30, 2), 1);
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  ASSERT_EQ(packets().size(), 2u);
  const packet_status& first = packets().front();
  EXPECT_EQ(packets().back().node, 30);
  EXPECT_EQ(first.net, 250);
  EXPECT_EQ(first.node, 20);
  EXPECT_EQ(first.zone, 2);
  // Eight name characters followed by ".$$$", twelve in all.
  EXPECT_EQ(std::strlen(first.name), 12u);
  EXPECT_STREQ(first.name + 8, ".$$$");

  std::vector<uint8_t> b = bytes_of(first);
  pkt_contents c = parse_packet(b);
  EXPECT_EQ(c.status, pkt_parse_status::no_end_mark);  // the end mark is the closing step's
  ASSERT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.messages[0].header.dest_node, 20);
  EXPECT_EQ(c.messages[0].header.orig_node, 1);
  EXPECT_EQ(c.messages[0].header.attribute, 0x0001);
  EXPECT_EQ(c.messages[0].text, "AREA:TEST\rHello\r");
  const pkt_header& h = c.header;
  // The header's year matches dos::now, while its month is one less than the clock's month.
  dos::DateTime now = dos::now();
  EXPECT_EQ(h.orig_node, 10);
  EXPECT_EQ(h.dest_node, 20);
  EXPECT_EQ(h.year, now.year);
  EXPECT_EQ(h.month, now.month - 1);
  EXPECT_EQ(h.pkt_type, 2);
  EXPECT_EQ(h.orig_net, 250);
  EXPECT_EQ(h.dest_net, 250);
  EXPECT_EQ(h.product_code, 0x62);
  EXPECT_EQ(h.orig_zone, 2);
  EXPECT_EQ(h.dest_zone, 2);
  // The low bytes of the two zone copies that the next test checks at full width.
  EXPECT_EQ(b[46], 2);
  EXPECT_EQ(b[48], 2);
  EXPECT_EQ(pkt_password(h), "");
}

TEST_F(ExportTest, ALinkInAnotherZoneGetsItsZoneInTheHeader) {
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 3), 1);
  std::vector<uint8_t> b = bytes_of(packets().front());
  ASSERT_GE(b.size(), kPktHeaderSize);
  // Reads a little-endian 16-bit value at a byte offset of the packet header.
  auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
  EXPECT_EQ(u16(34), 2);  // own zone, then its copy
  EXPECT_EQ(u16(46), 2);
  EXPECT_EQ(u16(36), 3);  // the link's zone, then its copy
  EXPECT_EQ(u16(48), 3);
  EXPECT_EQ(packets().front().zone, 3);
}

// Each CR LF pair is sent as a lone CR, while a LF without a CR before it and a CR without a LF
// after it stay. Example: "a\r\n\nb" becomes "a\r\nb": the pair turns into CR, and the lone LF
// after it is kept.
TEST_F(ExportTest, LinesGoOutEndingInCrAlone) {
  const struct {
    const char* stored;
    const char* sent;
  } cases[] = {
      {"AREA:TEST\r\nHello\r\n", "AREA:TEST\rHello\r"},
      {"AREA:TEST\rHello\r", "AREA:TEST\rHello\r"},
      {"a\r\n\nb\n\rc\r\r\n", "a\r\nb\n\rc\r\r"},
      {"", ""},
      {"\n", "\n"},
      {"\r\n", "\r"},
      {"\n\r\nx", "\n\rx"},
      {"end\r", "end\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(outbound_text(c.stored), c.sent) << c.stored;

  sample::load_message("AREA:TEST\r\nHello\r\nSEEN-BY: 250/10\r\n");
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  pkt_contents c = parse_packet(bytes_of(packets().front()));
  ASSERT_EQ(c.messages.size(), 1u);
  EXPECT_EQ(c.messages[0].text, "AREA:TEST\rHello\rSEEN-BY: 250/10\r");
  // Only the copy written to the packet is converted; the message buffer keeps its CR LF pairs.
  EXPECT_EQ(std::string(current_msg().text), "AREA:TEST\r\nHello\r\nSEEN-BY: 250/10\r\n");
}

TEST_F(ExportTest, ANameAlreadyTakenIsNeverOverwritten) {
  // Every name of the next three seconds is taken already.
  dos::DateTime t = dos::now();
  std::set<std::string> taken;
  // 300 steps of one hundredth cover three seconds, with carries into second, minute and hour, the
  // hour wrapping at 24.
  for (int step = 0; step < 300; ++step) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x.$$$", t.hour, t.minute, t.second,
                  t.hundredths);
    std::ofstream(dir_ + name) << "keep";
    taken.insert(name);
    if (++t.hundredths == 100) {
      t.hundredths = 0;
      if (++t.second == 60) {
        t.second = 0;
        if (++t.minute == 60) {
          t.minute = 0;
          t.hour = (t.hour + 1) % 24;
        }
      }
    }
  }
  // The new packet has to take a name outside the set and leave every taken file still reading
  // "keep".
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  EXPECT_EQ(taken.count(packets().front().name), 0u) << packets().front().name;
  for (const std::string& n : taken) {
    std::ifstream f(dir_ + n);
    std::string content;
    f >> content;
    ASSERT_EQ(content, "keep") << n;
  }
}

TEST_F(ExportTest, CutBackTakesBackWhatWasWrittenSinceTheMark) {
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  // Records the state of every packet; cut_back_packets returns to it.
  mark_packets();
  std::size_t before = bytes_of(packets().front()).size();
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 30, 2), 1);
  ASSERT_EQ(packets().size(), 2u);
  std::string new_name = packets().back().name;
  // Takes back the second 250/20 copy and the whole 250/30 packet, which did not exist at the
  // mark.
  cut_back_packets();

  EXPECT_EQ(bytes_of(packets().front()).size(), before);
  EXPECT_EQ(packets().size(), 1u);  // 250/30's packet is gone from the list...
  struct stat st {};
  EXPECT_NE(stat((dir_ + new_name).c_str(), &st), 0);  // ...and from the disk

  // Writing goes on where the packet was cut back.
  ASSERT_EQ(msgtopacket(current_msg(), mh_, 250, 20, 2), 1);
  pkt_contents c = parse_packet(bytes_of(packets().front()));
  // The copy from before the mark plus the one written after the cut.
  EXPECT_EQ(c.messages.size(), 2u);
  EXPECT_EQ(c.status, pkt_parse_status::no_end_mark);
}

}  // namespace
