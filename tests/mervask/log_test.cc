#include "mervask/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "mervask/cntl.h"
#include "tests/mervask/fakes.h"
#include "tests/mervask/test_dir.h"

namespace {

using testing_dir::TempDir;

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    std::memset(&mailcfg, 0, sizeof mailcfg);
  }
  void TearDown() override { std::memset(&mailcfg, 0, sizeof mailcfg); }
  void use_log(const std::string& path) {
    std::snprintf(mailcfg.log_path, sizeof mailcfg.log_path, "%s", path.c_str());
  }
  TempDir dir_;
};

TEST(LogTexts, DateAndTimeOfTheCalendarText) {
  EXPECT_EQ(date_of_calendar_text("Thu Dec  5 14:07:09 1991\n"), "Thu Dec 5 1991");
  EXPECT_EQ(date_of_calendar_text("Mon Jan 13 00:00:01 2025\n"), "Mon Jan 13 2025");
  EXPECT_EQ(time_of_calendar_text("Thu Dec  5 14:07:09 1991\n"), "14:07:09");
  EXPECT_FALSE(date_of_calendar_text("Thu Dec  5 14:07:09"));
  EXPECT_FALSE(date_of_calendar_text(""));
  EXPECT_FALSE(time_of_calendar_text("Thu Dec 5"));
}

TEST(LogTexts, TodaysTextsHaveTheirShapes) {
  EXPECT_TRUE(
      std::regex_match(log_date(), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}")))
      << log_date();
  EXPECT_TRUE(std::regex_match(log_time(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << log_time();
}

TEST_F(Log, NoLogPathMeansNoLog) {
  testing_dir::ChangeDir cd(dir_.path());
  EXPECT_EQ(init_log(), 1);
  EXPECT_EQ(log_entry("nothing %d", 1), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(Log, SeparatorThenEntries) {
  use_log(dir_ / "mervask.log");
  EXPECT_EQ(init_log(), 0);
  EXPECT_EQ(log_entry("Tossed %d of %s", 3, "4"), 0);
  logprintf("second");
  std::string log = testing_dir::read_file(dir_ / "mervask.log");
  EXPECT_TRUE(std::regex_match(
      log, std::regex("\n----------  [A-Z][a-z]{2} [A-Z][a-z]{2} [1-9][0-9]? [0-9]{4}, MERVASK\n"
                      "  [0-9]{2}:[0-9]{2}:[0-9]{2}  Tossed 3 of 4\n"
                      "  [0-9]{2}:[0-9]{2}:[0-9]{2}  second\n")))
      << log;
}

TEST_F(Log, ExistingLogGrows) {
  use_log(dir_ / "mervask.log");
  testing_dir::write_file(dir_ / "mervask.log", "old content\n");
  init_log();
  logprintf("new");
  std::string log = testing_dir::read_file(dir_ / "mervask.log");
  EXPECT_EQ(log.rfind("old content\n\n----------  ", 0), 0u) << log;
  EXPECT_NE(log.find("  new\n"), std::string::npos);
}

TEST_F(Log, MissingDirectoryDropsEntriesSilently) {
  use_log(dir_ / "nodir/mervask.log");
  EXPECT_EQ(init_log(), 0);
  EXPECT_EQ(log_entry("lost"), 0);
  EXPECT_FALSE(testing_dir::file_exists(dir_ / "nodir"));
}

TEST_F(Log, LockHeldElsewhereDropsTheEntry) {
  use_log(dir_ / "mervask.log");
  testing_dir::write_file(dir_ / "mervask.log", "");
  int fd = ::open((dir_ / "mervask.log").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(log_entry("while locked"), 0);
  ::close(fd);
  EXPECT_EQ(log_entry("after"), 0);
  std::string log = testing_dir::read_file(dir_ / "mervask.log");
  EXPECT_EQ(log.find("while locked"), std::string::npos);
  EXPECT_NE(log.find("after"), std::string::npos);
}

TEST_F(Log, LongMessageIsCutTo212Characters) {
  use_log(dir_ / "mervask.log");
  log_entry("%s", std::string(400, 'm').c_str());
  std::string log = testing_dir::read_file(dir_ / "mervask.log");
  ASSERT_EQ(log.size(), 2 + 8 + 2 + 212 + 1u);
  EXPECT_EQ(log.substr(12), std::string(212, 'm') + "\n");
}

TEST_F(Log, AlertLightsTheLampPlaysEightTonesAndPauses) {
  EXPECT_EQ(alert(), 0);
  EXPECT_EQ(
      fakes::record().calls,
      (std::vector<std::string>{"_error(1)", "tone(960,250)", "tone(1040,250)", "tone(800,250)",
                                "tone(1240,250)", "tone(1040,250)", "tone(800,250)",
                                "tone(1240,250)", "tone(960,250)", "speaker_off", "pause(2000)"}));
}

TEST(LogMask, PasswordsAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"2:250/10 ZIP PW secret BT crash", "2:250/10 ZIP PW ******** BT crash"},
      {"2:250/10 ZIP pw s BT", "2:250/10 ZIP pw ******** BT"},
      {"2:250/10 ZIP PW", "2:250/10 ZIP PW"},
      {"1:1/1 ZIP PW  a PW b", "1:1/1 ZIP PW  ******** PW ********"},
      {"NODE 2:250/10", "NODE 2:250/10"},
      {"PWD x", "PWD x"},
      {" ", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_passwords(c.in), c.out) << c.in;
}

TEST_F(Log, ConfigErrorLogsTheMaskedLineAndExitsWith1) {
  use_log(dir_ / "mervask.log");
  EXPECT_EXIT(config_error("Invalid Binkley packet type", "2:250/10 ZIP PW hush BT x"),
              ::testing::ExitedWithCode(1), "");
  std::string log = testing_dir::read_file(dir_ / "mervask.log");
  EXPECT_NE(log.find("  Error reading config\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Invalid Binkley packet type:2:250/10 ZIP PW ******** BT x,\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("hush"), std::string::npos);
}

TEST_F(Log, UnformattableMessageExitsWith225) {
  use_log(dir_ / "mervask.log");
  // A wide character that the C locale cannot encode makes the format fail.
  EXPECT_EXIT(log_entry("%lc", static_cast<wint_t>(0x263A)), ::testing::ExitedWithCode(225), "");
}

}  // namespace
