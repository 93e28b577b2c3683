/*
 * Tests of the KELVO session screen against the recording screen in platform/screen. They cover
 * the palette table and the title, background, main box and message bar that initialize draws.
 * They also cover the log window fed by redirected console output, the menu and CD-ROM prompt
 * answered from queued keys, restoring the screen, log-off and the host's path fixing. Each
 * fixture test starts from a reset screen and an empty key queue and ends with the redirects
 * undone.
 */
#include "kelvo/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bfiles/console.h"
#include "kelvo/console_redirect.h"
#include "kelvo/host.h"
#include "platform/screen/keys.h"

namespace {

class SessionTest : public ::testing::Test {
 protected:
  // The globals the prompts set are cleared here, so one test's answers cannot leak into the next.
  void SetUp() override {
    screen::reset();
    screen::clear_key_queue();
    zero = one = two = three = log_window = 0;
    cd_rom = 0;
    cd_rom_directory[0] = '\0';
  }
  void TearDown() override {
    end_stdout_redirect();
    screen::end_redirect();
    // A key still queued means a test fed more input than the code under test read.
    EXPECT_FALSE(screen::key_queued());
    screen::clear_key_queue();
  }
  // initialize without keeping standard output in the log window, so the
  // test's own reports stay on the real one.
  void start() {
    initialize();
    end_stdout_redirect();
  }
};

TEST_F(SessionTest, PaletteCodes) {
  build_attr();
  struct Case {
    int code;
    uint8_t pc;
  } cases[] = {{29, 0x0C},  {33, 0x10},  {42, 0x19}, {47, 0x1E}, {48, 0x1F},
               {130, 0x71}, {141, 0x7C}, {17, 0x00}, {144, 0x7F}};
  // Codes above 16 follow 16*(b+1)+f+1 for background b and foreground f; 29 is b 0, f 12, giving
  // 0x0C, and 144 is b 7, f 15, giving 0x7F.
  for (const auto& c : cases) EXPECT_EQ(attr(c.code), c.pc) << c.code;
  for (int b = 0; b < 8; ++b)
    for (int f = 0; f < 16; ++f) EXPECT_EQ(attr(16 * (b + 1) + f + 1), 16 * b + f);
  // The kit's own defaults stay.
  EXPECT_EQ(attr(1), 0x71);
  EXPECT_EQ(attr(5), 0x4F);
  EXPECT_EQ(attr(9), 0x17);
}

TEST_F(SessionTest, NetworkLineWithoutConnection) {
  EXPECT_STREQ(network_line(), "DOS Single-User Environment");
}

TEST_F(SessionTest, InitializeBuildsTheScreen) {
  start();
  // Title box: frame at rows 0..3, texts in blue on light grey.
  EXPECT_EQ(screen::char_at(0, 0), 0xDA);
  EXPECT_EQ(screen::attr_at(0, 0), 0x71);
  EXPECT_EQ(screen::read_text(1, 2, 1, 47), " KELVO 1.00     Ra to Corvane file Conversion ");
  EXPECT_EQ(screen::attr_at(1, 3), 0x71);
  // Only the length and the blank and colon positions are checked, since the text depends on the
  // clock.
  std::string date = screen::read_text(1, 53, 1, 76);
  EXPECT_EQ(date.size(), 24u);
  EXPECT_EQ(date[3], ' ');
  EXPECT_EQ(date[7], ' ');
  EXPECT_EQ(date[13], ':');
  EXPECT_EQ(screen::read_text(2, 26, 2, 52), "DOS Single-User Environment");
  // Background: light shade.
  EXPECT_EQ(screen::char_at(4, 0), 0xB0);
  EXPECT_EQ(screen::attr_at(4, 0), 0x17);
  // Main box: frame in yellow on blue, inside light blue on blue.
  EXPECT_EQ(screen::char_at(6, 1), 0xDA);
  EXPECT_EQ(screen::attr_at(6, 1), 0x1E);
  EXPECT_EQ(screen::attr_at(7, 2), 0x19);
  // Message bar: black on blue.
  EXPECT_EQ(screen::attr_at(24, 0), 0x10);
  EXPECT_EQ(screen::attr_at(24, 79), 0x10);
  // The log window is hidden until something is logged.
  EXPECT_NE(screen::attr_at(7, 4), 0x0C);
  kelvo_host().log("anything");
  EXPECT_EQ(screen::char_at(7, 4), 0xDA);
  EXPECT_EQ(screen::attr_at(7, 4), 0x0C);
}

TEST_F(SessionTest, ConsoleOutputScrollsInTheLogWindow) {
  initialize();
  console_printf("Creating Area #%d %s\n", 2, "Games");
  console_write("\xFE NEWUPLOADS\n");
  end_stdout_redirect();
  show_log();
  // read_text bounds are inclusive: columns 5 to 25 are 21 characters, so the line shows as far as
  // Game.
  EXPECT_EQ(screen::read_text(8, 5, 8, 25), "Creating Area #2 Game");
  EXPECT_EQ(screen::char_at(9, 5), 0xFE);
  EXPECT_EQ(screen::read_text(9, 7, 9, 16), "NEWUPLOADS");
}

TEST_F(SessionTest, MenuAnswers) {
  start();
  struct Case {
    std::vector<int> keys;
    int answer;
  } cases[] = {{{screen::kKeyEnter}, 1},
               {{screen::kKeyDown, screen::kKeyEnter}, 0},
               {{screen::kKeyEscape}, 0}};
  for (const auto& c : cases) {
    for (int k : c.keys) screen::queue_key(k);
    // Enter alone answers 1 and Down then Enter answers 0; Escape answers 0 as well.
    EXPECT_EQ(get_request(), c.answer);
  }
}

TEST_F(SessionTest, CdRomPromptTextsAndAnswers) {
  start();
  screen::queue_text("D:\\LISTS\n");
  cd_rom_prompt();
  EXPECT_STREQ(cd_rom_directory, "D:\\LISTS");
  EXPECT_EQ(cd_rom, 1);
  EXPECT_EQ(screen::read_text(7, 32, 7, 45), "CD-ROM Support");
  EXPECT_EQ(screen::attr_at(7, 32), 0x1E);
  EXPECT_EQ(screen::char_at(8, 2), 0xCD);
  EXPECT_EQ(screen::char_at(8, 76), 0xCD);
  EXPECT_EQ(screen::read_text(9, 4, 9, 71),
            "When using CD-ROMs you have specified a drive and subdirectory where");
  EXPECT_EQ(screen::attr_at(9, 4), 0x1F);
  EXPECT_EQ(screen::read_text(14, 4, 14, 19), "skip this prompt");
  EXPECT_EQ(screen::read_text(16, 4, 16, 34), "Path to CD-ROM FILES.BBS files:");
  EXPECT_EQ(screen::attr_at(16, 4), 0x1E);

  // An empty answer by Enter leaves CD-ROM support off.
  cd_rom_directory[0] = '\0';
  screen::queue_key(screen::kKeyEnter);
  cd_rom_prompt();
  EXPECT_EQ(cd_rom, 0);

  std::strcpy(cd_rom_directory, "X:\\");
  screen::queue_text("abc");
  // Escape drops the typed text and also empties the directory set beforehand.
  screen::queue_key(screen::kKeyEscape);
  cd_rom_prompt();
  EXPECT_EQ(cd_rom, 0);
  EXPECT_STREQ(cd_rom_directory, "");
}

TEST_F(SessionTest, ReturnScreenPutsTheScreenBack) {
  start();
  return_screen();
  EXPECT_EQ(screen::char_at(0, 0), ' ');
  EXPECT_EQ(screen::attr_at(0, 0), 0x07);
  EXPECT_EQ(screen::char_at(4, 0), ' ');
  EXPECT_EQ(screen::read_text(1, 2, 1, 12), "           ");
}

TEST_F(SessionTest, LogoffWaitsForAKeyAndEndsWithCodeFour) {
  // In the child, standard output is pointed at standard error so the matcher, which reads
  // standard error, sees the prompt; the queued key answers the wait.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        screen::queue_key('x');
        kelvo_host().log_off();
      },
      ::testing::ExitedWithCode(4), "\n     Press any key to ABORT\n");
}

TEST(HostFixpath, AppendsTheSeparatorTheTextUses) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\FILES", "C:\\FILES\\"},
               {"C:\\FILES\\", "C:\\FILES\\"},
               {"C:", "C:\\"},
               {"/srv/files", "/srv/files/"},
               {"/srv/files/", "/srv/files/"},
               {"", "/"},
               {"games", "games/"}};
  // The separator added is a backslash when the text holds one or is a bare drive, otherwise a
  // slash; an empty text becomes a lone slash.
  for (const auto& c : cases) {
    char buf[80];
    std::strcpy(buf, c.in);
    kelvo_host().fix_path(buf, sizeof buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  char full[4] = "abc";  // no room for the separator: left as it is
  kelvo_host().fix_path(full, sizeof full);
  EXPECT_STREQ(full, "abc");
}

}  // namespace
