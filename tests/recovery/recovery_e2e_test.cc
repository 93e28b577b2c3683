// End to end: forwarded mail of a run killed while tossing goes out exactly
// once with the next run, and what an interrupted run left in the outbound
// directory is taken over by the rules of the outbound journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "mervask/outjournal.h"
#include "tests/toss/toss_fixture.h"

namespace tosstest {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

uint32_t high_msg_number(const System& sys) {
  std::string info = sys.read_file("MSGINFO.CV");
  if (info.size() < 4) return 0;
  return static_cast<uint8_t>(info[0]) | static_cast<uint8_t>(info[1]) << 8 |
         static_cast<uint8_t>(info[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(info[3])) << 24;
}

// Subjects of every message in the finished outbound packets (out/*.PKT), by
// destination "net/node", each as often as it was sent.
std::map<std::string, std::multiset<std::string>> sent(const System& sys) {
  std::map<std::string, std::multiset<std::string>> out;
  for (const std::string& n : sys.list("out")) {
    if (!ends_with(n, ".PKT")) continue;
    std::string bytes = sys.read_file("out/" + n);
    pkt_contents c = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(c.status, pkt_parse_status::ok) << n;
    auto& subjects =
        out[std::to_string(c.header.dest_net) + "/" + std::to_string(c.header.dest_node)];
    for (const pkt_message& m : c.messages) subjects.insert(m.subject);
  }
  return out;
}

std::vector<std::string> files_ending(const System& sys, const std::string& dir,
                                      const std::string& tail) {
  std::vector<std::string> names;
  for (const std::string& n : sys.list(dir)) {
    if (ends_with(n, tail)) names.push_back(n);
  }
  return names;
}

std::multiset<std::string> expected_subjects(const std::string& prefix, int count) {
  std::multiset<std::string> s;
  for (int i = 1; i <= count; ++i) s.insert(prefix + std::to_string(i));
  return s;
}

TEST(RecoveryKill, ARunKilledInTheSecondPacketSendsEveryMessageOfBothOnce) {
  System sys;
  sys.write_config();
  constexpr int kFirst = 3000, kSecond = 30000;
  for (auto [name, subject, count] :
       {std::tuple{"00000001.PKT", "A %d", kFirst}, std::tuple{"00000002.PKT", "B %d", kSecond}}) {
    RunResult made = run(CORVANE_BIN_DIR "/cvtool pkt make --out " + sys.path(name) +
                         " --from 2:250/1 --to 2:250/10 --areas TEST --body-size 400 --subject '" +
                         subject + "' --count " + std::to_string(count));
    ASSERT_EQ(made.status, 0) << made.output;
  }

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(sys.dir().c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "r", stdin) || !freopen("/dev/null", "w", stdout)) _exit(126);
    execl(CORVANE_BIN_DIR "/mervask", "mervask", "TOSS", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Killed once the first packet is committed and gone and a good part of the
  // second is stored in its open transaction (numbers are drawn in blocks of
  // up to 1024).
  int status = 0;
  bool exited = false;
  while (sys.exists("00000001.PKT") || high_msg_number(sys) < kFirst + 4096) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
    usleep(300);
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
  ASSERT_FALSE(sys.exists("00000001.PKT"));
  ASSERT_TRUE(sys.exists("00000002.PKT"));
  // Forwarded copies of both packets lie in working packets nobody will close.
  EXPECT_EQ(files_ending(sys, "out", ".$$$").size(), 2u);
  EXPECT_TRUE(files_ending(sys, "out", ".PKT").empty());
  EXPECT_EQ(files_ending(sys, "out", ".$$J").size(), 1u);

  RunResult again = sys.toss();
  ASSERT_EQ(again.status, 0) << again.output << sys.log();
  EXPECT_TRUE(contains(sys.log(), "left by an interrupted run")) << sys.log();
  EXPECT_FALSE(sys.exists("00000002.PKT"));
  EXPECT_TRUE(files_ending(sys, "out", ".$$$").empty());
  EXPECT_TRUE(files_ending(sys, "out", ".$$J").empty());

  std::multiset<std::string> want = expected_subjects("A ", kFirst);
  for (const std::string& s : expected_subjects("B ", kSecond)) want.insert(s);
  auto out = sent(sys);
  ASSERT_EQ(out.size(), 2u);
  for (const char* link : {"250/20", "250/30"}) {
    const auto& got = out[link];
    EXPECT_EQ(got.size(), want.size()) << link;
    EXPECT_TRUE(got == want) << link << ": some message missing or sent twice";
  }

  // The message base: every message of both packets once.
  std::multiset<std::string> stored;
  for (const Record& h : sys.headers()) stored.insert(h.at("subject"));
  EXPECT_EQ(stored.size(), want.size());
  EXPECT_TRUE(stored == want);
  EXPECT_EQ(sys.area("TEST").at("msg_count"), std::to_string(kFirst + kSecond));
}

// The bytes of an outbound working packet to 250/dest_node with messages,
// without the end mark.
std::vector<uint8_t> working_packet(uint16_t dest_node, const std::vector<Message>& messages) {
  std::vector<uint8_t> bytes = packet_bytes(messages);
  bytes.resize(bytes.size() - 2);
  bytes[2] = static_cast<uint8_t>(dest_node & 0xFF);
  bytes[3] = static_cast<uint8_t>(dest_node >> 8);
  return bytes;
}

uint64_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

Message echo(const std::string& subject) {
  Message m;
  m.area = "TEST";
  m.subject = subject;
  return m;
}

class Leftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    sys.write_config();
    // 250/20: "one" committed, "two" written by a transaction that never ended.
    std::vector<uint8_t> committed = working_packet(20, {echo("one")});
    sys.write_file("out/0a000001.$$$", working_packet(20, {echo("one"), echo("two")}));
    // 250/30: nothing committed beyond its header.
    sys.write_file("out/0a000002.$$$", working_packet(30, {echo("three")}));
    // An inbound packet that was committed but not yet deleted.
    sys.write_file("00000005.PKT", packet_bytes({echo("five")}));
    inbound_identity five;
    std::string here = sys.path("00000005.PKT");
    ASSERT_TRUE(inbound_identity_of(here.c_str(), five));

    std::string journal = encode_journal_record(
        &five, {{"0a000001.$$$", inode_of(sys.path("out/0a000001.$$$")), committed.size()},
                {"0a000002.$$$", inode_of(sys.path("out/0a000002.$$$")), kPktHeaderSize}});
    // A last record cut short claims "two" too; it was never whole.
    std::string torn =
        encode_journal_record(nullptr, {{"0a000001.$$$", inode_of(sys.path("out/0a000001.$$$")),
                                         working_packet(20, {echo("one"), echo("two")}).size()}});
    sys.write_file("out/MV7fff01.$$J", journal + torn.substr(0, torn.size() - 1));
  }

  System sys;
};

TEST_F(Leftovers, TossCutsBackAdoptsAndSendsCommittedCopiesAndDropsTheRest) {
  // A working packet of a live run (its lock held) is not touched.
  sys.write_file("out/0a000003.$$$", working_packet(30, {echo("live")}));
  int live = open(sys.path("out/0a000003.$$$").c_str(), O_RDWR);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  const std::string live_bytes = sys.read_file("out/0a000003.$$$");
  // Nor is one a live run has closed but not yet renamed: its journal (held)
  // names it.
  sys.write_file("out/0a000004.$$$", working_packet(30, {echo("closing")}));
  const std::string closing_bytes = sys.read_file("out/0a000004.$$$");
  sys.write_file(
      "out/MV7fff02.$$J",
      encode_journal_record(nullptr, {{"0a000004.$$$", inode_of(sys.path("out/0a000004.$$$")),
                                       closing_bytes.size()}}));
  int live_journal = open(sys.path("out/MV7fff02.$$J").c_str(), O_RDWR);
  ASSERT_GE(live_journal, 0);
  ASSERT_EQ(flock(live_journal, LOCK_EX), 0);
  // New mail for both links in this run.
  sys.write_file("00000007.PKT", packet_bytes({echo("seven")}));

  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  const std::string log = sys.log();
  EXPECT_TRUE(contains(log, "0a000001.$$$' to (250/20) left by an interrupted run")) << log;
  EXPECT_TRUE(contains(log, "0a000002.$$$' left by an interrupted run held no finished mail"));
  EXPECT_TRUE(contains(log, "00000005.PKT' was tossed by an interrupted run"));

  EXPECT_FALSE(sys.exists("00000005.PKT"));
  EXPECT_FALSE(sys.exists("00000007.PKT"));
  EXPECT_FALSE(sys.exists("out/0a000001.$$$"));
  EXPECT_FALSE(sys.exists("out/0a000002.$$$"));
  EXPECT_FALSE(sys.exists("out/MV7fff01.$$J"));
  EXPECT_EQ(sys.read_file("out/0a000003.$$$"), live_bytes);
  EXPECT_EQ(sys.read_file("out/0a000004.$$$"), closing_bytes);
  EXPECT_TRUE(sys.exists("out/MV7fff02.$$J"));
  close(live);
  close(live_journal);

  // The adopted packet goes out, and this run's copy for its node joins it.
  auto out = sent(sys);
  EXPECT_EQ(out["250/20"], (std::multiset<std::string>{"one", "seven"}));
  EXPECT_EQ(out["250/30"], (std::multiset<std::string>{"seven"}));
  EXPECT_EQ(files_ending(sys, "out", ".PKT").size(), 2u);
  EXPECT_EQ(files_ending(sys, "netmail", ".MSG").size(), 2u);

  // "five" was already stored by the run that committed it; it is not again.
  std::multiset<std::string> stored;
  for (const Record& h : sys.headers()) stored.insert(h.at("subject"));
  EXPECT_EQ(stored, (std::multiset<std::string>{"seven"}));
}

TEST_F(Leftovers, OnlyOurOwnWorkingPacketsAreSweptAnotherToolsAreLeftAlone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ours;
  } cases[] = {
      {"out/TRANSIT.$$$", {'n', 'o', 't', ' ', 'o', 'u', 'r', 's'}, false},
      {"out/0a000009.$$$", working_packet(30, {}), false},  // from 250/1, named as ours
      {"out/0a00000a.$$$", {}, true},                       // made, never written
      {"out/0a00000b.$$$", {}, true},                       // our header, nothing more
  };
  std::vector<uint8_t> own_header = packet_bytes({}, "", kOwnNet, kOwnNode);
  own_header.resize(kPktHeaderSize);
  cases[3].bytes = own_header;
  for (const Case& c : cases) sys.write_file(c.name, c.bytes);

  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  const std::string log = sys.log();
  for (const Case& c : cases) {
    EXPECT_EQ(sys.exists(c.name), !c.ours) << c.name;
    if (!c.ours) {
      const std::string kept = sys.read_file(c.name);
      EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), c.bytes) << c.name;
    }
    const std::string base = std::string(c.name).substr(4);
    EXPECT_EQ(contains(log, base + "' left by an interrupted run held no finished mail"), c.ours)
        << c.name << "\n"
        << log;
  }
}

TEST_F(Leftovers, AScanSendsThemToo) {
  RunResult r = run("cd '" + sys.dir() + "' && " CORVANE_BIN_DIR "/mervask SCAN </dev/null");
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  auto out = sent(sys);
  EXPECT_EQ(out["250/20"], (std::multiset<std::string>{"one"}));
  EXPECT_EQ(out.count("250/30"), 0u);
  EXPECT_TRUE(files_ending(sys, "out", ".$$$").empty());
  EXPECT_TRUE(files_ending(sys, "out", ".$$J").empty());
}

TEST(RecoveryJournal, ACleanRunLeavesNoJournalAndNoWorkingPacket) {
  System sys;
  sys.write_config();
  sys.write_file("00000001.PKT", packet_bytes({echo("a"), echo("b")}));
  sys.write_file("00000002.PKT", packet_bytes({echo("c")}));
  RunResult r = sys.toss();
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  EXPECT_TRUE(files_ending(sys, "out", ".$$$").empty());
  EXPECT_TRUE(files_ending(sys, "out", ".$$J").empty());
  auto out = sent(sys);
  EXPECT_EQ(out["250/20"], (std::multiset<std::string>{"a", "b", "c"}));
  EXPECT_EQ(out["250/30"], (std::multiset<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace tosstest
