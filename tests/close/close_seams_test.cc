// The closing step when the archiver or the disk lets it down: what it was
// given is kept, listed for the next run, and the run ends with exit code 12.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "mervask/close.h"
#include "mervask/handover.h"
#include "mervask/packets.h"
#include "tests/close/close_fakes.h"
#include "tests/close/close_fixture.h"
#include "tests/support/seam_fakes.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using close_fixture::has_line;

// A Thursday: bundles of the day end in "TH".
constexpr dos::DateTime kThursday{2026, 3, 5, 4, 8, 9, 10, 0};

// One node, 1:100/7 by ZIP, and one working packet to it in the list.
class CloseSeamsTest : public close_fixture::CloseFixture {
 protected:
  void SetUp() override {
    CloseFixture::SetUp();
    write_fwd({fwd(1, 100, 7, ARC_ZIP)});
    add_packet("0e05211b.$$$", 100, 7, "p");
  }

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
