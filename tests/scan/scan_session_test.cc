// The scan run inside this process's death-test children (the mail
// processor's own modules, its control file and message base):
// - a fatal error inside an area: the areas finished before it keep their new
//   marks and their messages, the failing area's messages are taken back out
//   of the packets and its mark stays, so the next scan sends each message
//   exactly once (the open-file limit is cut so that the second destination's
//   packet cannot be created);
// - the status screen's cells after a whole scan.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "bfiles/areas.h"
#include "bfiles/header.h"
#include "bfiles/host.h"
#include "bfiles/text.h"
#include "fidonet/pkt.h"
#include "mervask/cntl.h"
#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/outjournal.h"
#include "mervask/pacing.h"
#include "mervask/runlock.h"
#include "mervask/scan.h"
#include "mervask/screen.h"
#include "mervask/session.h"
#include "mervask/work.h"
#include "platform/screen/screen.h"
#include "tests/scan/scan_helpers.h"

namespace scantest {
namespace {

// In the child: the session up to the operation, then the scan with one free
// file handle (the first packet takes it; the second packet cannot be made).
[[noreturn]] void scan_with_one_free_handle(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) std::exit(90);
  bfiles::set_host(&mervask::database_host());
  mervask::set_screen_shown(false);
  mervask::front_end();
  get_cntl_file();
  run_operation().flags[SESSION_OPERATION] = OPERATION_SCAN;
  // The base's files connect at their first operation: made to do so before
  // the handles run out.
  uint32_t count = 0, low = 0, high = 0;
  header_numbers(&count, &low, &high);
  get_text(1);
  get_first_areas();
  // Exactly one free handle: every free one below the highest in use is filled
  // first (a sanitizer runtime may leave such a hole), then the limit is set just
  // above the next one.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
  }
  int probe = dup(0);
  while (probe >= 0 && probe < highest) probe = dup(0);
  if (probe < 0) std::exit(92);
  close(probe);
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  int spare = 1;
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer the run takes one more handle on the way (seen, not
  // explained): without it the first area could not be exported either.
  spare = 2;
#endif
  lim.rlim_cur = static_cast<rlim_t>(probe + spare);
  if (setrlimit(RLIMIT_NOFILE, &lim) != 0) std::exit(91);
  // As main does after a fatal path; no session end was owed here.
  if (auto code = mervask::fatal_code([] { scanbase(); })) {
    mervask::take_back_work();
    finish_outbound_journal();
    release_run_lock();
    std::exit(*code);
  }
  std::exit(0);
}

TEST(ScanAbort, AFatalErrorInsideAnAreaTakesItsExportBack) {
  GTEST_FLAG_SET(death_test_style, "fast");
  System sys;
  sys.write_config();
  RunResult r = sys.cvtool("area add AAA --name Aaa --links 2:250/20");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string a = post_ok(sys, "AAA", "First area\n");
  std::string t = post_ok(sys, "TEST", "Second area\n");

  EXPECT_EXIT(scan_with_one_free_handle(sys.dir()), ::testing::ExitedWithCode(1), "");

  // AAA was finished: its mark moved and its message stays in 250/20's packet.
  EXPECT_EQ(sys.area("AAA").at("high_water"), a);
  EXPECT_EQ(sys.area("TEST").at("high_water"), "0");
  auto out = sys.outbound();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out.count("250/20"));
  ASSERT_EQ(out["250/20"].messages.size(), 1u);
  EXPECT_EQ(out["250/20"].messages[0].text.rfind("AREA:AAA\r", 0), 0u);

  // The next scan sends TEST's message once to each link, AAA's not again.
  for (const std::string& f : sys.list("out")) std::remove(sys.path("out/" + f).c_str());
  r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  out = sys.outbound();
  ASSERT_EQ(out.size(), 2u);
  for (auto& [dest, p] : out) {
    ASSERT_EQ(p.messages.size(), 1u) << dest;
    EXPECT_EQ(p.messages[0].text.rfind("AREA:TEST\rSecond area\r", 0), 0u) << dest;
  }
  EXPECT_EQ(sys.area("TEST").at("high_water"), t);
}

// In the child: a whole scan, then the status screen's cells are checked; the
// exit code tells the parent which check failed (0 when all held).
[[noreturn]] void scan_and_check_screen(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) std::exit(90);
  bfiles::set_host(&mervask::database_host());
  mervask::set_screen_shown(false);
  mervask::keep_status_screen(true);
  mervask::front_end();
  get_cntl_file();
  run_operation().flags[SESSION_OPERATION] = OPERATION_SCAN;
  scanbase();
  // The walk ends on ZZZ, an area without links: shown all the same.
  std::string line = screen::read_text(24, 26, 24, 78);
  if (line.rfind(" Processing Zzz:", 0) != 0) {
    std::fprintf(stderr, "message line: [%s]\n", line.c_str());
    std::exit(2);
  }
  if (screen::attr_at(24, 26) != 0x1F) std::exit(3);
  // The SCAN lamp (row 3 of the Stats panel) is lit.
  int top = screen::window_top(mervask::two), left = screen::window_left(mervask::two);
  if (screen::char_at(top + 3, left + 11) != 0xFE) std::exit(4);
  if (screen::attr_at(top + 3, left + 11) != 0x7C) std::exit(5);
  std::exit(0);
}

TEST(ScanScreen, TheLastAreaShownIsOneWithoutLinksAndTheScanLampIsLit) {
  GTEST_FLAG_SET(death_test_style, "fast");
  System sys;
  sys.write_config();
  RunResult r = sys.cvtool("area add ZZZ --name Zzz");
  ASSERT_EQ(r.status, 0) << r.output;
  post_ok(sys, "ZZZ", "Stays here\n");
  EXPECT_EXIT(scan_and_check_screen(sys.dir()), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(contains(sys.log(), "Scanning AREA #5 ")) << sys.log();
  EXPECT_TRUE(contains(sys.log(), "Scan started")) << sys.log();
  EXPECT_EQ(sys.area("ZZZ").at("high_water"), "0");
}

}  // namespace
}  // namespace scantest
