/*
 * Tests the log module: date and time texts cut from a calendar string, the separator and entry
 * layout written to the file at log_path, and the cases of no path, a missing directory or a lock
 * held elsewhere. It also covers the cut of long messages, the alert sequence seen through the
 * fakes, password masking and the two fatal exits. The Log fixture resets the fakes and zeroes the
 * shared mailcfg before and after each test, so log_path is empty unless use_log sets it. Without
 * that, a later test could write into a removed temp directory. is_date_text and is_time_text
 * check only the shape of a text, so they also work on today's date and time.
 */
#include "mervask/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mervask/cntl.h"
#include "mervask/fatal.h"
#include "tests/mervask/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

using support::TempDir;

// False for an empty string, so an empty word left by two adjacent blanks fails every all_of
// check.
bool all_of(std::string_view s, int (*kind)(int)) {
  for (char c : s)
    if (!kind(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

// "Thu Dec 5 1991": day of month without leading blank or zero.
bool is_date_text(std::string_view s) {
  // Splits at each single blank; the loop runs until i passes size, so a trailing blank adds an
  // empty last word. Example: "Thu Dec  5 1991" gives five words, one of them empty, and fails the
  // count of four.
  std::vector<std::string_view> w;
  for (std::size_t i = 0; i <= s.size();) {
    std::size_t end = std::min(s.find(' ', i), s.size());
    w.push_back(s.substr(i, end - i));
    i = end + 1;
  }
  // w[2][0] is read only after all_of has proved w[2] non-empty, so "05" is rejected by the
  // leading-zero test and not by its length.
  return w.size() == 4 && w[0].size() == 3 && std::isupper(w[0][0]) &&
         all_of(w[0].substr(1), islower) && w[1].size() == 3 && std::isupper(w[1][0]) &&
         all_of(w[1].substr(1), islower) && w[2].size() <= 2 && all_of(w[2], isdigit) &&
         w[2][0] != '0' && w[3].size() == 4 && all_of(w[3], isdigit);
}

// "14:07:09"
bool is_time_text(std::string_view s) {
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && all_of(s.substr(0, 2), isdigit) &&
         all_of(s.substr(3, 2), isdigit) && all_of(s.substr(6, 2), isdigit);
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    std::memset(&writable_config().mailcfg, 0, sizeof writable_config().mailcfg);
  }
  void TearDown() override {
    std::memset(&writable_config().mailcfg, 0, sizeof writable_config().mailcfg);
  }
  // snprintf bounds the copy to the size of log_path and always terminates it.
  void use_log(const std::string& path) {
    std::snprintf(writable_config().mailcfg.log_path, sizeof writable_config().mailcfg.log_path,
                  "%s", path.c_str());
  }
  TempDir dir_;
};

TEST(LogTexts, DateAndTimeOfTheCalendarText) {
  // The double blank before a one-digit day becomes one blank, and the trailing newline is
  // dropped.
  EXPECT_EQ(date_of_calendar_text("Thu Dec  5 14:07:09 1991\n"), "Thu Dec 5 1991");
  EXPECT_EQ(date_of_calendar_text("Mon Jan 13 00:00:01 2025\n"), "Mon Jan 13 2025");
  EXPECT_EQ(time_of_calendar_text("Thu Dec  5 14:07:09 1991\n"), "14:07:09");
  // A text that ends before the year, or an empty one, gives no date; a text too short to reach
  // the time gives no time.
  EXPECT_FALSE(date_of_calendar_text("Thu Dec  5 14:07:09"));
  EXPECT_FALSE(date_of_calendar_text(""));
  EXPECT_FALSE(time_of_calendar_text("Thu Dec 5"));
}

TEST(LogTexts, TodaysTextsHaveTheirShapes) {
  // Today's texts are checked only for shape, since their values change from run to run.
  EXPECT_TRUE(is_date_text(log_date())) << log_date();
  EXPECT_TRUE(is_time_text(log_time())) << log_time();
  EXPECT_TRUE(is_date_text("Thu Dec 5 1991"));
  EXPECT_FALSE(is_date_text("Thu Dec  5 1991"));
  EXPECT_FALSE(is_date_text("Thu Dec 05 1991"));
}

TEST_F(Log, NoLogPathMeansNoLog) {
  support::ChangeDir cd(dir_.path());
  // With no log path both calls answer 1 and nothing is created in the directory.
  EXPECT_EQ(init_log(), 1);
  EXPECT_EQ(log_entry("nothing %d", 1), 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(Log, SeparatorThenEntries) {
  use_log(dir_ / "mervask.log");
  // init_log writes the separator once, and log_entry and logprintf each add one entry; log_entry
  // answers 0 when the entry is written.
  EXPECT_EQ(init_log(), 0);
  EXPECT_EQ(log_entry("Tossed %d of %s", 3, "4"), 0);
  logprintf("second");
  std::string log = support::read_file(dir_ / "mervask.log");
  // "\n----------  <date>, MERVASK\n" then "  <time>  <message>\n" per entry.
  const std::string head = "\n----------  ";
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  // ", MERVASK\n" is 10 characters long, hence end + 10 as the start of the entries.
  std::size_t end = log.find(", MERVASK\n");
  ASSERT_NE(end, std::string::npos) << log;
  EXPECT_TRUE(is_date_text(log.substr(head.size(), end - head.size()))) << log;
  std::string entries = log.substr(end + 10);
  // Each entry costs 12 characters besides its text: two blanks, eight of time, two blanks. Here
  // 24 + 21 = 45 bytes, and the second entry starts at 12 + 14 = 26.
  ASSERT_EQ(entries.size(), 2 * 12 + std::string("Tossed 3 of 4\nsecond\n").size()) << log;
  EXPECT_EQ(entries.substr(0, 2), "  ");
  EXPECT_TRUE(is_time_text(entries.substr(2, 8))) << log;
  EXPECT_EQ(entries.substr(10, 16), "  Tossed 3 of 4\n");
  EXPECT_EQ(entries.substr(26, 2), "  ");
  EXPECT_TRUE(is_time_text(entries.substr(28, 8))) << log;
  EXPECT_EQ(entries.substr(36), "  second\n");
}

TEST_F(Log, ExistingLogGrows) {
  use_log(dir_ / "mervask.log");
  support::write_file(dir_ / "mervask.log", "old content\n");
  init_log();
  logprintf("new");
  std::string log = support::read_file(dir_ / "mervask.log");
  // The old content is kept, and the separator's leading newline leaves a blank line after it.
  EXPECT_EQ(log.rfind("old content\n\n----------  ", 0), 0u) << log;
  EXPECT_NE(log.find("  new\n"), std::string::npos);
}

TEST_F(Log, MissingDirectoryDropsEntriesSilently) {
  use_log(dir_ / "nodir/mervask.log");
  // init_log still answers 0 and entries vanish; the missing directory is not created.
  EXPECT_EQ(init_log(), 0);
  EXPECT_EQ(log_entry("lost"), 0);
  EXPECT_FALSE(support::file_exists(dir_ / "nodir"));
}

TEST_F(Log, LockHeldElsewhereDropsTheEntry) {
  use_log(dir_ / "mervask.log");
  support::write_file(dir_ / "mervask.log", "");
  int fd = ::open((dir_ / "mervask.log").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so this separate open conflicts with the
  // log's own lock even in the same process. log_entry answers 0 but drops the entry, and the test
  // would hang if it waited for the lock.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(log_entry("while locked"), 0);
  ::close(fd);
  // After the lock is released the next entry is written; init_log was never called, so no
  // separator precedes it.
  EXPECT_EQ(log_entry("after"), 0);
  std::string log = support::read_file(dir_ / "mervask.log");
  EXPECT_EQ(log.find("while locked"), std::string::npos);
  EXPECT_NE(log.find("after"), std::string::npos);
}

TEST_F(Log, LongMessageIsCutTo212Characters) {
  use_log(dir_ / "mervask.log");
  log_entry("%s", std::string(400, 'm').c_str());
  std::string log = support::read_file(dir_ / "mervask.log");
  // No init_log here, so the file holds one entry: a 2 + 8 + 2 prefix, 212 of the 400 characters
  // and a newline, 225 bytes in all.
  ASSERT_EQ(log.size(), 2 + 8 + 2 + 212 + 1u);
  EXPECT_EQ(log.substr(12), std::string(212, 'm') + "\n");
}

TEST_F(Log, AlertLightsTheLampPlaysEightTonesAndPauses) {
  // alert answers 0. The fakes must see the lamp, eight tones of 250 ms, speaker off and a 2000 ms
  // pause, in exactly this order.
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
  // Rule shown by the cases: the word after PW, in either case, becomes eight stars whatever its
  // length. PW with nothing after it stays as it is, extra blanks are kept, each PW is masked, and
  // PWD does not count as PW.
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
  // config_error logs a fixed heading, then the message, a colon, the masked line and a trailing
  // comma, and exits with 1.
  EXPECT_EQ(mervask::fatal_code(
                [] { config_error("Invalid Binkley packet type", "2:250/10 ZIP PW hush BT x"); }),
            1);
  std::string log = support::read_file(dir_ / "mervask.log");
  EXPECT_NE(log.find("  Error reading config\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Invalid Binkley packet type:2:250/10 ZIP PW ******** BT x,\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("hush"), std::string::npos);
}

TEST_F(Log, UnformattableMessageExitsWith225) {
  // 225 is the exit code when the message cannot be formatted.
  use_log(dir_ / "mervask.log");
  // A wide character that the C locale cannot encode makes the format fail.
  EXPECT_EQ(mervask::fatal_code([] { log_entry("%lc", static_cast<wint_t>(0x263A)); }), 225);
}

}  // namespace
