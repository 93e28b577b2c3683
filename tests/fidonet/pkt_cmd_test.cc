// cvtool pkt make / dump: packets made by the tool read back by the dump, by
// the packet readers the tosser uses, and by the cvtool binary itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fidonet/pkt.h"
#include "tests/support/temp_dir.h"
#include "tools/cvtool/commands.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory. run calls the pkt command in process, and err_ keeps
// the last run's stderr for assertions and failure messages.
class PktCmdTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // Runs "cvtool pkt ARGS..." in process; stdout goes to out.
  int run(std::vector<std::string> args, std::string* out = nullptr) {
    // cvtool_pkt sees 'pkt' as argv[0] and the subcommand next.
    args.insert(args.begin(), "pkt");
    std::vector<char*> argv;
    // The pointers point into args, which lives until run returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Both streams are captured, so a failing run's stderr can be checked or printed.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = cvtool_pkt(static_cast<int>(args.size()), argv.data());
    const std::string o = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    if (out != nullptr) *out = o;
    return rc;
  }

  std::string read_all(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  support::TempDir tmp_;
  std::string dir_;
  std::string err_;
};

TEST_F(PktCmdTest, MadePacketReadsBackThroughTheTossersReaders) {
  const std::string pkt = file("a.pkt");
  ASSERT_EQ(run({"make", "--out", pkt, "--from", "2:250/1", "--to", "2:250/2", "--count", "3",
                 "--areas", "ALPHA,BETA", "--body-size", "120", "--seed", "7"}),
            0)
      << err_;
  // The packet is read back with the readers the tosser uses, not with the dump.
  const std::string bytes = read_all(pkt);
  const auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  pkt_header h{};
  ASSERT_TRUE(read_pkt_header(data, h));
  EXPECT_EQ(h.orig_zone, 2);
  EXPECT_EQ(h.orig_net, 250);
  EXPECT_EQ(h.orig_node, 1);
  EXPECT_EQ(h.dest_node, 2);
  EXPECT_EQ(h.pkt_type, 2);
  EXPECT_STREQ(prodname(h.product_code), "Mervask");
  // With --areas ALPHA,BETA, the three messages take the tags in turn.
  const char* tags[] = {"ALPHA", "BETA", "ALPHA"};
  // Messages start right after the 58-byte packet header.
  std::size_t pos = kPktHeaderSize;
  for (const char* tag : tags) {
    pkt_message_view m;
    ASSERT_EQ(read_pkt_message(data, pos, m), pkt_next::message);
    EXPECT_EQ(m.header.msg_type, 2);
    EXPECT_EQ(m.header.orig_net, 250);
    EXPECT_EQ(m.header.dest_node, 2);
    EXPECT_EQ(m.date, "12 Jan 26  10:20:30");
    // The copy is limited to one less than the zeroed buffer, so at least the last byte stays NUL
    // and t ends at or before it.
    std::vector<char> text(33280);
    ASSERT_EQ(copy_pkt_text(m.text, text.data(), 33279), pkt_text_status::ok);
    const std::string t = text.data();
    EXPECT_EQ(t.rfind(std::string("AREA:") + tag + "\r", 0), 0u) << t;
    EXPECT_NE(t.find("\rSEEN-BY: 250/1\r\x01PATH: 250/1\r"), std::string::npos) << t;
  }
  // After three messages only the two-byte end mark is left, which parse_packet counts in
  // end_offset.
  EXPECT_EQ(pos, bytes.size() - 2);  // only the 16-bit zero left
  const auto c =
      parse_packet(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(c.status, pkt_parse_status::ok);
  EXPECT_EQ(c.messages.size(), 3u);
  EXPECT_EQ(c.end_offset, bytes.size());
}

// The same seed must give the same bytes, and another seed other bytes.
TEST_F(PktCmdTest, SameSeedSameBytes) {
  const std::vector<std::string> opts = {"--count", "4", "--areas", "A", "--body-size", "500"};
  auto make = [&](const std::string& name, const std::string& seed) {
    std::vector<std::string> args = {"make", "--out", file(name), "--seed", seed};
    args.insert(args.end(), opts.begin(), opts.end());
    EXPECT_EQ(run(args), 0) << err_;
    return read_all(file(name));
  };
  const std::string a = make("a.pkt", "5");
  EXPECT_EQ(a, make("b.pkt", "5"));
  EXPECT_NE(a, make("c.pkt", "6"));
}

// The password is shown as *** and never in clear. %d in the subject becomes the message number,
// and body lines are indented with \x01 written out as text.
TEST_F(PktCmdTest, DumpShowsHeaderMessagesAndHidesPassword) {
  const std::string pkt = file("p.pkt");
  ASSERT_EQ(run({"make", "--out", pkt, "--areas", "TEST", "--password", "SECRET", "--body-size",
                 "30", "--seen-by", "250/1 5", "--path", "250/1", "--subject", "Hello %d"}),
            0);
  std::string out;
  ASSERT_EQ(run({"dump", pkt}, &out), 0) << err_;
  EXPECT_NE(out.find("  From:     2:250/1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  To:       2:250/2\n"), std::string::npos);
  // The header date 12 Jan 26 is shown as 2026-01-12.
  EXPECT_NE(out.find("  Date:     2026-01-12 10:20:30\n"), std::string::npos);
  EXPECT_NE(out.find("  Product:  98 Mervask, revision 0\n"), std::string::npos);
  EXPECT_NE(out.find("  Password: ***\n"), std::string::npos);
  EXPECT_EQ(out.find("SECRET"), std::string::npos);
  EXPECT_NE(out.find("Message 1 at offset 58\n"), std::string::npos);
  EXPECT_NE(out.find("  Subject:  Hello 1\n"), std::string::npos);
  EXPECT_NE(out.find("    AREA:TEST\n    \\x01MSGID: 2:250/1 "), std::string::npos);
  EXPECT_NE(out.find("\n    SEEN-BY: 250/1 5\n    \\x01PATH: 250/1\n"), std::string::npos);
  const std::size_t size = fs::file_size(pkt);
  // The end mark sits two bytes before the end of the file.
  EXPECT_NE(out.find("End of packet at offset " + std::to_string(size - 2) + ": 1 message\n"),
            std::string::npos);
}

TEST_F(PktCmdTest, NullPacket) {
  const std::string pkt = file("null.pkt");
  ASSERT_EQ(run({"make", "--out", pkt, "--count", "0"}), 0);
  // A null packet is the 58-byte header plus the 2-byte end mark: 60 bytes.
  EXPECT_EQ(fs::file_size(pkt), 60u);
  std::string out;
  ASSERT_EQ(run({"dump", pkt}, &out), 0);
  EXPECT_NE(out.find("  Password: (none)\n"), std::string::npos);
  EXPECT_NE(out.find("End of packet at offset 58: 0 messages\n"), std::string::npos);
}

// 70000 messages pass a 16-bit count, and the two seeds together must give 140000 distinct MSGIDs.
TEST_F(PktCmdTest, CountsBeyondSixteenBitsAndMsgidsUniqueAcrossSeeds) {
  std::set<std::string> msgids;
  std::size_t messages = 0;
  for (const char* seed : {"1", "2"}) {
    const std::string pkt = file(std::string("s") + seed + ".pkt");
    ASSERT_EQ(run({"make", "--out", pkt, "--count", "70000", "--areas", "A", "--body-size", "1",
                   "--seed", seed}),
              0)
        << err_;
    std::string out;
    ASSERT_EQ(run({"dump", pkt}, &out), 0);
    EXPECT_NE(out.find(": 70000 messages\n"), std::string::npos);
    // Each MSGID line of the dump is taken up to its newline, and every occurrence is counted.
    for (std::size_t at = out.find("MSGID: "); at != std::string::npos;
         at = out.find("MSGID: ", at + 1)) {
      msgids.insert(out.substr(at, out.find('\n', at) - at));
      ++messages;
    }
  }
  EXPECT_EQ(messages, 140000u);
  EXPECT_EQ(msgids.size(), messages);
  // A count of 1000001 is refused with status 1.
  EXPECT_EQ(run({"make", "--out", file("big.pkt"), "--count", "1000001"}), 1);
}

TEST_F(PktCmdTest, CutPacketIsReportedNotCrashed) {
  const std::string pkt = file("full.pkt");
  ASSERT_EQ(run({"make", "--out", pkt, "--count", "2", "--areas", "A"}), 0);
  const std::string bytes = read_all(pkt);
  // Each cut with the reason dump must give on stdout and stderr alike: 30 is inside the header,
  // 58 keeps the header but no end mark, 64 ends inside the first message header, 40 short of the
  // end breaks a string, and 1 short leaves a lone byte read as a message header.
  struct Cut {
    std::size_t length;
    const char* says;
  } cuts[] = {
      {30, "inside the 58-byte packet header"},
      {58, "no end mark"},
      {64, "inside a packed-message header"},
      {bytes.size() - 40, "a string has no NUL"},
      {bytes.size() - 1, "inside a packed-message header"},
  };
  for (const Cut& c : cuts) {
    const std::string cut = file("cut.pkt");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, c.length);
    std::string out;
    // A cut packet makes dump answer 1 rather than 0.
    EXPECT_EQ(run({"dump", cut}, &out), 1) << c.length;
    EXPECT_NE(out.find("Packet cut short at offset"), std::string::npos) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.length << "\n" << out;
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
  }
}

TEST_F(PktCmdTest, BadArguments) {
  // make without --out fails and names it; a bare net as --from, a nine-character password, a
  // missing file and an unknown subcommand each fail with 1 too.
  EXPECT_EQ(run({"make"}), 1);
  EXPECT_NE(err_.find("--out"), std::string::npos);
  EXPECT_EQ(run({"make", "--out", file("x"), "--from", "250"}), 1);
  EXPECT_EQ(run({"make", "--out", file("x"), "--password", "TOOLONGPW"}), 1);
  EXPECT_EQ(run({"dump", file("missing.pkt")}), 1);
  EXPECT_NE(err_.find("cannot open"), std::string::npos);
  EXPECT_EQ(run({"frob"}), 1);
}

TEST_F(PktCmdTest, BinaryMakesAndDumps) {
  const std::string cvtool = CORVANE_BIN_DIR "/cvtool";
  // Runs the built binary through the shell, and skips when it is not there.
  if (!fs::exists(cvtool)) GTEST_SKIP() << "cvtool is not built";
  const std::string pkt = file("bin.pkt");
  const std::string make = cvtool + " pkt make --out " + pkt + " --count 2 --areas X --seed 3";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string dump = cvtool + " pkt dump " + pkt + " > " + file("out.txt");
  ASSERT_EQ(std::system(dump.c_str()), 0);
  const std::string out = read_all(file("out.txt"));
  EXPECT_NE(out.find("End of packet at offset"), std::string::npos);
  EXPECT_NE(out.find(": 2 messages"), std::string::npos);
}

}  // namespace
