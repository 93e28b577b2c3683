// End to end: a run stopped hard at each named crash point, then a normal run,
// leaves every message stored once, sent to each link once, every bad echo
// kept once, and nothing behind in the inbound or outbound directories.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

// Checks the size first so compare never starts before the beginning of s; an empty tail always
// matches.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

pkt_contents parse(const std::string& bytes) {
  return parse_packet(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Subjects per "net/node" over the finished outbound packets.
std::map<std::string, std::multiset<std::string>> sent(const System& sys) {
  // Only finished .PKT files are read, and working packets and journals are skipped. A multiset
  // keeps a subject sent twice as two entries, so a duplicate shows up as a mismatch.
  std::map<std::string, std::multiset<std::string>> out;
  for (const std::string& n : sys.list("out")) {
    if (!ends_with(n, ".PKT")) continue;
    pkt_contents c = parse(sys.read_file("out/" + n));
    EXPECT_EQ(c.status, pkt_parse_status::ok) << n;
    // A packet to net 250, node 20 lands under "250/20", which is the key the tests look up.
    auto& s = out[std::to_string(c.header.dest_net) + "/" + std::to_string(c.header.dest_node)];
    for (const pkt_message& m : c.messages) s.insert(m.subject);
  }
  return out;
}

// Subjects over the bad packets.
std::multiset<std::string> bad_echoes(const System& sys) {
  std::multiset<std::string> out;
  // Every file in bad is parsed, whatever its name.
  for (const std::string& n : sys.list("bad")) {
    pkt_contents c = parse(sys.read_file("bad/" + n));
    EXPECT_EQ(c.status, pkt_parse_status::ok) << n;
    for (const pkt_message& m : c.messages) out.insert(m.subject);
  }
  return out;
}

Message echo(const std::string& area, const std::string& subject) {
  Message m;
  m.area = area;
  m.subject = subject;
  return m;
}

RunResult mervask(const System& sys, const std::string& op, const std::string& crash) {
  // An empty crash point sets no variable and gives a normal run, while "toss-intent:2" prefixes
  // the command with "CORVANE_CRASH_AT=toss-intent:2 ". Stdin comes from /dev/null so the run
  // cannot wait for input.
  std::string env = crash.empty() ? "" : "CORVANE_CRASH_AT=" + crash + " ";
  return run("cd " + sys.dir() + " && " + env + CORVANE_BIN_DIR "/mervask " + op + " </dev/null");
}

std::string crash_test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, so "close-rename:1" becomes
  // "close_rename_1". The cast keeps isalnum defined for bytes above 127.
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

void expect_nothing_left(const System& sys) {
  for (const std::string& n : sys.list("out")) {
    // Leftover working packets or journals in out, or any .PKT in the top directory, mean the
    // second run did not finish the recovery.
    EXPECT_FALSE(ends_with(n, ".$$$") || ends_with(n, ".$$J")) << n;
  }
  for (const std::string& n : sys.list("")) EXPECT_FALSE(ends_with(n, ".PKT")) << n;
}

class CrashPointToss : public ::testing::TestWithParam<std::string> {};

// Two inbound packets of echomail for the linked area TEST and bad echoes.
TEST_P(CrashPointToss, TheNextRunStoresAndSendsEveryMessageOnce) {
  System sys;
  sys.write_config();
  std::multiset<std::string> want, want_bad;
  for (int p = 1; p <= 2; ++p) {
    std::vector<Message> ms;
    for (int i = 1; i <= 40; ++i) {
      // Messages 3, 13, 23 and 33 of each packet go to the unknown area NOWHERE, so the two
      // packets hold 72 good and 8 bad echoes. Subjects such as "2-13" are unique across both
      // packets.
      const bool bad = i % 10 == 3;
      std::string subject = std::to_string(p) + "-" + std::to_string(i);
      ms.push_back(echo(bad ? "NOWHERE" : "TEST", subject));
      (bad ? want_bad : want).insert(subject);
    }
    sys.write_file("0000000" + std::to_string(p) + ".PKT", packet_bytes(ms));
  }

  RunResult killed = mervask(sys, "TOSS", GetParam());
  // A run ended by SIGKILL shows as 128 + 9 = 137 through the shell. Any other status means the
  // crash point was never reached, and the test stops before the second run.
  ASSERT_EQ(killed.status, 128 + 9) << "not stopped at " << GetParam() << "\n" << sys.log();
  RunResult again = mervask(sys, "TOSS", "");
  ASSERT_EQ(again.status, 0) << again.output << sys.log();

  std::multiset<std::string> stored;
  for (const Record& h : sys.headers()) stored.insert(h.at("subject"));
  // Comparing multisets catches both a message lost to the crash and one stored again by the
  // second run.
  EXPECT_TRUE(stored == want) << "stored " << stored.size() << " of " << want.size() << "\n"
                              << sys.log();
  EXPECT_EQ(sys.area("TEST").at("msg_count"), std::to_string(want.size()));
  auto out = sent(sys);
  for (const char* link : {"250/20", "250/30"}) {
    EXPECT_TRUE(out[link] == want)
        << link << ": sent " << out[link].size() << " of " << want.size() << "\n"
        << sys.log();
  }
  EXPECT_TRUE(bad_echoes(sys) == want_bad) << sys.log();
  expect_nothing_left(sys);
  const std::string info = sys.read_file("MSGINFO.CV");
  // Bytes 8 and 9 are read little-endian, since the shift binds tighter than the |. They must
  // equal the 72 good messages, stored as 0x48, 0x00.
  ASSERT_EQ(info.size(), 12u);
  EXPECT_EQ(static_cast<uint8_t>(info[8]) | static_cast<uint8_t>(info[9]) << 8,
            static_cast<int>(want.size()));
}

// Each value is passed verbatim as CORVANE_CRASH_AT, once per instance.
INSTANTIATE_TEST_SUITE_P(
    EveryPoint, CrashPointToss,
    ::testing::Values(std::string("toss-message:1"), std::string("toss-message:50"),
                      std::string("bad-message:1"), std::string("bad-message:6"),
                      std::string("toss-intent:1"), std::string("toss-intent:2"),
                      std::string("toss-commit:1"), std::string("toss-commit:2"),
                      std::string("close-rename:1"), std::string("close-announce:1"),
                      std::string("close-pack:1")),
    crash_test_name);

class CrashPointScan : public ::testing::TestWithParam<std::string> {};

// Local messages of TEST posted, then scanned.
TEST_P(CrashPointScan, TheNextScanSendsEveryMessageOnce) {
  System sys;
  sys.write_config();
  std::multiset<std::string> want;
  // body.txt is rewritten before each post, with each text ending in a carriage return, and the
  // subject is single-quoted for the shell.
  for (int i = 1; i <= 30; ++i) {
    std::string subject = "local " + std::to_string(i);
    sys.write_file("body.txt", "Local text " + std::to_string(i) + "\r");
    RunResult posted = sys.cvtool("post --area TEST --from Sysop --to All --subject '" + subject +
                                  "' " + sys.path("body.txt"));
    ASSERT_EQ(posted.status, 0) << posted.output;
    want.insert(subject);
  }

  RunResult killed = mervask(sys, "SCAN", GetParam());
  ASSERT_EQ(killed.status, 128 + 9) << "not stopped at " << GetParam() << "\n" << sys.log();
  RunResult again = mervask(sys, "SCAN", "");
  ASSERT_EQ(again.status, 0) << again.output << sys.log();

  // Only the sent packets and the leftovers are checked here, not the message base.
  auto out = sent(sys);
  for (const char* link : {"250/20", "250/30"}) {
    EXPECT_TRUE(out[link] == want)
        << link << ": sent " << out[link].size() << " of " << want.size() << "\n"
        << sys.log();
  }
  expect_nothing_left(sys);
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, CrashPointScan,
                         ::testing::Values(std::string("scan-message:1"),
                                           std::string("scan-message:17"),
                                           std::string("scan-commit:1"),
                                           std::string("close-rename:1"),
                                           std::string("close-pack:2")),
                         crash_test_name);

}  // namespace
}  // namespace tosstest
