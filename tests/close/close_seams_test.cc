// The closing step when the archiver or the disk lets it down: what it was
// given is kept, listed for the next run, and the run ends with exit code 12.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mervask/close.h"
#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/fwd.h"
#include "mervask/handover.h"
#include "mervask/packets.h"
#include "tests/close/close_fakes.h"
#include "tests/support/seam_fakes.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l == text) return true;
  return false;
}

// A Thursday: bundles of the day end in "TH".
constexpr dos::DateTime kThursday{2026, 3, 5, 4, 8, 9, 10, 0};

class CloseSeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out_);
    fs::create_directories(net_);
    close_fakes::reset();
    std::memset(&writable_config().mailcfg, 0, sizeof writable_config().mailcfg);
    writable_config().mailcfg.own_zone = 1;
    writable_config().mailcfg.own_net = 250;
    writable_config().mailcfg.own_node = 3;
    std::snprintf(writable_config().mailcfg.outbound_path,
                  sizeof writable_config().mailcfg.outbound_path, "%s", out_.c_str());
    std::snprintf(writable_config().mailcfg.fdnet_path, sizeof writable_config().mailcfg.fdnet_path,
                  "%s", net_.c_str());
    std::snprintf(writable_config().mailcfg.pack_cmd[ARC_ZIP], 80, " zip -jmq $ARCNAME $FILENAME");
    forward_record r{};
    r.fwd_zone = 1;
    r.fwd_net = 100;
    r.fwd_node = 7;
    r.archiver = ARC_ZIP;
    unsigned char b[kForwardRecordSize];
    encode_forward_record(r, b);
    support::write_file(dir_ / "MERVASK.FWD", std::string(reinterpret_cast<char*>(b), sizeof b));
    // One working packet in the list, as the export leaves it.
    out_packets() = outbound_packets{};
    packet_status& packet = out_packets().packets.emplace_back();
    packet.stream.reset(std::fopen((out_ + "0e05211b.$$$").c_str(), "w+b"));
    ASSERT_NE(packet.stream, nullptr);
    std::fputs("p", packet.stream.get());
    std::snprintf(packet.name, sizeof packet.name, "0e05211b.$$$");
    packet.zone = 1;
    packet.net = 100;
    packet.node = 7;
  }
  void TearDown() override { out_packets() = outbound_packets{}; }

  support::TempDir dir_;
  support::ChangeDir cd_{dir_.path()};
  std::string out_ = dir_ / "out/";
  std::string net_ = dir_ / "net/";
  support::FixedClock clock_{kThursday};
};

TEST_F(CloseSeamsTest, FailingArchiverKeepsThePacketListedAndEndsWithTwelve) {
  support::FailingRunner archiver(2);
  ASSERT_EQ(closepackets(), kExitOutboundLeft);
  ASSERT_EQ(archiver.commands().size(), 1u);
  EXPECT_NE(archiver.commands()[0].find("zip -jmq"), std::string::npos);
  // Announced for today's bundle, which the archiver never made.
  const std::string bundle = out_ + "ff6a0004.TH1";
  EXPECT_FALSE(fs::exists(bundle));
  EXPECT_TRUE(fs::exists(net_ + "1.MSG"));
  EXPECT_TRUE(fs::exists(out_ + "0e05211b.PKT"));
  EXPECT_EQ(read_handover_list(out_), std::vector<std::string>{"0e05211b.PKT"});
  EXPECT_TRUE(has_line(close_fakes::record().messages,
                       "12|Pack command for '" + out_ + "0e05211b.PKT' failed (status 2)!"));
  EXPECT_TRUE(has_line(close_fakes::record().calls, "_error(1)"));
}

TEST_F(CloseSeamsTest, FailingRenameLeavesTheWorkingPacketWholeAndUnpacked) {
  support::FailingRunner archiver(0);
  support::FaultyFiles disk;
  disk.rename_errno = EIO;
  ASSERT_EQ(closepackets(), kExitOutboundLeft);
  EXPECT_TRUE(disk.renamed_failed());
  EXPECT_TRUE(archiver.commands().empty());
  EXPECT_EQ(support::read_file(out_ + "0e05211b.$$$"), std::string("p") + '\0' + '\0');
  EXPECT_FALSE(fs::exists(out_ + "0e05211b.PKT"));
  EXPECT_TRUE(fs::is_empty(net_));
  EXPECT_TRUE(has_line(close_fakes::record().messages, "12|Unable to rename '0e05211b.$$$'!"));
}

}  // namespace
