/*
 * Tests the outbound code of mervask/flow.h. It covers how an address and a flavour name the
 * directory, flow file and plain packet, and how flavour words and per-node flavours are looked
 * up. It also covers flow-file parsing, the busy flag, and flow_hand_over, which puts a packet
 * into a bundle listed in the flow file or hands it over as a plain packet. Outbound builds a
 * temporary out/ with one packet and a pack callback whose work can be read back. close_fakes
 * records the log.
 */
#include "mervask/flow.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>

#include "mervask/close.h"
#include "platform/dos/dos.h"
#include "tests/close/close_fakes.h"
#include "tests/support/temp_dir.h"

namespace {

// One flow-file line: the prefix, the path and the line end.
std::string flow_line(char prefix, const std::string& path) {
  std::string line(1, prefix);
  line += path;
  line += '\n';
  return line;
}

// Our own address. Addresses in kOwnZone, and zone 0, use the base outbound directory itself.
constexpr int kOwnZone = 2, kOwnNet = 250, kOwnNode = 10;

TEST(Flow, NamesFromFlavourZoneAndPoint) {
  // Net and node appear as four lower-case hex digits each: 250 gives 00fa and 20 gives 0014. A
  // point gets a .pnt directory named after its node, holding files named by the point in eight
  // digits (300 gives 0000012c). Another zone gets out.zzz, with the zone in three hex digits
  // (4095 gives fff). The flavour picks flo/out, clo/cut, hlo/hut or dlo/dut.
  const struct {
    ftn_address to;
    flavour f;
    const char *dir, *flo, *out;
  } cases[] = {
      {{2, 250, 20, 0}, flavour::normal, "/o/out/", "00fa0014.flo", "00fa0014.out"},
      {{2, 250, 20, 0}, flavour::crash, "/o/out/", "00fa0014.clo", "00fa0014.cut"},
      {{2, 250, 20, 0}, flavour::hold, "/o/out/", "00fa0014.hlo", "00fa0014.hut"},
      {{2, 250, 20, 0}, flavour::direct, "/o/out/", "00fa0014.dlo", "00fa0014.dut"},
      {{1, 5020, 1042, 0}, flavour::normal, "/o/out.001/", "139c0412.flo", "139c0412.out"},
      {{4095, 1, 2, 0}, flavour::crash, "/o/out.fff/", "00010002.clo", "00010002.cut"},
      {{2, 250, 20, 7}, flavour::hold, "/o/out/00fa0014.pnt/", "00000007.hlo", "00000007.hut"},
      {{3, 250, 20, 300},
       flavour::normal,
       "/o/out.003/00fa0014.pnt/",
       "0000012c.flo",
       "0000012c.out"},
      {{0, 250, 20, 0}, flavour::normal, "/o/out/", "00fa0014.flo", "00fa0014.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flo);
    EXPECT_EQ(flow_dir("/o/out/", kOwnZone, c.to), c.dir);
    EXPECT_EQ(flow_file_name(c.to, c.f), c.flo);
    EXPECT_EQ(plain_packet_name(c.to, c.f), c.out);
  }
}

TEST(Flow, FlavourWordsAndTheirFallbacks) {
  // Words match regardless of case but must match exactly, so HOLDX and "" give nothing.
  EXPECT_EQ(flavour_of_word("crash"), flavour::crash);
  EXPECT_EQ(flavour_of_word("Direct"), flavour::direct);
  EXPECT_EQ(flavour_of_word("HOLD"), flavour::hold);
  EXPECT_EQ(flavour_of_word("NORMAL"), flavour::normal);
  EXPECT_EQ(flavour_of_word("HOLDX"), std::nullopt);
  EXPECT_EQ(flavour_of_word(""), std::nullopt);

  clear_node_flavours();
  // Without words the stored type decides.
  EXPECT_EQ(node_flavour(2, 250, 20, 0), flavour::normal);
  // With nothing set, a last argument of 0 gives normal and 1 gives hold.
  EXPECT_EQ(node_flavour(2, 250, 20, 1), flavour::hold);
  set_node_flavour(2, 250, 20, flavour::direct);
  set_node_flavour(2, 250, 20, flavour::normal);  // a later line for the address does not count
  // 0,0,0 serves every node that has no entry of its own, as node 30 shows.
  set_node_flavour(0, 0, 0, flavour::crash);
  EXPECT_EQ(node_flavour(2, 250, 20, 1), flavour::direct);
  EXPECT_EQ(node_flavour(2, 250, 30, 0), flavour::crash);
  // The table outlives the test, so it is emptied again.
  clear_node_flavours();
}

TEST(Flow, ParsesOnlyLinesAMailerCanTake) {
  // Both \r\n and \n end a line, and empty lines are skipped. A line may start with #, ^ or ~, or
  // have no prefix, which reads as 0. The whole text is refused if any line holds a relative path,
  // a prefix with no path, a control character or a DOS path.
  auto ok = parse_flow("#/o/out/a.mo1\r\n^/o/out/b.pkt\n\n~/o/sent\n/o/plain");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 4u);
  EXPECT_EQ((*ok)[0].prefix, '#');
  EXPECT_EQ((*ok)[0].path, "/o/out/a.mo1");
  EXPECT_EQ((*ok)[1].prefix, '^');
  EXPECT_EQ((*ok)[2].prefix, '~');
  EXPECT_EQ((*ok)[3].prefix, 0);
  EXPECT_EQ((*ok)[3].path, "/o/plain");
  for (const char* bad : {"relative/file\n", "#\n", "/o/a\x01\n", "c:\\fido\\x.mo1\n"}) {
    EXPECT_FALSE(parse_flow(bad)) << bad;
  }
}

void set_age(const std::string& path, std::time_t age) {
  // Backdates both the access and modification times by age seconds.
  const std::time_t when = std::time(nullptr) - age;
  struct utimbuf times {
    when, when
  };
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(Flow, BusyFlag) {
  const ftn_address to{2, 250, 20, 0};
  const struct {
    const char* present;  // an existing flag, or ""
    std::time_t age;
    busy_result expect;
  } cases[] = {
      {"", 0, busy_result::taken},
      {"00fa0014.bsy", 60, busy_result::busy},
      {"00fa0014.csy", 60, busy_result::busy},
      {"00fa0014.bsy", kStaleBusySeconds + 60, busy_result::stale},
      {"00fa0013.bsy", 60, busy_result::taken},  // another node's flag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.present);
    support::TempDir dir;
    if (*c.present) {
      support::write_file(dir / c.present, "binkd\n");
      set_age(dir / c.present, c.age);
    }
    {
      busy_flag flag;
      EXPECT_EQ(flag.take(dir.dir(), to, std::time(nullptr)), c.expect);
      if (c.expect == busy_result::taken) {
        EXPECT_TRUE(support::file_exists(dir / "00fa0014.bsy"));
        busy_flag second;
        EXPECT_EQ(second.take(dir.dir(), to, std::time(nullptr)), busy_result::busy);
      }
    }
    // Ours goes with the object; another's stays.
    EXPECT_EQ(support::file_exists(dir / "00fa0014.bsy"), std::string(c.present) == "00fa0014.bsy");
  }
}

// The outbound of a test: out/ with a packet, and a pack that copies the
// packet's name into the bundle (so what was packed where can be read back).
struct Outbound {
  support::TempDir root;
  std::string out = root.path("out") + "/";
  std::string packet = out + "0a0b0c0d.PKT";
  std::vector<std::string> packed;  // "bundle <- packet"
  Outbound() {
    ::mkdir(out.c_str(), 0700);
    support::write_file(packet, std::string(60, 'p'));
    close_fakes::reset();
  }
  // Without archived, pack stays empty and the packet goes over as a plain packet. With it, the
  // callback records the bundle name and appends the packet path to the bundle, so repeat packing
  // shows as repeat lines.
  bool hand(const ftn_address& to, flavour f, bool archived) {
    std::function<bool(const std::string&)> pack;
    if (archived) {
      pack = [this](const std::string& bundle) {
        packed.push_back(bundle);
        support::write_file(bundle, support::read_file(bundle) + packet + "\n");
        return true;
      };
    }
    return flow_hand_over(out, kOwnZone, kOwnNet, kOwnNode, to, f, packet, pack);
  }
  // The bundle name the tests expect for a destination offset from our own net and node, on
  // today's weekday and with the given counter.
  std::string bundle(const std::string& dir, int net_diff, int node_diff, int counter) const {
    return dir + bundle_name(static_cast<int16_t>(kOwnNet + net_diff),
                             static_cast<int16_t>(kOwnNode + node_diff), kOwnNet, kOwnNode,
                             dos::now().weekday, counter);
  }
};

TEST(Flow, BundlesAreListedWithTruncateAndTodaysIsAddedTo) {
  Outbound o;
  // The first bundle gets counter 1, and the crash flow file lists it with # in front.
  ASSERT_TRUE(o.hand({2, 250, 20, 0}, flavour::crash, true));
  const std::string first = o.bundle(o.out, 0, 10, 1);
  EXPECT_EQ(support::read_file(o.out + "00fa0014.clo"), flow_line('#', first));
  // A second packet the same day joins that bundle, whatever the flavour now.
  ASSERT_TRUE(o.hand({2, 250, 20, 0}, flavour::normal, true));
  // The second packet goes into the bundle the .clo already lists. No .flo is made, and the busy
  // flag is gone once each hand-over returns.
  EXPECT_EQ(o.packed, (std::vector<std::string>{first, first}));
  EXPECT_FALSE(support::file_exists(o.out + "00fa0014.flo"));
  EXPECT_FALSE(support::file_exists(o.out + "00fa0014.bsy"));

  // Sent: the mailer took the line away; the truncated bundle keeps its name.
  support::write_file(o.out + "00fa0014.clo", "");
  support::write_file(first, "");
  // The flow file is empty and the bundle has zero length, and the expected name uses counter 2.
  ASSERT_TRUE(o.hand({2, 250, 20, 0}, flavour::crash, true));
  EXPECT_EQ(support::read_file(o.out + "00fa0014.clo"), flow_line('#', o.bundle(o.out, 0, 10, 2)));
}

TEST(Flow, OtherZonesAndPointsGetTheirOwnDirectories) {
  Outbound o;
  // Zone 1 goes to out.001, and the bundle name is built from the offsets 100 - 250 and 5 - 10.
  ASSERT_TRUE(o.hand({1, 100, 5, 0}, flavour::normal, true));
  const std::string zone_dir = o.root.path("out.001") + "/";
  EXPECT_EQ(support::read_file(zone_dir + "00640005.flo"),
            flow_line('#', o.bundle(zone_dir, 100 - kOwnNet, 5 - kOwnNode, 1)));
  // An unarchived hold packet to point 3 becomes the .hut in the node's .pnt directory and leaves
  // its old path.
  ASSERT_TRUE(o.hand({2, 250, 20, 3}, flavour::hold, false));
  EXPECT_TRUE(support::file_exists(o.out + "00fa0014.pnt/00000003.hut"));
  EXPECT_FALSE(support::file_exists(o.packet));
}

TEST(Flow, PlainPacketsBecomeTheNodesPacketOrAreListedToDelete) {
  Outbound o;
  // Node 30 already has a plain packet, so ours is listed with ^ in the .flo and kept on disk.
  support::write_file(o.out + "00fa001e.out", std::string(60, 'x'));
  ASSERT_TRUE(o.hand({2, 250, 30, 0}, flavour::normal, false));
  EXPECT_EQ(support::read_file(o.out + "00fa001e.flo"), flow_line('^', o.packet));
  EXPECT_TRUE(support::file_exists(o.packet));
  // Handed over again (a run killed before the list was rewritten): listed once.
  ASSERT_TRUE(o.hand({2, 250, 30, 0}, flavour::normal, false));
  EXPECT_EQ(support::read_file(o.out + "00fa001e.flo"), flow_line('^', o.packet));
  // Node 40 has no plain packet, so ours becomes 00fa0028.dut with the same 60 bytes.
  ASSERT_TRUE(o.hand({2, 250, 40, 0}, flavour::direct, false));
  EXPECT_EQ(support::read_file(o.out + "00fa0028.dut"), std::string(60, 'p'));
}

TEST(Flow, ABusyNodeOrAForeignFlowFileKeepsThePacketAndIsLeftAsItIs) {
  // In each case hand answers false, pack is never called, and the existing file is unchanged. The
  // log names the reason.
  const struct {
    const char* name;
    std::string content;
    std::time_t age;
    const char* logged;
  } cases[] = {
      {"00fa0014.bsy", "", 60, "is busy"},
      {"00fa0014.csy", "", kStaleBusySeconds * 2, "older than 60 minutes"},
      {"00fa0014.flo", "GARBAGE LINE\n", 0, "not one we can add to"},
      {"00fa0014.hlo", "#/nowhere/gone.mo1\n", 0, "which is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outbound o;
    support::write_file(o.out + c.name, c.content);
    if (c.age) set_age(o.out + c.name, c.age);
    EXPECT_FALSE(o.hand({2, 250, 20, 0}, flavour::normal, true));
    EXPECT_TRUE(o.packed.empty());
    EXPECT_EQ(support::read_file(o.out + c.name), c.content);
    // Only two files means that no bundle, flow file or busy flag was left behind.
    EXPECT_EQ(dos::find_files(o.out, "*.*").size(), 2u);  // the packet and that file
    std::string log;
    for (const auto& line : close_fakes::record().log) log += line + "\n";
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

}  // namespace
