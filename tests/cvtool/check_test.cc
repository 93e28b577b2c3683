// End to end: cvtool check on a system made by cvtool init, with a clean
// MERVASK.CFG and a table of broken ones and the report each must give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cvtool/run.h"

namespace {

class CvtoolCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs_ = tmp_.path("bbs");
    // Each test works on a fresh system made by cvtool init in bbs_, beside the in, bad, out and
    // bin directories that the clean configuration names.
    ASSERT_EQ(cvtool(tmp_.dir(), {"init", bbs_}).rc, 0);
    for (const char* d : {"in", "bad", "out", "bin"})
      std::filesystem::create_directory(tmp_.path(d));
    // The archivers the templates name: only their presence on PATH is checked.
    for (const char* tool : {"zip", "unzip"}) {
      // Mode 0755 makes the scripts executable; bin is the only PATH entry the check searches.
      write_file(tmp_.path("bin/") + tool, "#!/bin/sh\n");
      ::chmod((tmp_.path("bin/") + tool).c_str(), 0755);
    }
  }

  // The lines of a clean MERVASK.CFG.
  std::vector<std::string> clean() const {
    return {"; a comment",
            "LOGPATH " + tmp_.path("mervask.log"),
            "NODE 2:250/10",
            "MAILPATH " + tmp_.path("in"),
            "BADECHO " + tmp_.path("bad"),
            "OUTBOUND " + tmp_.path("out"),
            "NETMAIL 1",
            "PACK ZIP zip -j -q $ARCNAME $FILENAME",
            "UNPACK ZIP unzip -o -j $ARCNAME",
            "FORWARD-INFO",
            "2:250/20 ZIP PW secret",
            "0:0/0 ZIP"};
  }

  static std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
  }

  run_result check(const std::vector<std::string>& extra_env = {}) {
    // PATH holds only bin and CORVANE is empty, so a CVCONFIG.000 outside bbs_ is found only when
    // a test passes CORVANE.
    std::vector<std::string> env = {"PATH=" + tmp_.path("bin"), "CORVANE="};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return cvtool(tmp_.dir(), {"check", bbs_}, env);
  }

  TempDir tmp_;
  std::string bbs_;
};

TEST_F(CvtoolCheck, CleanSystemIsOk) {
  write_file(bbs_ + "/MERVASK.CFG", join(clean()));
  run_result r = check();
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");
  // DIR defaults to the current directory.
  run_result here = cvtool(bbs_, {"check"}, {"PATH=" + tmp_.path("bin"), "CORVANE="});
  EXPECT_EQ(here.rc, 0) << here.out;
  EXPECT_EQ(here.out, "ok\n");
}

TEST_F(CvtoolCheck, LastLineWithoutLineEndCounts) {
  std::string text = join(clean());
  text.pop_back();  // "0:0/0 ZIP" ends the file without a line end
  write_file(bbs_ + "/MERVASK.CFG", text);
  run_result r = check();
  EXPECT_EQ(r.rc, 0) << r.out;
}

TEST_F(CvtoolCheck, EveryProblemIsReportedWithItsLine) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;  // of the clean lines
    std::vector<std::string> report;                      // lines before the count
  };
  const std::string in = tmp_.path("in");
  const std::vector<Case> cases = {
      {"unknown keyword",
       [](auto& l) { l.insert(l.begin() + 7, "FOO bar"); },
       {"MERVASK.CFG:8: unknown keyword FOO"}},
      {"tab separator",
       [&](auto& l) { l[3] = "MAILPATH\t" + in; },
       {"MERVASK.CFG:4: tab in the line; words are separated by blanks",
        "MERVASK.CFG: no MAILPATH line"}},
      {"bad address",
       [](auto& l) { l[2] = "NODE 2:250"; },
       {"MERVASK.CFG:3: bad address '2:250' after NODE (zone:net/node)"}},
      {"missing NODE", [](auto& l) { l.erase(l.begin() + 2); }, {"MERVASK.CFG: no NODE line"}},
      {"NETMAIL 0",
       [](auto& l) { l[6] = "NETMAIL 0"; },
       {"MERVASK.CFG:7: NETMAIL needs an area number from 1 to 65535"}},
      {"missing directory",
       [&](auto& l) { l[5] = "OUTBOUND " + tmp_.path("nowhere"); },
       {"MERVASK.CFG:6: OUTBOUND directory '" + tmp_.path("nowhere") + "/' does not exist"}},
      {"directory that is a file",
       [&](auto& l) {
         write_file(tmp_.path("afile"), "x");
         l[4] = "BADECHO " + tmp_.path("afile");
       },
       {"MERVASK.CFG:5: BADECHO directory '" + tmp_.path("afile") + "/' is not a directory"}},
      {"log in a missing directory",
       [&](auto& l) { l[1] = "LOGPATH " + tmp_.path("no/m.log"); },
       {"MERVASK.CFG:2: directory of the log '" + tmp_.path("no/") + "' does not exist"}},
      {"archiver not on PATH",
       [](auto& l) { l[7] = "PACK ZIP pkzip -a $ARCNAME $FILENAME"; },
       {"MERVASK.CFG:8: archiver 'pkzip' of PACK ZIP not found on PATH"}},
      {"two blanks before the archive",
       [](auto& l) { l[8] = "UNPACK  ZIP unzip $ARCNAME"; },
       {"MERVASK.CFG:9: unknown archive type after UNPACK (ZIP, ZOO, PAK, ARC, ARJ, LHA, LZH, "
        "after one blank)"}},
      {"LOGPATH twice",
       [](auto& l) { l.insert(l.begin() + 2, "LOGPATH other.log"); },
       {"MERVASK.CFG:3: LOGPATH given a second time"}},
      {"no default node",
       [](auto& l) { l.pop_back(); },
       {"MERVASK.CFG:10: FORWARD-INFO has no 0:0/0 default line for nodes without a line of "
        "their own"}},
      {"node archiver without PACK",
       [](auto& l) { l[10] = "2:250/20 ARJ PW secret"; },
       {"MERVASK.CFG:11: packed with ARJ but there is no PACK ARJ line"}},
      {"bad node address",
       [](auto& l) { l[10] = "2:250 ZIP"; },
       {"MERVASK.CFG:11: bad address '2:250' (zone:net/node)"}},
      {"missing password",
       [](auto& l) { l[10] = "2:250/20 ZIP PW"; },
       {"MERVASK.CFG:11: PW without a password"}},
      {"bad BT type",
       [](auto& l) { l[10] = "2:250/20 ZIP BT fast"; },
       {"MERVASK.CFG:11: unknown BT type (NORMAL, HOLD, CRASH, DIRECT)"}},
      {"no FORWARD-INFO",
       [](auto& l) { l.resize(9); },
       {"MERVASK.CFG: no FORWARD-INFO section and no MERVASK.FWD of an earlier run: outbound "
        "packets cannot be packed"}},
      {"several at once",
       [](auto& l) {
         // Two independent errors are both reported, in line order.
         l[2] = "NODE x";
         l[10] = "2:250/20 LHA";
       },
       {"MERVASK.CFG:3: bad address 'x' after NODE (zone:net/node)",
        "MERVASK.CFG:11: packed with LHA but there is no PACK LHA line"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = clean();
    c.edit(lines);
    write_file(bbs_ + "/MERVASK.CFG", join(lines));
    run_result r = check();
    EXPECT_EQ(r.rc, 1);
    std::string expected = join(c.report);
    // The count line ends the output: "1 problem found" for one, "N problems found" otherwise.
    expected += std::to_string(c.report.size()) +
                (c.report.size() == 1 ? " problem" : " problems") + " found\n";
    EXPECT_EQ(r.out, expected);
    // The forward line's password must never appear in the report.
    EXPECT_EQ(r.out.find("secret"), std::string::npos);
  }
}

TEST_F(CvtoolCheck, SystemConfigurationAndControlFileThatAreNotThere) {
  run_result no_cfg = check();
  EXPECT_EQ(no_cfg.rc, 1);
  EXPECT_EQ(no_cfg.out,
            "MERVASK.CFG: cannot be read: No such file or directory\n1 problem found\n");

  write_file(bbs_ + "/MERVASK.CFG", join(clean()));
  std::string record = read_file(bbs_ + "/CVCONFIG.000");
  // Cuts one byte off the configuration record: 4427 bytes instead of the 4428 this version
  // writes.
  write_file(bbs_ + "/CVCONFIG.000", record.substr(0, 4427));
  run_result short_record = check();
  EXPECT_EQ(short_record.rc, 1);
  EXPECT_EQ(short_record.out,
            "CVCONFIG.000: 4427 bytes, not a configuration record of this version (4428 bytes)\n"
            "1 problem found\n");

  std::filesystem::remove(bbs_ + "/CVCONFIG.000");
  run_result missing = check();
  EXPECT_EQ(missing.rc, 1);
  EXPECT_EQ(missing.out,
            "CVCONFIG.000: not found here, on PATH or in the CORVANE directory\n1 problem found\n");

  // Found through CORVANE, like mervask does; its message base is checked.
  write_file(tmp_.path("CVCONFIG.000"), record);
  // CORVANE names the temp directory that now holds the intact record.
  run_result corvane = check({"CORVANE=" + tmp_.path("")});
  EXPECT_EQ(corvane.rc, 0) << corvane.out;
  // Removing MSGTXT.CV from bbs_ makes the message base named by the record found through CORVANE
  // fail the check.
  std::filesystem::remove(bbs_ + "/MSGTXT.CV");
  run_result no_text = check({"CORVANE=" + tmp_.path("")});
  EXPECT_EQ(no_text.rc, 1);
  EXPECT_EQ(no_text.out, tmp_.path("CVCONFIG.000") + ": message base directory '" + bbs_ +
                             "/' has no MSGTXT.CV (cvtool init makes one)\n1 problem found\n");
}

}  // namespace
