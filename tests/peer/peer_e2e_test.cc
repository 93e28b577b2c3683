// End to end: local echomail posted with `cvtool post` and sent by the real
// `mervask SCAN` is tossed by crashmail as the peer 2:250/20: every message
// lands in its echo area with its text as posted, and the same packet fed
// again is a duplicate there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "platform/dos/dos.h"
#include "tests/scan/scan_helpers.h"
#include "tests/support/crashmail_peer.h"

namespace fs = std::filesystem;

namespace scantest {
namespace {

// The lines of text ended by CR, LF or CR LF; those that are kludges (0x01
// first) or SEEN-BY lines left out.
std::vector<std::string> plain_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    if (!(line.rfind('\x01', 0) == 0 || line.rfind("SEEN-BY:", 0) == 0)) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_line();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) end_line();
  return lines;
}

// The text of a stored *.msg file: after its 190-byte header, up to the NUL.
std::string msg_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 190) return "";
  b = b.substr(190);
  return b.substr(0, b.find('\0'));
}

std::vector<std::string> msg_files(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.substr(n.size() - 4) == ".msg") out.push_back(e.path().string());
  }
  return out;
}

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!dos::search_path("crashmail"))
      FAIL() << "crashmail is not installed (scripts/install-deps installs it)";
    sys.write_config("", "2:250/20 NONE\n2:250/30 NONE\n");
    peer = sys.path("peer/");
    support::make_crashmail_peer(peer, "2:250/20", "2:250/10", {"TEST"});
  }

  // Puts a copy of packet into the peer's inbound as name and tosses it;
  // answers crashmail's output.
  std::string peer_toss(const std::string& packet, const std::string& name) {
    support::RunResult r = support::crashmail_toss(peer, packet, name);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }

  System sys;
  std::string peer;
};

TEST_F(PeerTest, CrashmailFilesScannedEchomailInItsAreaAndDupesItTheSecondTime) {
  const std::vector<std::string> bodies = {
      "Hello from the BBS\nSecond line\n",
      "Tab\there, two blanks  at the end  \n\nafter an empty line\n",
      "Code page 437: \x82t\x82 \x9c"
      "5\n",
  };
  std::string version = tosstest::run(CORVANE_BIN_DIR "/cvtool --version").output;
  version = version.substr(0, version.find('\n'));
  // What a reader sees: the text as given, then the tear and Origin lines.
  std::vector<std::string> expected, msgids;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    std::string n = post_ok(sys, "TEST", bodies[i],
                            "--origin 'Test BBS' --subject 'Subject " + std::to_string(i) + "'");
    ASSERT_FALSE(n.empty());
    expected.push_back(bodies[i] + "--- " + version + "\n * Origin: Test BBS (2:250/10)\n");
    const std::string stored = sys.text_of(n);
    msgids.push_back(stored.substr(0, stored.find('\r') + 1));
  }
  RunResult r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();

  std::string packet;
  for (const std::string& f : sys.list("out")) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".PKT") continue;
    std::string bytes = sys.read_file("out/" + f);
    pkt_contents c = parse_packet(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (c.header.dest_node == 20) packet = sys.path("out/" + f);
  }
  ASSERT_FALSE(packet.empty()) << sys.log();

  std::string out = peer_toss(packet, "00000001.pkt");
  EXPECT_NE(out.find("Imported messages:      3"), std::string::npos) << out;
  EXPECT_NE(out.find("Bad messages:      0"), std::string::npos) << out;
  EXPECT_NE(out.find("Duplicate messages:      0"), std::string::npos) << out;
  EXPECT_TRUE(msg_files(peer + "netmail").empty());
  EXPECT_TRUE(msg_files(peer + "bad").empty());

  // Each posted text arrives whole: the same bytes line by line apart from
  // kludges and SEEN-BY, and the MSGID as we wrote it.
  std::vector<std::string> stored = msg_files(peer + "test");
  std::vector<bool> found(expected.size(), false);
  std::string seen;
  for (const std::string& file : stored) {
    const std::string text = msg_text(file);
    seen += text + "\n----\n";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (plain_lines(text) != plain_lines(expected[i])) continue;
      EXPECT_NE(text.find(msgids[i]), std::string::npos) << text;
      found[i] = true;
    }
  }
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_TRUE(found[i]) << "not stored as posted: " << expected[i] << "\nstored:\n" << seen;

  // The same packet again: every message is a duplicate, none stored again.
  out = peer_toss(packet, "00000002.pkt");
  EXPECT_NE(out.find("Duplicate messages:      3"), std::string::npos) << out;
  EXPECT_NE(out.find("Imported messages:      0"), std::string::npos) << out;
  EXPECT_EQ(msg_files(peer + "test").size(), stored.size());
  EXPECT_TRUE(msg_files(peer + "netmail").empty());
}

}  // namespace
}  // namespace scantest
