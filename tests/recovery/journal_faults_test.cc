// The outbound journal when the disk fills up: a record that cannot be
// written is taken back whole, the failure is logged once, and the run goes
// on (the packets are still closed at its end).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/msgbuf.h"
#include "mervask/outjournal.h"
#include "mervask/pacing.h"
#include "tests/support/seam_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/toss/sample_message.h"

namespace fs = std::filesystem;

namespace {

struct FullCase {
  const char* name;
  int failing_write;  // counted from the first commit on
  int logged;         // "Outbound journal" lines in the log
  bool journal;       // a journal file is left (empty: the torn record taken back)
};

class JournalFaultsTest : public ::testing::TestWithParam<FullCase> {
 protected:
  void SetUp() override {
    mervask::set_screen_shown(false);
    fs::create_directories(out_);
    std::snprintf(writable_config().mailcfg.outbound_path,
                  sizeof writable_config().mailcfg.outbound_path, "%s", out_.c_str());
    std::snprintf(writable_config().mailcfg.log_path, sizeof writable_config().mailcfg.log_path,
                  "%s", log_.c_str());
    sample::load_message();
  }
  int logged() const {
    std::istringstream in(support::read_file(log_));
    int n = 0;
    for (std::string line; std::getline(in, line);)
      n += line.find("Outbound journal '") != std::string::npos;
    return n;
  }
  support::TempDir dir_;
  std::string out_ = dir_ / "out/";
  std::string log_ = dir_ / "mervask.log";
};

TEST_P(JournalFaultsTest, DiskFullWhileRecordingLeavesTheRunGoing) {
  const FullCase c = GetParam();
  auto two_commits = [&] {
    support::FaultyFiles disk;
    const pkt_msg_header mh{2, 1, 10, 250, 250, 0x0001, 0};
    msgtopacket(current_msg(), mh, 250, 20, 2);
    disk.fail_from_write = disk.writes() + c.failing_write;
    journal_commit(nullptr);
    msgtopacket(current_msg(), mh, 250, 20, 2);
    journal_commit(nullptr);
    std::exit(0);
  };
  EXPECT_EXIT(two_commits(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(logged(), c.logged) << support::read_file(log_);
  int journals = 0;
  for (const auto& e : fs::directory_iterator(out_)) {
    if (e.path().extension() != ".$$J") continue;
    ++journals;
    EXPECT_EQ(fs::file_size(e.path()), 0u) << e.path();
  }
  EXPECT_EQ(journals, c.journal ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, JournalFaultsTest,
    ::testing::Values(
        // The packet cannot be flushed: nothing to record yet (the run's end says so).
        FullCase{"packet_flush", 1, 0, false},
        // The packet is flushed, its record is not: taken back, logged once.
        FullCase{"journal_record", 2, 1, true}),
    [](const ::testing::TestParamInfo<FullCase>& case_info) { return case_info.param.name; });

}  // namespace
