/*
 * Checks that console output goes, one finished line at a time, to the status screen's message
 * line once console_to_message_line is the sink, and to stdout otherwise. SetUp keeps the status
 * screen and brings up the front end with painting off. TearDown removes the sink and resets the
 * screen so later tests print to stdout again.
 */
#include "mervask/console_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "bfiles/console.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "platform/screen/screen.h"

namespace mervask {
namespace {

std::string message_line() {
  // Row 24, columns 26 to 60: the stretch of the message line these tests read.
  return screen::read_text(24, 26, 24, 60);
}

class ConsoleLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_shown(false);
    keep_status_screen(true);
    screen::reset();
    reset_status_screen();
    front_end();
  }
  void TearDown() override {
    set_console_sink(nullptr);
    set_screen_shown(false);
    keep_status_screen(false);
    screen::reset();
    reset_status_screen();
  }
};

TEST_F(ConsoleLinesTest, FinishedLinesReachTheMessageLineOneAtATime) {
  set_console_sink(console_to_message_line);
  console_printf("Get First: at line %d", 12);
  // Not shown until the line ends.
  EXPECT_EQ(message_line().find("Get First"), std::string::npos);
  console_write("\n==>File not found.<=\n");
  EXPECT_EQ(message_line().substr(0, 20), "==>File not found.<=");
  EXPECT_EQ(screen::attr_at(24, 26), 0x1F);
}

TEST_F(ConsoleLinesTest, TakenOnlyWhenTheScreenIsShown) {
  // While the screen is not shown, take_console_lines installs no sink, so output still reaches
  // stdout.
  take_console_lines();
  testing::internal::CaptureStdout();
  console_write("plain\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain\n");

  set_screen_shown(true);
  take_console_lines();
  set_screen_shown(false);  // no painting in the test; the grid still changes
  testing::internal::CaptureStdout();
  console_write("on the screen\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(message_line().substr(0, 13), "on the screen");
}

TEST_F(ConsoleLinesTest, StdoutAgainOnceTheScreenIsClosed) {
  set_console_sink(console_to_message_line);
  console_write("half a ");
  // Closing every screen sends output back to stdout; the unfinished "half a " is printed joined
  // to the rest of its line.
  screen::close_all();
  testing::internal::CaptureStdout();
  console_write("line\n");
  console_write("next\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "half a line\nnext\n");
}

}  // namespace
}  // namespace mervask
