// End to end: a packet cut short keeps its unread part and a message too large
// to toss is kept, both beside the bad echoes; MSGINFO.CV matches the message
// base after every run, and a damaged one is not believed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

pkt_contents parse(const std::string& bytes) {
  return parse_packet(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Message echo(const std::string& subject, const std::string& body = "Hello\rWorld\r") {
  Message m;
  m.area = "TEST";
  m.subject = subject;
  m.body = body;
  return m;
}

struct info_fields {
  uint32_t high = 0, low = 0, total = 0;
};

uint32_t u32_at(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

info_fields msginfo(const System& sys) {
  std::string b = sys.read_file("MSGINFO.CV");
  if (b.size() < 12) return {};
  return {u32_at(b, 0), u32_at(b, 4), u32_at(b, 8)};
}

std::string info_bytes(uint32_t high, uint32_t low, uint32_t total) {
  std::string b;
  for (uint32_t v : {high, low, total}) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  }
  return b;
}

// MSGINFO.CV as the message base says it must be.
void expect_info_matches_base(const System& sys) {
  std::vector<Record> hdrs = sys.headers();
  info_fields info = msginfo(sys);
  EXPECT_EQ(info.total, hdrs.size());
  uint32_t highest = 0, lowest = 0;
  for (const Record& h : hdrs) {
    uint32_t n = static_cast<uint32_t>(std::stoul(h.at("msg_number")));
    highest = std::max(highest, n);
    lowest = lowest == 0 ? n : std::min(lowest, n);
  }
  EXPECT_GE(info.high, highest);
  EXPECT_LE(info.low, lowest);
  EXPECT_NE(info.low, 0u);
}

class Drops : public ::testing::Test {
 protected:
  void SetUp() override { sys.write_config(); }
  System sys;
};

// A packet of three messages cut inside its second message: the first is
// stored, the rest is kept from the second message's header on.
TEST_F(Drops, APacketCutShortKeepsItsUnreadPartBesideTheBadEchoes) {
  const std::vector<uint8_t> whole =
      packet_bytes({echo("one"), echo("two"), echo("three")}, "secret");
  const pkt_contents c =
      parse(std::string(reinterpret_cast<const char*>(whole.data()), whole.size()));
  ASSERT_EQ(c.messages.size(), 3u);
  const std::size_t second = c.messages[1].offset;
  struct cut_case {
    const char* where;
    std::size_t length;
  };
  // Lengths are from the second message's header on (its header is 14 bytes,
  // then the date of 20).
  for (const cut_case& k : {cut_case{"header", 9}, cut_case{"names", 40},
                            cut_case{"text", c.messages[2].offset - second - 3}}) {
    SCOPED_TRACE(k.where);
    System fresh;
    fresh.write_config();
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(second + k.length));
    fresh.write_file("0000AAAA.PKT", cut);
    RunResult r = fresh.toss();
    ASSERT_EQ(r.status, 0) << r.output << fresh.log();

    std::vector<Record> hdrs = fresh.headers();
    ASSERT_EQ(hdrs.size(), 1u);
    EXPECT_EQ(hdrs[0].at("subject"), "one");
    EXPECT_FALSE(fresh.exists("0000AAAA.PKT"));
    ASSERT_TRUE(fresh.exists("bad/0000AAAA-2.cut")) << fresh.log();
    const std::string kept = fresh.read_file("bad/0000AAAA-2.cut");
    ASSERT_EQ(kept.size(), kPktHeaderSize + k.length);
    EXPECT_EQ(kept.substr(kPktHeaderSize),
              std::string(reinterpret_cast<const char*>(cut.data()) + second, k.length));
    // The uplink's password stays behind.
    EXPECT_EQ(kept.find("secret"), std::string::npos);
    EXPECT_TRUE(contains(fresh.log(),
                         "Packet '0000AAAA.PKT': Msg #2 cut short in its " + std::string(k.where)))
        << fresh.log();
    EXPECT_TRUE(contains(fresh.log(), "bad/0000AAAA-2.cut")) << fresh.log();
  }
}

TEST_F(Drops, MessagesTooLargeToTossAreKeptWholeAndTheRestStored) {
  struct big_case {
    const char* why;
    std::string body;
  };
  // Over the 33,279-byte text buffer as read; or fitting it but outgrowing it
  // when every lone CR gains its LF.
  for (const big_case& k : {big_case{"over 32 K", std::string(40000, 'x') + "\r"},
                            big_case{"too large to store", std::string(20000, '\r')}}) {
    SCOPED_TRACE(k.why);
    System fresh;
    fresh.write_config();
    const Message big = echo("big", k.body);
    fresh.write_file("0000AAAA.PKT", packet_bytes({echo("one"), big, echo("three")}));
    RunResult r = fresh.toss();
    ASSERT_EQ(r.status, 0) << r.output << fresh.log();
    EXPECT_EQ(fresh.headers().size(), 2u);
    ASSERT_TRUE(fresh.exists("bad/0000AAAA-2.big")) << fresh.log();
    pkt_contents kept = parse(fresh.read_file("bad/0000AAAA-2.big"));
    EXPECT_EQ(kept.status, pkt_parse_status::ok);
    ASSERT_EQ(kept.messages.size(), 1u);
    EXPECT_EQ(kept.messages[0].subject, "big");
    EXPECT_EQ(kept.messages[0].text, big.text());
    EXPECT_TRUE(contains(fresh.log(), "Packet '0000AAAA.PKT': Msg #2 " + std::string(k.why)))
        << fresh.log();
  }
}

TEST_F(Drops, MsgInfoMatchesTheBaseAfterAKilledRun) {
  RunResult made = run(CORVANE_BIN_DIR "/cvtool pkt make --out " + sys.path("00000001.PKT") +
                       " --from 2:250/1 --to 2:250/10 --areas TEST --count 300");
  ASSERT_EQ(made.status, 0) << made.output;
  // Killed with a block of numbers reserved and half of them used.
  RunResult killed = run("cd " + sys.dir() + " && CORVANE_CRASH_AT=toss-message:100 " +
                         CORVANE_BIN_DIR "/mervask TOSS </dev/null");
  ASSERT_EQ(killed.status, 128 + 9) << killed.output;
  EXPECT_GT(msginfo(sys).total, 0u);
  EXPECT_TRUE(sys.headers().empty());

  RunResult again = sys.toss();
  ASSERT_EQ(again.status, 0) << again.output << sys.log();
  EXPECT_EQ(sys.headers().size(), 300u);
  expect_info_matches_base(sys);
  EXPECT_TRUE(contains(sys.log(), "MSGINFO.CV set by the message base")) << sys.log();
}

TEST_F(Drops, ADamagedMsgInfoIsReportedAndSetByTheBase) {
  sys.write_file("00000001.PKT", packet_bytes({echo("one"), echo("two")}));
  ASSERT_EQ(sys.toss().status, 0) << sys.log();
  // Garbage that would hand out number 1 again and claims billions of messages.
  sys.write_file("MSGINFO.CV", info_bytes(1, 7, 3185950993u));
  sys.write_file("00000002.PKT", packet_bytes({echo("three"), echo("four")}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_TRUE(contains(r.output, "MSGINFO.CV is damaged (high 1, low 7, total 3185950993)"))
      << r.output;
  EXPECT_TRUE(contains(sys.log(), "MSGINFO.CV is damaged")) << sys.log();
  // Every message is there under a number of its own.
  std::vector<Record> hdrs = sys.headers();
  ASSERT_EQ(hdrs.size(), 4u) << sys.log();
  std::set<std::string> numbers;
  for (const Record& h : hdrs) numbers.insert(h.at("msg_number"));
  EXPECT_EQ(numbers.size(), 4u);
  expect_info_matches_base(sys);
  EXPECT_EQ(msginfo(sys).total, 4u);
}

TEST_F(Drops, CountersOfAPacketOver65535MessagesAreWhole) {
  Message m = echo("pass", "x\r");
  m.area = "PASS";
  sys.write_file("00000001.PKT", packet_bytes(std::vector<Message>(70000, m)));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_TRUE(contains(sys.log(), "Packet '00000001.PKT': Tossed 0 of 70000 messages."))
      << sys.log().substr(0, 2000);
}

}  // namespace
}  // namespace tosstest
