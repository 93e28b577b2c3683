// The outbound packets when the disk fills up: whichever write is the first
// to fail, the run ends with exit code 1 and says which packet it could not
// write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/fatal.h"
#include "mervask/msgbuf.h"
#include "mervask/pacing.h"
#include "tests/support/seam_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/toss/sample_message.h"

namespace {

// Forty 8000-byte copies to two nodes: several writes per packet even
// through the 64 KiB stream buffers.
constexpr int kCopies = 40;

void write_copies() {
  pkt_msg_header mh{2, 1, 10, 250, 250, 0x0001, 0};
  for (int i = 0; i < kCopies; ++i)
    msgtopacket(current_msg(), mh, 250, static_cast<int16_t>(20 + i % 2), 2);
  flush_packets();
}

class ExportFaultsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    mervask::set_screen_shown(false);
    std::snprintf(writable_config().mailcfg.outbound_path,
                  sizeof writable_config().mailcfg.outbound_path, "%s", dir_.dir().c_str());
    sample::load_message("AREA:TEST\r" + std::string(8000, 'x') + "\r");
  }
  support::TempDir dir_;
};

TEST_F(ExportFaultsTest, WithRoomEverythingIsWritten) {
  support::FaultyFiles disk;
  EXPECT_EXIT(
      {
        write_copies();
        std::exit(disk.writes() >= 4 && disk.failed() == 0 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(ExportFaultsTest, DiskFullAtWriteNEndsWithExitOne) {
  support::FaultyFiles disk;
  disk.fail_from_write = GetParam();
  // In a child of its own: the packets' streams outlive the failing disk.
  EXPECT_EXIT(std::exit(mervask::fatal_code(write_copies).value_or(0)),
              ::testing::ExitedWithCode(1),
              "Error writing outbound packet '" + dir_.dir() + "[0-9a-f]+\\.\\$\\$\\$'");
}

INSTANTIATE_TEST_SUITE_P(Writes, ExportFaultsTest, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& case_info) {
                           return "write_" + std::to_string(case_info.param);
                         });

}  // namespace
