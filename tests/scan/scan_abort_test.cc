// A scan that ends on a fatal error inside an area: the areas finished before
// it keep their new marks and their messages, the failing area's messages are
// taken back out of the packets and its mark stays, so the next scan sends
// each message exactly once.
//
// The session runs in a death-test child of this process (the mail
// processor's own modules, its control file and message base), with the
// open-file limit cut so that the second destination's packet cannot be
// created.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>

#include "mervask/cntl.h"
#include "mervask/pacing.h"
#include "mervask/pkt.h"
#include "mervask/scan.h"
#include "mervask/screen.h"
#include "mervask/session.h"
#include "tests/scan/scan_helpers.h"

namespace scantest {
namespace {

// In the child: the session up to the operation, then the scan with one free
// file handle (the first packet takes it; the second packet cannot be made).
[[noreturn]] void scan_with_one_free_handle(const std::string& dir) {
  if (chdir(dir.c_str()) != 0) std::exit(90);
  mervask::set_screen_shown(false);
  mervask::front_end();
  get_cntl_file();
  sessionprocess[SESSION_OPERATION] = OPERATION_SCAN;
  int probe = dup(0);
  close(probe);
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = static_cast<rlim_t>(probe + 1);
  if (setrlimit(RLIMIT_NOFILE, &lim) != 0) std::exit(91);
  scanbase();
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
  EXPECT_EQ(out["250/20"].messages[0].text.rfind("\x01"
                                                 "AREA:AAA\r\n",
                                                 0),
            0u);

  // The next scan sends TEST's message once to each link, AAA's not again.
  for (const std::string& f : sys.list("out")) std::remove(sys.path("out/" + f).c_str());
  r = scan(sys);
  ASSERT_EQ(r.status, 0) << r.output << sys.log();
  out = sys.outbound();
  ASSERT_EQ(out.size(), 2u);
  for (auto& [dest, p] : out) {
    ASSERT_EQ(p.messages.size(), 1u) << dest;
    EXPECT_EQ(p.messages[0].text.rfind("\x01"
                                       "AREA:TEST\r\nSecond area\r\n",
                                       0),
              0u)
        << dest;
  }
  EXPECT_EQ(sys.area("TEST").at("high_water"), t);
}

}  // namespace
}  // namespace scantest
