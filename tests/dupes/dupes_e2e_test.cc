// End to end: the real `mervask TOSS` and `SCAN` with the dupe base, read back
// with `cvtool dump`, `cvtool dupes` and the outbound packets.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Messages sent, by destination "net/node", over every outbound packet.
std::map<std::string, std::vector<pkt_message>> sent(const System& sys) {
  // Reads every file in out as a packet and groups its messages by the destination net and node in
  // the packet header; messages from several packets to one node are appended in turn.
  std::map<std::string, std::vector<pkt_message>> out;
  for (const std::string& n : sys.list("out")) {
    const std::string bytes = sys.read_file("out/" + n);
    pkt_contents c = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    auto& list = out[std::to_string(c.header.dest_net) + "/" + std::to_string(c.header.dest_node)];
    list.insert(list.end(), c.messages.begin(), c.messages.end());
  }
  return out;
}

std::size_t stored_in(const System& sys, const std::string& area_number) {
  std::size_t n = 0;
  // Counts stored headers whose area_number matches; each bool adds 0 or 1. Area 3 is TEST here,
  // as the '3 M' key in the dupes list shows.
  for (const Record& h : sys.headers()) n += h.at("area_number") == area_number;
  return n;
}

// Three different messages: one with a MSGID, two hashed.
std::vector<Message> three(const std::string& seenby, const std::string& path) {
  // Message 0 carries a MSGID and is keyed by it. Messages 1 and 2 have none and are keyed by
  // hash; they differ by subject, and message 2 also by body.
  std::vector<Message> ms(3);
  for (std::size_t i = 0; i < ms.size(); ++i) {
    ms[i].area = "TEST";
    ms[i].seenby = seenby;
    ms[i].path = path;
    ms[i].subject = "Subject " + std::to_string(i);
  }
  ms[0].body = "\x01MSGID: 2:250/1 12345678\rHello\r";
  ms[2].body = "Another text\r";
  return ms;
}

// A nonzero DUPES turns checks on; the last test shows DUPES 0 turning them off.
const std::string kOn = "DUPES 20000\n";

class DupesTest : public ::testing::Test {
 protected:
  // Writes the packet under name in the system directory and tosses it; a nonzero status fails the
  // test with the run output and log.
  void toss(const std::vector<uint8_t>& bytes, const std::string& name = "0000AAAA.PKT") {
    sys.write_file(name, bytes);
    RunResult r = sys.toss();
    ASSERT_EQ(r.status, 0) << r.output << sys.log();
  }
  System sys;
};

TEST_F(DupesTest, SameBundleTwiceIsStoredAndForwardedOnce) {
  sys.write_config(kOn);
  const std::vector<uint8_t> bytes = packet_bytes(three("SEEN-BY: 250/1\r", "\x01PATH: 250/1\r"));
  toss(bytes);
  // The second toss of the same bytes finds all three keys, so nothing more is stored or
  // forwarded, and without KEEPDUPES bad stays empty.
  toss(bytes);
  EXPECT_EQ(stored_in(sys, "3"), 3u);
  auto out = sent(sys);
  EXPECT_EQ(out["250/20"].size(), 3u);
  EXPECT_EQ(out["250/30"].size(), 3u);
  const std::string log = sys.log();
  EXPECT_TRUE(contains(log, "Tossed 0 of 3 messages.")) << log;
  // Msg #2 is the second message in the packet, the hashed one with Subject 1.
  EXPECT_TRUE(contains(log, "Msg #2 (TEST) Duplicate from Joe User: Subject 1 - skipping")) << log;
  EXPECT_TRUE(sys.list("bad").empty());
  RunResult list = sys.cvtool("dupes list");
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(contains(list.output, "3 M 2:250/1 12345678")) << list.output;
}

TEST_F(DupesTest, SameMessagesViaASecondLinkAreStoredAndForwardedOnce) {
  sys.write_config(kOn);
  toss(packet_bytes(three("SEEN-BY: 250/1\r", "\x01PATH: 250/1\r")));
  // The cross-feed: 250/20 sends them with its own SEEN-BY and PATH, LF after CR.
  std::vector<Message> again = three("SEEN-BY: 250/20 99\r\n", "\x01PATH: 250/99 20\r\n");
  // These come from node 20 with other SEEN-BY and PATH lines and CR LF breaks; the keys ignore
  // all of these, so they match those stored from the first link.
  for (Message& m : again) m.orig_node = 20;
  toss(packet_bytes(again, "", 250, 20), "0000BBBB.PKT");
  EXPECT_EQ(stored_in(sys, "3"), 3u);
  auto out = sent(sys);
  // 250/20 still has only the three from the first toss; the copies it sent are not forwarded back
  // to it.
  EXPECT_EQ(out["250/20"].size(), 3u);
  EXPECT_EQ(out["250/30"].size(), 3u);
}

TEST_F(DupesTest, KeepDupesPutsThemInTheBadEchoDirectory) {
  sys.write_config(kOn + "KEEPDUPES\n");
  const std::vector<uint8_t> bytes = packet_bytes(three("SEEN-BY: 250/1\r", "\x01PATH: 250/1\r"));
  toss(bytes);
  EXPECT_TRUE(sys.list("bad").empty());
  // Only the second toss finds dupes, and KEEPDUPES writes them as one packet in bad, in the order
  // they came.
  toss(bytes);
  ASSERT_EQ(sys.list("bad").size(), 1u);
  const std::string bad = sys.read_file("bad/" + sys.list("bad")[0]);
  pkt_contents c = parse_packet(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
  ASSERT_EQ(c.messages.size(), 3u);
  EXPECT_EQ(c.messages[1].subject, "Subject 1");
}

TEST_F(DupesTest, OurExportComingBackIsADuplicate) {
  sys.write_config(kOn);
  sys.write_file("post.txt", std::string("A text of our own.\r\n"));
  RunResult post = sys.cvtool("post --area TEST --from Sysop --to All --subject Ours post.txt");
  ASSERT_EQ(post.status, 0) << post.output;
  // SCAN exports the posted message to 250/20, and its key must then be in the dupe base for the
  // final check to pass.
  RunResult scan = run("cd '" + sys.dir() + "' && " CORVANE_BIN_DIR "/mervask SCAN </dev/null");
  ASSERT_EQ(scan.status, 0) << scan.output << sys.log();
  auto out = sent(sys);
  ASSERT_EQ(out["250/20"].size(), 1u) << sys.log();
  const pkt_message& m = out["250/20"][0];

  // 250/20 sends it back without our address in PATH: only the dupe base
  // can tell.
  Message back;
  back.area = "TEST";
  back.body.clear();
  std::size_t pos = 0;
  // Rebuilds the body from the exported text split on CR; a line starting with the LF of a CR LF
  // pair loses it.
  while (pos < m.text.size()) {
    std::size_t end = m.text.find('\r', pos);
    if (end == std::string::npos) end = m.text.size();
    std::string line = m.text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    // AREA and PATH are matched anywhere in a line because they may follow a kludge byte; SEEN-BY
    // counts only at the start. These lines and empty ones are dropped.
    if (line.find("AREA:") != std::string::npos || line.rfind("SEEN-BY", 0) == 0 ||
        line.find("PATH:") != std::string::npos || line.empty()) {
      continue;
    }
    back.body += line + "\r";
  }
  back.seenby = "SEEN-BY: 250/20\r";
  back.path = "\x01PATH: 250/20\r";
  // Date, to, from and subject are copied so the header fields match the export.
  back.date = m.date;
  back.to = m.to;
  back.from = m.from;
  back.subject = m.subject;
  back.orig_node = 20;
  toss(packet_bytes({back}, "", 250, 20));
  // Only the posted copy is stored; the returned one is skipped on its key alone.
  EXPECT_EQ(stored_in(sys, "3"), 1u) << sys.log();
  EXPECT_TRUE(contains(sys.log(), "(TEST) Duplicate from Sysop: Ours - skipping")) << sys.log();
}

TEST_F(DupesTest, DamagedDupeBaseIsReportedAndRebuilt) {
  sys.write_config(kOn);
  sys.write_file("DUPES.CV", std::string("this is no dupe base\n"));
  const std::vector<uint8_t> bytes = packet_bytes(three("SEEN-BY: 250/1\r", "\x01PATH: 250/1\r"));
  // The first toss finds the file damaged, logs status 30, rebuilds it empty and stores all three.
  toss(bytes);
  EXPECT_EQ(stored_in(sys, "3"), 3u);
  EXPECT_TRUE(contains(sys.log(), "DUPES.CV damaged (status 30) - rebuilt empty")) << sys.log();
  // The rebuilt base now holds their keys, so the repeat stores nothing.
  toss(bytes);
  EXPECT_EQ(stored_in(sys, "3"), 3u);
}

TEST_F(DupesTest, ClearForgetsAndDupesZeroTurnsChecksOff) {
  sys.write_config(kOn);
  const std::vector<uint8_t> bytes = packet_bytes(three("SEEN-BY: 250/1\r", "\x01PATH: 250/1\r"));
  toss(bytes);
  // dupes clear empties the base, so the same bytes store a second set, 6 in all.
  RunResult clear = sys.cvtool("dupes clear");
  ASSERT_EQ(clear.status, 0) << clear.output;
  EXPECT_EQ(sys.cvtool("dupes list").output, "");
  toss(bytes);
  EXPECT_EQ(stored_in(sys, "3"), 6u);
  // With DUPES 0 the keys still held are not consulted, and a third set is stored.
  sys.write_config("DUPES 0\n");
  toss(bytes);
  EXPECT_EQ(stored_in(sys, "3"), 9u);
}

}  // namespace
}  // namespace tosstest
