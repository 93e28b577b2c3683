// End to end: the real `mervask TOSS` on packets made in the test, checked with
// `cvtool dump`, the outbound and bad packets and the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bfiles/header.h"
#include "bfiles/text.h"
#include "platform/dos/dos.h"
#include "platform/recman/datafile.h"
#include "platform/recman/recman.h"
#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

// Plain substring test used on logs and tool output.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Each test gets a fresh System whose MERVASK.CFG holds the defaults: links 2:250/20 without a
// password and 2:250/30 with PW secret, dupe base off.
class TossTest : public ::testing::Test {
 protected:
  void SetUp() override { sys.write_config(); }

  // Tosses one packet named name made of messages; expects a clean run.
  void toss_packet(const std::vector<Message>& messages, const std::string& name = "0000AAAA.PKT",
                   const std::string& password = "") {
    // The packet goes into the system's top directory, where the toss picks packets up.
    sys.write_file(name, packet_bytes(messages, password));
    RunResult r = sys.toss();
    // On failure the run's output and the log are printed together.
    ASSERT_EQ(r.status, 0) << r.output << sys.log();
  }

  // Filters the `cvtool dump` header records by area number given as a string: "2" is NETMAIL, "3"
  // TEST, "4" PASS in this system.
  std::vector<Record> headers_of(const std::string& area_number) const {
    std::vector<Record> out;
    for (const Record& h : sys.headers()) {
      if (h.at("area_number") == area_number) out.push_back(h);
    }
    return out;
  }

  System sys;
};

// SEEN-BY already holds 250/20, so only 250/30 gets a copy; the toss adds our 10 and both links to
// SEEN-BY and appends 10 to PATH.
TEST_F(TossTest, EchomailIsStoredHiddenAndForwardedToTheLinksNotInSeenBy) {
  Message m;
  m.area = "TEST";
  m.seenby = "SEEN-BY: 250/1 20\r";  // 250/20 has it already
  m.path = "\x01PATH: 250/1\r";
  toss_packet({m});

  std::vector<Record> hdrs = headers_of("3");
  ASSERT_EQ(hdrs.size(), 1u) << sys.log();
  EXPECT_EQ(hdrs[0].at("to_user"), "SYSOP");
  EXPECT_EQ(hdrs[0].at("from_user"), "Joe User");
  // Date fields come from the message's own date string, not from the time of the toss.
  EXPECT_EQ(hdrs[0].at("msg_year"), "2026");
  EXPECT_EQ(hdrs[0].at("msg_month"), "3");
  EXPECT_EQ(hdrs[0].at("msg_second"), "10");
  // In the base the AREA and SEEN-BY lines carry a leading ^A and lines end in CR LF; the outbound
  // copy checked below has lone CRs and no ^A before AREA or SEEN-BY.
  EXPECT_EQ(sys.text_of(hdrs[0].at("msg_number")),
            "\x01"
            "AREA:TEST\r\nHello\r\nWorld\r\n"
            "\x01SEEN-BY: 250/1 10 20 30\r\n\x01PATH: 250/1 10\r\n");

  Record area = sys.area("TEST");
  EXPECT_EQ(area.at("msg_count"), "1");
  // With one message stored, first and last both point at it.
  EXPECT_EQ(area.at("first_msg"), hdrs[0].at("msg_number"));
  EXPECT_EQ(area.at("last_msg"), hdrs[0].at("msg_number"));

  auto out = sys.outbound();
  ASSERT_EQ(out.size(), 1u) << sys.log();
  ASSERT_TRUE(out.count("250/30"));
  const pkt_contents& p = out["250/30"];
  EXPECT_EQ(p.status, pkt_parse_status::ok);
  // The outbound header carries our node and product code.
  EXPECT_EQ(p.header.orig_node, kOwnNode);
  EXPECT_EQ(p.header.product_code, kOwnProductCode);
  // 250/30 has "PW secret" in MERVASK.FWD.
  EXPECT_EQ(pkt_password(p.header), "secret");
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].header.dest_node, 30);
  // The base keeps the to-name upper-cased; the copy goes on as received.
  EXPECT_EQ(p.messages[0].to, "Sysop");
  EXPECT_EQ(p.messages[0].text,
            "AREA:TEST\rHello\rWorld\rSEEN-BY: 250/1 10 20 30\r\x01PATH: 250/1 10\r");
  // A fully tossed packet is removed from the top directory.
  EXPECT_FALSE(sys.exists("0000AAAA.PKT"));
  EXPECT_TRUE(contains(sys.log(), "Packet '0000AAAA.PKT': Tossed 1 of 1 messages."));

  // The same packet as the sysop's tool shows it.
  std::vector<std::string> names = sys.list("out");
  ASSERT_EQ(names.size(), 1u);
  // The tool's dump must show the added SEEN-BY and PATH and the destination, but never print the
  // packet password.
  RunResult dump = run(CORVANE_BIN_DIR "/cvtool pkt dump '" + sys.path("out/" + names[0]) + "'");
  ASSERT_EQ(dump.status, 0) << dump.output;
  EXPECT_TRUE(contains(dump.output, "SEEN-BY: 250/1 10 20 30")) << dump.output;
  EXPECT_TRUE(contains(dump.output, "PATH: 250/1 10")) << dump.output;
  EXPECT_TRUE(contains(dump.output, "Dest:     250/30")) << dump.output;
  EXPECT_FALSE(contains(dump.output, "secret")) << dump.output;
}

// PATH already ends in our own 250/10, so the message counts as seen here even with the dupe base
// off: nothing stored, nothing forwarded, 0 of 1 tossed.
TEST_F(TossTest, DuplicateIsNeitherStoredNorForwarded) {
  Message m;
  m.area = "TEST";
  m.path = "\x01PATH: 250/1 10\r";
  toss_packet({m});
  EXPECT_TRUE(headers_of("3").empty());
  EXPECT_TRUE(sys.outbound().empty());
  EXPECT_TRUE(contains(sys.log(), "Tossed 0 of 1 messages."));
}

// PASS (area 4) is pass-through: nothing goes into the base, and its link 250/20 gets a copy.
TEST_F(TossTest, PassThroughIsForwardedNotStored) {
  Message m;
  m.area = "PASS";
  toss_packet({m});
  EXPECT_TRUE(headers_of("4").empty());
  auto out = sys.outbound();
  ASSERT_TRUE(out.count("250/20"));
  EXPECT_EQ(out["250/20"].messages.size(), 1u);
}

TEST_F(TossTest, NetmailGoesToTheNetmailAreaWithTheNetmailBit) {
  Message echo;
  echo.area = "PASS";
  Message net;
  net.area = "";
  net.body = "Private words\r";
  net.seenby = "";
  net.path = "";
  net.attr = 0x0001;
  // Netmail after a pass-through message still follows its own area's flag.
  toss_packet({echo, net});
  // An empty area line makes the message netmail, stored in area 2.
  std::vector<Record> hdrs = headers_of("2");
  ASSERT_EQ(hdrs.size(), 1u) << sys.log();
  EXPECT_EQ(hdrs[0].at("msg_attr"), "3");  // netmail 0x02 + private 0x01
  // Stored as it came: the toss adds SEEN-BY and PATH to echomail only.
  EXPECT_EQ(sys.text_of(hdrs[0].at("msg_number")), "Private words\r\n");
}

TEST_F(TossTest, UnknownAreasGoToOneBadPacket) {
  Message a, b, c, good;
  a.area = "NOPE1";
  b.area = "NOPE2";
  c.area = "NOPE3";
  good.area = "TEST";
  // Only the three unknown areas' messages go to the bad packet, in their order; the TEST message
  // between them is stored normally.
  toss_packet({a, good, b, c}, "0A1B2C3D.PKT");
  std::vector<std::string> bad = sys.list("bad");
  // The bad packet takes the inbound packet's name with the extension .bad.
  ASSERT_EQ(bad, std::vector<std::string>{"0A1B2C3D.bad"});
  std::string bytes = sys.read_file("bad/0A1B2C3D.bad");
  pkt_contents p = parse_packet(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(p.status, pkt_parse_status::ok);
  // end_offset equal to the file size means a whole packet with its end mark and nothing after it.
  EXPECT_EQ(p.end_offset, bytes.size());
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_EQ(p.messages[0].text, a.text());
  EXPECT_EQ(p.messages[2].text, c.text());
  EXPECT_EQ(headers_of("3").size(), 1u);
  EXPECT_TRUE(
      contains(sys.log(), "Packet '0A1B2C3D.PKT': Msg #1 Area Not Found  - skipping (NOPE1)"));

  // A second run with a bad echo for the same packet name continues the file.
  toss_packet({a}, "0A1B2C3D.PKT");
  bytes = sys.read_file("bad/0A1B2C3D.bad");
  p = parse_packet(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(p.status, pkt_parse_status::ok);
  EXPECT_EQ(p.end_offset, bytes.size());
  // The second run adds to the existing bad packet instead of making a new file: 3 + 1 = 4
  // messages, still a single end mark at the end.
  EXPECT_EQ(p.messages.size(), 4u);
}

TEST_F(TossTest, RetossStoresWhatNowHasAnAreaOnceAndKeepsTheRestBad) {
  Message later, never;
  later.area = "LATER";
  later.body = "Now wanted\r";
  never.area = "NEVER";
  toss_packet({later, never}, "0A1B2C3D.PKT");
  ASSERT_EQ(sys.list("bad"), std::vector<std::string>{"0A1B2C3D.bad"});

  // LATER is added after the first toss, linked to 250/20, so the message set aside for it now has
  // an area.
  RunResult r = sys.cvtool("area add LATER --name Later --links 2:250/20");
  ASSERT_EQ(r.status, 0) << r.output;
  // Run twice: the second finds only what still has no area.
  for (int run_no = 1; run_no <= 2; ++run_no) {
    SCOPED_TRACE(run_no);
    // With -B the run retosses the bad packet, which the log check at the end confirms.
    r = run("cd '" + sys.dir() + "' && " CORVANE_BIN_DIR "/mervask TOSS -B </dev/null");
    ASSERT_EQ(r.status, 0) << r.output << sys.log();
    Record area = sys.area("LATER");
    // Still 1 after the second run: the retossed message is not stored a second time.
    EXPECT_EQ(area.at("msg_count"), "1") << sys.log();
    ASSERT_EQ(sys.list("bad"), std::vector<std::string>{"0A1B2C3D.bad"});
    std::string bytes = sys.read_file("bad/0A1B2C3D.bad");
    pkt_contents p = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(p.status, pkt_parse_status::ok);
    // Only NEVER's message is left in the rewritten bad packet.
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, never.text());
  }
  // Tossed as if just received: forwarded to the new area's link once.
  auto out = sys.outbound();
  // One copy after both runs, so the second run forwards nothing again.
  ASSERT_EQ(out["250/20"].messages.size(), 1u) << sys.log();
  EXPECT_TRUE(contains(out["250/20"].messages[0].text, "Now wanted\r"));
  EXPECT_TRUE(contains(sys.log(), "Retossing bad packet"));
}

TEST(TossCreate, RetossUnderCreateAreasEmptiesTheBadPacket) {
  System sys;
  sys.write_config();
  Message m;
  m.area = "FRESH";
  m.orig_net = 250;
  m.orig_node = 30;
  // From a node with a password: the bad packet keeps none, and none is asked.
  sys.write_file("00000001.PKT", packet_bytes({m}, "secret", 250, 30));
  ASSERT_EQ(sys.toss().status, 0);
  ASSERT_EQ(sys.list("bad").size(), 1u);
  // Adds CREATEAREAS for the retoss only, after the first toss set the message aside.
  sys.write_config("CREATEAREAS\n");
  RunResult r = run("cd '" + sys.dir() + "' && " CORVANE_BIN_DIR "/mervask TOSS -B </dev/null");
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_EQ(sys.area("FRESH").at("msg_count"), "1") << sys.log();
  // The bad packet, emptied by the retoss, no longer exists.
  EXPECT_TRUE(sys.list("bad").empty());
  EXPECT_FALSE(contains(sys.log(), "password mismatch")) << sys.log();
}

TEST(TossCreate, UnknownAreaIsCreatedWithCreateAreas) {
  System sys;
  sys.write_config("CREATEAREAS\n");
  Message m;
  // Longer than 16 characters; the created area takes the first 16.
  m.area = "A_VERY_LONG_AREA_TAG_NAME";
  sys.write_file("00000001.PKT", packet_bytes({m, m}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output;
  Record area = sys.area("A_VERY_LONG_AREA");  // cut to 16 characters
  ASSERT_FALSE(area.empty()) << sys.log();
  EXPECT_EQ(area.at("echo_tag"), "A_VERY_LONG_AREA");
  // The next number after NETMAIL 2, TEST 3 and PASS 4.
  EXPECT_EQ(area.at("area_number"), "5");
  // Both messages go into the one created area; the second does not create another.
  EXPECT_EQ(area.at("msg_count"), "2");
  EXPECT_TRUE(
      contains(sys.log(), "AREA (    5) A_VERY_LONG_AREA auto'magic'ly inserted into database"));
  EXPECT_TRUE(sys.list("bad").empty());
}

// A packet of no messages is logged as a null packet, counted as 0 of 0 and deleted.
TEST_F(TossTest, NullPacketIsDeleted) {
  sys.write_file("0000BBBB.PKT", packet_bytes({}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(sys.exists("0000BBBB.PKT"));
  EXPECT_TRUE(contains(sys.log(), "Packet '0000BBBB.PKT': Null Packet"));
  EXPECT_TRUE(contains(sys.log(), "Packet '0000BBBB.PKT': Tossed 0 of 0 messages."));
}

// The 40,000-byte body is over the 32 K limit; only that message is skipped, the ones before and
// after are stored.
TEST_F(TossTest, MessageOver32KIsSkippedAndTheRestStored) {
  Message big, small;
  big.area = small.area = "TEST";
  big.body = std::string(40000, 'x') + "\r";
  toss_packet({small, big, small});
  EXPECT_EQ(headers_of("3").size(), 2u);
  EXPECT_TRUE(contains(sys.log(), "Message > 32 K (skipping)"));
  EXPECT_TRUE(contains(sys.log(), "Tossed 2 of 3 messages."));
}

TEST_F(TossTest, StoredTextThatOutgrowsItsBufferIsSkipped) {
  // Lone CRs gain a LF each when stored: 20,000 of them read fine, stored they
  // would need 40,000 bytes.
  Message huge, small;
  huge.area = small.area = "TEST";
  huge.body = std::string(20000, '\r');
  toss_packet({huge, small});
  EXPECT_EQ(headers_of("3").size(), 1u);
  EXPECT_TRUE(contains(sys.log(), "MAX messagesize exceeded"));
  EXPECT_TRUE(contains(sys.log(), "Tossed 1 of 2 messages."));
}

// Two dates are rejected and three accepted, and the skipped messages are numbered from 1 in the
// log.
TEST_F(TossTest, InvalidDatesAreSkippedAndGoodOnesStored) {
  std::vector<Message> ms(5);
  for (Message& m : ms) m.area = "TEST";
  // Rejected: a two-digit year of 91 and a full month name. Accepted: an upper-case month, a
  // weekday form without seconds, and a four-digit year.
  ms[0].date = "12 Jan 91  10:20:30";
  ms[1].date = "12 January 26  10:20:30";
  ms[2].date = "12 JAN 26  10:20:30";
  ms[3].date = "Thu 12 Feb 26 10:20";
  ms[4].date = "12 Mar 2026 10:20:30";
  toss_packet(ms);
  std::vector<Record> hdrs = headers_of("3");
  ASSERT_EQ(hdrs.size(), 3u) << sys.log();
  // Stored in packet order, so the i-th header has month i + 1: JAN, Feb, Mar.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hdrs[i].at("msg_year"), "2026");
    EXPECT_EQ(hdrs[i].at("msg_month"), std::to_string(i + 1));
  }
  EXPECT_TRUE(contains(sys.log(), "Msg #1 (TEST) Invalid date  - skipping"));
  EXPECT_TRUE(contains(sys.log(), "Msg #2 (TEST) Invalid date  - skipping"));
}

TEST_F(TossTest, MessageNumbersContinueAcrossPacketsAndRuns) {
  Message m;
  m.area = "TEST";
  sys.write_file("00000001.PKT", packet_bytes({m, m}));
  sys.write_file("00000002.PKT", packet_bytes({m}));
  // One run tosses both packets; toss_packet then adds a third packet in a second run, and
  // numbering continues at 4 with no gap or reuse.
  ASSERT_EQ(sys.toss().status, 0);
  toss_packet({m, m});
  std::vector<Record> hdrs = headers_of("3");
  ASSERT_EQ(hdrs.size(), 5u);
  for (std::size_t i = 0; i < hdrs.size(); ++i) {
    EXPECT_EQ(hdrs[i].at("msg_number"), std::to_string(i + 1));
  }
  Record area = sys.area("TEST");
  EXPECT_EQ(area.at("first_msg"), "1");
  EXPECT_EQ(area.at("last_msg"), "5");
  EXPECT_EQ(area.at("msg_count"), "5");
}

TEST_F(TossTest, WrongPasswordIsSetAsideRightOneTossed) {
  Message m;
  m.area = "TEST";
  // Packets from 250/30, whose "PW" is secret.
  sys.write_file("0000000A.PKT", packet_bytes({m}, "wrong", 250, 30));
  // "SECRET" is accepted for the configured "secret", so the compare ignores case.
  sys.write_file("0000000B.PKT", packet_bytes({m}, "SECRET", 250, 30));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output;
  // The packet with the wrong password is renamed to .sec and not tossed; only the right one's
  // message is stored.
  EXPECT_TRUE(sys.exists("0000000A.sec"));
  EXPECT_FALSE(sys.exists("0000000A.PKT"));
  EXPECT_FALSE(sys.exists("0000000B.PKT"));
  EXPECT_EQ(headers_of("3").size(), 1u);
  EXPECT_TRUE(contains(sys.log(), "from 2:250/30: password mismatch"));
  // The log names the sender but never the password it sent.
  EXPECT_FALSE(contains(sys.log(), "wrong"));
}

TEST_F(TossTest, DamagedPacketsEndCleanly) {
  Message m;
  m.area = "TEST";
  std::vector<uint8_t> whole = packet_bytes({m, m});
  // Cut inside the second message's text, inside its header, and random bytes.
  std::vector<uint8_t> cut_text(whole.begin(), whole.end() - 12);
  // A one-message packet without its two trailing bytes ends where the second message begins; 7
  // bytes more cuts inside that message's header.
  std::size_t one = packet_bytes({m}).size() - 2;
  std::vector<uint8_t> cut_header(whole.begin(), whole.begin() + static_cast<long>(one) + 7);
  std::vector<uint8_t> noise(3000);
  // A fixed-seed linear congruential generator, so the noise is the same bytes on every run.
  uint32_t x = 12345;
  for (uint8_t& b : noise) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  sys.write_file("00000001.PKT", cut_text);
  sys.write_file("00000002.PKT", cut_header);
  sys.write_file("00000003.PKT", noise);
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  // Each cut packet holds one whole message before the damage; two are stored in all and every run
  // still exits 0.
  EXPECT_EQ(headers_of("3").size(), 2u);
  EXPECT_FALSE(sys.exists("00000001.PKT"));
  EXPECT_FALSE(sys.exists("00000003.PKT"));
  EXPECT_TRUE(contains(sys.log(), "Packet '00000003.PKT': Tossed"));
}

}  // namespace
}  // namespace tosstest

namespace tosstest {
namespace {

// Packs a packet made of messages into archive (a path in the system) with
// command, a shell line in which $A is the archive and $P the packet.
void make_bundle(const System& sys, const std::string& archive, const std::string& packet,
                 const std::vector<Message>& messages, const std::string& command) {
  // The packet is built in a stage directory inside the system and the directory is removed once
  // packed.
  std::string stage = sys.path("stage");
  ASSERT_EQ(run("mkdir -p '" + stage + "'").status, 0);
  sys.write_file("stage/" + packet, packet_bytes(messages));
  std::string line = command;
  // command must contain $A and $P; each is replaced once, by a single-quoted path.
  line.replace(line.find("$A"), 2, "'" + sys.path(archive) + "'");
  line.replace(line.find("$P"), 2, "'" + stage + "/" + packet + "'");
  RunResult r = run(line);
  ASSERT_EQ(r.status, 0) << line << "\n" << r.output;
  ASSERT_EQ(run("rm -rf '" + stage + "'").status, 0);
}

TEST(TossArchives, ZipAndArjBundlesAreUnpackedAndTheirPacketsTossed) {
  System sys;
  sys.write_config();
  Message m;
  m.area = "TEST";
  // -j stores the packet without its directory.
  make_bundle(sys, "in/0000FFF0.MO1", "0000AAAA.PKT", {m}, "zip -j -q $A $P");
  make_bundle(sys, "in/0000FFF1.TU1", "0000BBBB.PKT", {m, m}, "cd / && arj a -e -y $A $P");
  // A packet left in the current directory by an earlier run comes along.
  sys.write_file("0000CCCC.PKT", packet_bytes({m}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  std::string log = sys.log();
  // The log names the archive type and the unzip command line run through /bin/sh -c.
  EXPECT_NE(log.find("Mail Packet '" + sys.path("in/0000FFF0.MO1") + "'(ZIP): Unpacked"),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find("unpack command:/bin/sh -c   unzip -o -j -qq '" + sys.path("in/0000FFF0.MO1") + "'"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("(ARJ): Unpacked"), std::string::npos) << log;
  // Both bundles are removed from in/ after unpacking.
  EXPECT_TRUE(sys.list("in").empty());
  int stored = 0;
  for (const Record& h : sys.headers()) stored += h.at("area_number") == "3";
  // 1 + 2 + 1 = 4 messages from the three packets, all stored in TEST.
  EXPECT_EQ(stored, 4);
  for (const char* p : {"0000AAAA.PKT", "0000BBBB.PKT", "0000CCCC.PKT"}) {
    EXPECT_NE(log.find(std::string("Packet '") + p + "': Tossed"), std::string::npos) << p;
  }
  EXPECT_EQ(log.find("No Mail archives found"), std::string::npos);
}

TEST(TossArchives, ABundleWhoseUnpackFailsIsSetAside) {
  System sys;
  sys.write_config();
  // The bytes begin like a zip archive but are not one, so the unpack command fails and the bundle
  // is renamed with .bad added.
  sys.write_file("in/0000FFF0.WE1", std::string("PK\x03\x04 this is not a zip archive"));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(sys.exists("in/0000FFF0.WE1"));
  EXPECT_TRUE(sys.exists("in/0000FFF0.WE1.bad"));
  EXPECT_NE(sys.log().find("unpack command failed"), std::string::npos) << sys.log();
}

TEST(TossArchives, ABundleWithoutTemplateIsKept) {
  System sys;
  sys.write_config();
  // Recognised as ARC, but no unpack command is defined for that type, so the bundle stays where
  // it is for a later run.
  sys.write_file("in/0000FFF0.SA1", std::string("\x1a\x08 an ARC archive of sorts"));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(sys.exists("in/0000FFF0.SA1"));
  EXPECT_NE(sys.log().find("Archive command not defined for ARC type"), std::string::npos);
  EXPECT_NE(sys.log().find("(ARC): NOT Unpacked"), std::string::npos);
}

TEST(TossArchives, ANineByteBundleIsSetAsideAndTheRunGoesOn) {
  System sys;
  sys.write_config();
  // Nine bytes that match no known archive type: the bundle is set aside as .bad and the packet
  // beside it is still tossed.
  sys.write_file("in/0000FFF0.FR1", std::string("PK3456789"));
  Message m;
  m.area = "TEST";
  sys.write_file("0000AAAA.PKT", packet_bytes({m}));
  RunResult r = sys.toss();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(sys.log().find("Unknown Archive type"), std::string::npos);
  EXPECT_NE(sys.log().find("0000FFF0.FR1' (9 bytes): not an archive of a known type"),
            std::string::npos)
      << sys.log();
  EXPECT_FALSE(sys.exists("in/0000FFF0.FR1"));
  EXPECT_TRUE(sys.exists("in/0000FFF0.FR1.bad"));
  // The packet beside it is tossed.
  EXPECT_FALSE(sys.exists("0000AAAA.PKT"));
  EXPECT_EQ(sys.headers().size(), 1u);
}

}  // namespace
}  // namespace tosstest

namespace tosstest {
namespace {

// The high message number as a little-endian 32-bit value in the first four bytes of MSGINFO.CV, 0
// while the file is shorter. The cast before the shift by 24 keeps the top byte out of an int's
// sign bit.
uint32_t high_msg_number(const System& sys) {
  std::string info = sys.read_file("MSGINFO.CV");
  if (info.size() < 4) return 0;
  return static_cast<uint8_t>(info[0]) | static_cast<uint8_t>(info[1]) << 8 |
         static_cast<uint8_t>(info[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(info[3])) << 24;
}

TEST(TossKill, ARunKilledInAPacketLeavesTheBaseAndTheNextStoresEachMessageOnce) {
  System sys;
  sys.write_config();
  constexpr int kCount = 30000;
  // 30,000 messages of 600 bytes in one packet, so the kill lands while the packet is still being
  // tossed.
  RunResult made = run(CORVANE_BIN_DIR "/cvtool pkt make --out " + sys.path("00000001.PKT") +
                       " --from 2:250/1 --to 2:250/10 --areas TEST --body-size 600"
                       " --count " +
                       std::to_string(kCount));
  ASSERT_EQ(made.status, 0) << made.output;

  // Forked and started with execl rather than run(), so the test can poll while it runs and kill
  // it.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(sys.dir().c_str()) != 0) _exit(126);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    execl(CORVANE_BIN_DIR "/mervask", "mervask", "TOSS", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Killed once a few thousand messages are stored in the open transaction.
  int status = 0;
  bool exited = false;
  // Polls every half millisecond until the high number reaches 3000; a run that ends first cannot
  // be killed and fails the check below.
  while (high_msg_number(sys) < 3000) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    usleep(500);
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
  EXPECT_TRUE(sys.exists("00000001.PKT"));
  // Nothing of the killed run is visible: the packet stays, and the base shows no headers and a
  // count of 0 even though MSGINFO.CV had passed 3000.
  EXPECT_TRUE(sys.headers().empty());
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "0");

  RunResult again = sys.toss();
  ASSERT_EQ(again.status, 0) << again.output << sys.log();
  std::vector<Record> hdrs = sys.headers();
  ASSERT_EQ(hdrs.size(), static_cast<std::size_t>(kCount));
  std::set<std::string> numbers;
  for (const Record& h : hdrs) numbers.insert(h.at("msg_number"));
  // The second run stores each message exactly once: 30,000 headers with 30,000 distinct numbers.
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kCount));
  Record area = sys.area("TEST");
  EXPECT_EQ(area.at("msg_count"), std::to_string(kCount));
  EXPECT_EQ(area.at("first_msg"), hdrs.front().at("msg_number"));
  EXPECT_EQ(area.at("last_msg"), hdrs.back().at("msg_number"));
  EXPECT_FALSE(sys.exists("00000001.PKT"));
  EXPECT_NE(sys.log().find("Tossed " + std::to_string(kCount) + " of " + std::to_string(kCount)),
            std::string::npos);
}

}  // namespace
}  // namespace tosstest

namespace tosstest {
namespace {

TEST(TossAbort, AFatalErrorInAPacketTakesBackItsMessagesAndCopies) {
  System sys;
  // The netmail area names no area: the export of the netmail ends the run.
  sys.write_config("NETMAIL 99\n");
  Message echo, net;
  echo.area = "TEST";
  net.seenby = net.path = "";
  sys.write_file("00000001.PKT", packet_bytes({echo, echo}));
  sys.write_file("00000002.PKT", packet_bytes({echo, net}));
  RunResult r = sys.toss();
  // The fatal error ends the run with exit code 1.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(sys.log().find("Error on get area"), std::string::npos) << sys.log();
  EXPECT_NE(sys.log().find("Packet '00000002.PKT': not finished"), std::string::npos);
  // The first packet stays tossed, the second is untouched and waits.
  EXPECT_FALSE(sys.exists("00000001.PKT"));
  EXPECT_TRUE(sys.exists("00000002.PKT"));
  // Only the first packet's two messages are stored; nothing of the second packet stays in TEST.
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "2");
  auto out = sys.outbound();
  ASSERT_TRUE(out.count("250/30"));
  EXPECT_EQ(out["250/30"].messages.size(), 2u);
  // The outbound to 250/30 holds only the first packet's two copies and is a complete packet; the
  // second packet's echo copy was taken back.
  EXPECT_EQ(out["250/30"].status, pkt_parse_status::ok);

  // With the default config back, the waiting packet is tossed: its echo is stored in TEST and the
  // netmail in NETMAIL.
  sys.write_config();
  r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "3");
  EXPECT_EQ(sys.area("NETMAIL").at("msg_count"), "1");
  // Copies to node 30 counted over every outbound file: 2 + 1 = 3, none repeated by the second
  // run.
  std::size_t copies = 0;
  for (const std::string& n : sys.list("out")) {
    std::string bytes = sys.read_file("out/" + n);
    pkt_contents c = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (c.header.dest_node == 30) copies += c.messages.size();
  }
  EXPECT_EQ(copies, 3u);
}

}  // namespace
}  // namespace tosstest

namespace tosstest {
namespace {

TEST(TossCreate, ATagThatIsAnotherAreasNameGoesToTheBadPacket) {
  System sys;
  sys.write_config("CREATEAREAS\n");
  // "Netmail" is the name of the area tagged NETMAIL.
  Message clash, good;
  clash.area = "Netmail";
  good.area = "TEST";
  sys.write_file("00000001.PKT", packet_bytes({clash, good}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  // The tag matches another area's name, so CREATEAREAS cannot add it; that message goes to the
  // bad packet and the TEST message is stored.
  EXPECT_NE(sys.log().find("Could not add AREA"), std::string::npos);
  EXPECT_EQ(sys.list("bad"), std::vector<std::string>{"00000001.bad"});
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "1");
  EXPECT_FALSE(sys.exists("00000001.PKT"));
}

}  // namespace
}  // namespace tosstest

namespace tosstest {
namespace {

// Splits on '\n'; a final newline adds no empty row, while empty rows in between are kept.
// Example: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> rows_of(const std::string& pane) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < pane.size();) {
    std::size_t end = pane.find('\n', at);
    if (end == std::string::npos) end = pane.size();
    rows.push_back(pane.substr(at, end - at));
    at = end + 1;
  }
  return rows;
}

TEST(TossScreen, OnATerminalTheUnpackerRunsInTheDosWindow) {
  // Missing tools fail the test instead of skipping it.
  if (run("command -v tmux && command -v zip").status != 0)
    FAIL() << "tmux or zip not installed (scripts/install-deps installs them)";
  System sys;
  sys.write_config("UNPACK ZIP unzip -o -j $ARCNAME\n");
  Message m;
  m.area = "TEST";
  sys.write_file("stage.PKT", packet_bytes({m}));
  ASSERT_EQ(
      run("cd '" + sys.dir() + "' && zip -q in/0000FFF0.MO1 stage.PKT && rm stage.PKT").status, 0);
  // A private tmux server named with this process's id and no user config, so the test does not
  // touch other sessions.
  const std::string tmux = "tmux -L toss_e2e_" + std::to_string(::getpid()) + " -f /dev/null";
  // echo exit=$? puts mervask's exit status on the pane, and the sleep keeps the pane open for
  // capture.
  const std::string inner =
      "cd '" + sys.dir() + "' && " CORVANE_BIN_DIR "/mervask TOSS; echo exit=$?; sleep 30";
  // A detached 80 by 25 session.
  ASSERT_EQ(run(tmux + " new-session -d -x 80 -y 25 \"" + inner + "\"").status, 0);
  // The window stays up for the operator: a second after each archive, two
  // before it closes.
  std::string pane;
  // Waits up to 600 × 50 ms = 30 s for unzip's "inflating:" line.
  for (int i = 0; i < 600 && pane.find("inflating:") == std::string::npos; ++i) {
    usleep(50 * 1000);
    pane = run(tmux + " capture-pane -p").output;
  }
  std::vector<std::string> rows = rows_of(pane);
  ASSERT_GE(rows.size(), 24u) << pane;
  // The window's box runs from row 14, its top border with the title, to row 23, its bottom
  // border.
  EXPECT_EQ(rows[14].rfind("╔", 0), 0u) << pane;
  EXPECT_NE(rows[14].find(" Dos Window "), std::string::npos) << pane;
  EXPECT_EQ(rows[23].rfind("╚", 0), 0u) << pane;
  // No pkunzip on this host: its fixed help run is left out, so no failure shows.
  ASSERT_FALSE(dos::search_path("pkunzip")) << "the test needs a host without pkunzip";
  EXPECT_EQ(pane.find("pkunzip"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("not found"), std::string::npos) << pane;
  EXPECT_NE(pane.find("inflating:"), std::string::npos) << pane;
  // Waits up to another 30 s for the exit line.
  for (int i = 0; i < 600 && pane.find("exit=") == std::string::npos; ++i) {
    usleep(50 * 1000);
    pane = run(tmux + " capture-pane -p").output;
  }
  // The private server is stopped once the pane is captured.
  run(tmux + " kill-server");
  EXPECT_NE(pane.find("exit=0"), std::string::npos) << pane;
  // By the exit line the window is gone from the screen.
  EXPECT_EQ(pane.find(" Dos Window "), std::string::npos) << pane;
  EXPECT_NE(sys.log().find("Tossed 1 of 1 messages."), std::string::npos) << sys.log();
  // The screen is gone; the run's totals stay on the terminal, as in the log.
  const std::string summary = "Summary: 1 packets, 1 messages tossed, 1 stored, ";
  // The summary stays on the terminal above the exit line.
  EXPECT_LT(pane.find(summary), pane.find("exit=0")) << pane;
  EXPECT_NE(sys.log().find("  " + summary), std::string::npos) << sys.log();
}

}  // namespace
}  // namespace tosstest

namespace tosstest {
namespace {

TEST(TossAbort, AFullOutboundDiskEndsTheRunBeforeThePacketIsLost) {
  System sys;
  const std::string small = sys.path("out");
  // A 16 KiB file system for the outbound directory (needs the right to mount).
  if (run("mount -t tmpfs -o size=16k tmpfs '" + small + "'").status != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  sys.write_config();
  Message m;
  m.area = "TEST";
  // Three 9000-byte messages, whose copies cannot all fit into 16 KiB.
  m.body = std::string(9000, 'x') + "\r";
  sys.write_file("00000001.PKT", packet_bytes({m, m, m}));
  RunResult r = sys.toss();
  std::string log = sys.log();
  // Unmounted after the log is read and before the checks.
  run("umount '" + small + "'");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(log.find("Error writing outbound packet"), std::string::npos) << log;
  // The packet stays and nothing is stored: the whole packet is taken back.
  EXPECT_TRUE(sys.exists("00000001.PKT"));
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "0");
  EXPECT_TRUE(sys.headers().empty());
}

// Rewrites a data file in the layout of the earlier version, records and all.
void to_first_layout(const std::string& path, uint16_t record_length,
                     int16_t (*create)(const char*)) {
  // Reads every record through recman, creates the file again with the row-id layout off, inserts
  // the records again and then turns the layout back on.
  std::array<uint8_t, recman::kPositionBlockSize> pos{};
  std::array<char, recman::kKeyBufferSize> key{};
  std::vector<std::vector<uint8_t>> records;
  // The array starts zeroed and at most size - 1 characters are copied, so the path ends in NUL.
  path.copy(key.data(), key.size() - 1);
  uint16_t len = 0;
  ASSERT_EQ(recman::call(recman::kOpen, pos.data(), nullptr, &len, key.data(), 0), 0);
  std::vector<uint8_t> rec(record_length);
  // GetFirst and then GetNext until a call answers nonzero; each record is copied into records.
  for (int op = recman::kGetFirst;; op = recman::kGetNext) {
    len = record_length;
    if (recman::call(op, pos.data(), rec.data(), &len, key.data(), 0) != 0) break;
    records.push_back(rec);
  }
  ASSERT_EQ(recman::call(recman::kClose, pos.data(), nullptr, &len, key.data(), 0), 0);
  // create makes the file in the earlier layout only while the flag is off; turning it back on
  // afterwards makes later opens use the current layout.
  recman::set_rowid_layout(false);
  ASSERT_EQ(create(path.c_str()), 0);
  path.copy(key.data(), key.size() - 1);
  ASSERT_EQ(recman::call(recman::kOpen, pos.data(), nullptr, &len, key.data(), 0), 0);
  for (std::vector<uint8_t>& r : records) {
    len = record_length;
    ASSERT_EQ(recman::call(recman::kInsert, pos.data(), r.data(), &len, key.data(), 0), 0);
  }
  ASSERT_EQ(recman::call(recman::kClose, pos.data(), nullptr, &len, key.data(), 0), 0);
  recman::set_rowid_layout(true);
}

// PRAGMA user_version of a data file: 0 for the earlier layout.
int64_t layout_of(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    v = sqlite3_column_int64(st, 0);
  }
  // sqlite3_finalize and sqlite3_close accept null, so both run on every path.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

TEST_F(TossTest, ABaseOfTheEarlierLayoutIsConvertedAndKeepsItsMessages) {
  Message first;
  first.area = "TEST";
  first.body = "First\r";
  toss_packet({first});
  // Both message-base files are turned into the earlier layout (user_version 0) after the first
  // toss.
  to_first_layout(sys.path("MSGHDR.CV"), sizeof(header_rec), create_header);
  to_first_layout(sys.path("MSGTXT.CV"), sizeof(text_rec), create_text);
  ASSERT_EQ(layout_of(sys.path("MSGHDR.CV")), 0);
  ASSERT_EQ(layout_of(sys.path("MSGTXT.CV")), 0);

  Message second = first;
  second.body = "Second\r";
  // The next toss converts both files to version 1 and keeps the first message beside the new one.
  toss_packet({second}, "0000AAAB.PKT");
  std::vector<Record> hdrs = headers_of("3");
  ASSERT_EQ(hdrs.size(), 2u) << sys.log();
  EXPECT_TRUE(contains(sys.text_of(hdrs[0].at("msg_number")), "First"));
  EXPECT_TRUE(contains(sys.text_of(hdrs[1].at("msg_number")), "Second"));
  EXPECT_EQ(sys.area("TEST").at("msg_count"), "2");
  EXPECT_EQ(layout_of(sys.path("MSGHDR.CV")), 1);
  EXPECT_EQ(layout_of(sys.path("MSGTXT.CV")), 1);
}

}  // namespace
}  // namespace tosstest
