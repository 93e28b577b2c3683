/*
 * Checks the status screen the program draws into an in-memory grid of cells. Each test paints
 * through the program's own calls (front_end, the value, bar and lamp setters, wprintf and the DOS
 * window calls), then reads characters and attributes back by row and column. The fixture resets
 * the grid and status state before and after every test, and keeps the status screen on while no
 * terminal is shown, so drawing still reaches the grid. The batch test runs without that keep and
 * expects the grid to stay exactly as blank as it was before front_end. The last two suites cover
 * the counter resets and the pacing calls that batch mode skips.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>

#include "mervask/counters.h"
#include "mervask/fatal.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "platform/screen/cp437.h"

namespace mervask {
namespace {

using screen::attr_at;
using screen::char_at;

// read_text takes an inclusive end column, hence col + len - 1; for example, (0, 12, 51) reads
// columns 12 through 62.
std::string text_at(int row, int col, int len) {
  return screen::read_text(row, col, row, col + len - 1);
}
// The panel texts below are written in code page 437, while read_text is compared as UTF-8, so
// expected strings go through the same conversion before comparing.
std::string glyphs(std::string_view cp437) {
  return screen::cp437_to_utf8(cp437);
}

// Every cell of a run has this character and attribute.
::testing::AssertionResult run_is(int row, int col, int len, uint8_t ch, uint8_t attr) {
  for (int c = col; c < col + len; ++c) {
    if (char_at(row, c) != ch || attr_at(row, c) != attr) {
      return ::testing::AssertionFailure() << "cell " << row << "," << c << " is "
                                           << int(char_at(row, c)) << "/" << int(attr_at(row, c));
    }
  }
  return ::testing::AssertionSuccess();
}

// Counts filled bar cells from col onward and stops at the first cell whose character or attribute
// differs, or at max. Callers pass one more than the bar's width to show that the bar never grows
// past its frame.
int bar_cells(int row, int col, int max) {
  int n = 0;
  while (n < max && char_at(row, col + n) == 0xB2 && attr_at(row, col + n) == 0x7E) ++n;
  return n;
}

class StatusScreenTest : public ::testing::Test {
 protected:
  // keep_status_screen(true) must come before front_end so the screen is drawn into the grid even
  // though set_screen_shown(false) says no terminal is shown.
  void SetUp() override {
    set_screen_shown(false);
    keep_status_screen(true);
    screen::reset();
    reset_status_screen();
    front_end();
  }
  // Turning the keep off again matters for the tests outside this fixture, which expect nothing to
  // be drawn when no screen is shown.
  void TearDown() override {
    keep_status_screen(false);
    screen::reset();
    reset_status_screen();
  }
};

TEST_F(StatusScreenTest, FrameColumnsAndTitle) {
  // front_end must finish painting and hide the cursor before returning, so the tests read a
  // finished screen.
  EXPECT_FALSE(screen::painting());
  for (int row = 0; row <= 24; ++row) {
    EXPECT_EQ(char_at(row, 0), 0xDE) << row;
    EXPECT_EQ(attr_at(row, 0), 0x09) << row;
    EXPECT_EQ(char_at(row, 79), 0xDD) << row;
    EXPECT_EQ(attr_at(row, 79), 0x09) << row;
  }
  // The title starts at column 12 and runs for 51 cells, so it ends at column 62. The checks that
  // follow confirm that both of its ends share attribute 0x1F and that column 63 is blank on 0x10.
  EXPECT_EQ(text_at(0, 12, 51), "Mervask<tm> Professional Mail Handling System v1.00");
  EXPECT_TRUE(run_is(0, 12, 1, 'M', 0x1F));
  EXPECT_EQ(attr_at(0, 62), 0x1F);
  EXPECT_TRUE(run_is(0, 63, 1, ' ', 0x10));
  // The patterned background shows between the panels.
  EXPECT_TRUE(run_is(1, 1, 78, 0xB0, 0x7C));
  EXPECT_TRUE(run_is(9, 5, 1, 0xB0, 0x7C));
  EXPECT_FALSE(screen::cursor_visible());
}

struct FixedText {
  int row, col;
  uint8_t attr;
  const char* text;  // code page 437
};

// Each entry gives a text's row, column and attribute. Its length comes from strlen, and the
// attribute is checked at the first and last cell only.
TEST_F(StatusScreenTest, PanelTextsAtTheirPlaces) {
  const FixedText texts[] = {
      {2, 5, 0x17, "                             Mail Status                            "},
      {3, 5, 0x70, "  Total files    :                  Current file :"},
      {4, 5, 0x70, "  Total bytes    :                  Current area :"},
      {5, 5, 0x70, "  Estimated Time :                  Current msg# :"},
      {6, 5, 0x70, "  Batch Status   :"},
      {10, 60, 0x17, "    Stats    "},
      {12, 60, 0x70, " Tossing   \xFE "},
      {13, 60, 0x70, " Scanning  \xFE "},
      {14, 60, 0x70, " Dupe(s)   \xFE "},
      {15, 60, 0x70, " BadEcho   \xFE "},
      {16, 60, 0x70, " PassThru  \xFE "},
      {17, 60, 0x70, " Forward   \xFE "},
      {19, 60, 0x70, " AreaUpd   \xFE "},
      {20, 60, 0x70, " Tavrel    \xFE "},
      {21, 60, 0x70, " Errors    \xFE "},
      {10, 5, 0x17, "                   Packet Status                   "},
      {11, 5, 0x70, " Product :                   Forwarded  :"},
      {12, 5, 0x70, " Msg Num :                   Bad Echo   :"},
      {13, 5, 0x70, " Tossed  :                   Dupes      :"},
      {14, 5, 0x70, " Status  : "},
      {18, 5, 0x17, "                    Efficiencies                   "},
      {19, 5, 0x70, "    Efficiency is based on last processed PacKeT   "},
      {20, 5, 0x70, "    Msg/Sec :              Msg/Min    :"},
      {22, 9, 0x70, "0                   10                  20"},
      {24, 3, 0x1F, " ** BETA **\xB3 Messages:"},
  };
  for (const auto& t : texts) {
    int len = static_cast<int>(std::strlen(t.text));
    EXPECT_EQ(text_at(t.row, t.col, len), glyphs(t.text)) << t.row << "," << t.col;
    EXPECT_EQ(attr_at(t.row, t.col), t.attr) << t.row << "," << t.col;
    EXPECT_EQ(attr_at(t.row, t.col + len - 1), t.attr) << t.row << "," << t.col;
  }
  // Title bars are as wide as their windows.
  EXPECT_EQ(attr_at(2, 72), 0x17);
  EXPECT_EQ(attr_at(10, 72), 0x17);
}

// Each bar frame is one left edge cell, inner cells of 0xB0, and one right edge cell, all in 0x71.
// The bar drawing tests count from col + 1 for inner cells.
TEST_F(StatusScreenTest, BarFramesAndShadows) {
  // Batch bar: window one row 4 column 21; packet bar: three row 4 column 11;
  // rate graph: four row 3 column 4.
  const struct { int row, col, inner; } frames[] = {{6, 26, 40}, {14, 16, 37}, {21, 9, 40}};
  for (const auto& f : frames) {
    EXPECT_TRUE(run_is(f.row, f.col, 1, 0xDE, 0x71));
    EXPECT_TRUE(run_is(f.row, f.col + 1, f.inner, 0xB0, 0x71));
    EXPECT_TRUE(run_is(f.row, f.col + f.inner + 1, 1, 0xDD, 0x71));
  }
  // Shadows in 0x08 to the right (two columns) and below, over the pattern.
  EXPECT_TRUE(run_is(3, 73, 2, 0xB0, 0x08));
  EXPECT_TRUE(run_is(8, 7, 66, 0xB0, 0x08));
  // Column 6 of row 8 still shows the background attribute 0x7C, so the shadow below the window
  // starts one column to the right of the window's left edge.
  EXPECT_TRUE(run_is(8, 6, 1, 0xB0, 0x7C));
  EXPECT_EQ(attr_at(11, 73), 0x08);
  EXPECT_EQ(attr_at(23, 74), 0x08);
  EXPECT_EQ(attr_at(16, 56), 0x08);
  EXPECT_EQ(attr_at(23, 7), 0x08);
  // Message line: blank on blue from column 25 of the window.
  EXPECT_TRUE(run_is(24, 26, 53, ' ', 0x10));
}

// Each field has its own fixed width and padding. Totals are zero-padded (7 gives "0007", message
// counts are five digits), while byte totals and names are left-aligned and padded with blanks.
TEST_F(StatusScreenTest, ValueFields) {
  _totalfile(7);
  EXPECT_EQ(text_at(3, 25, 4), "0007");
  EXPECT_EQ(attr_at(3, 25), 0x71);
  _totalbyte(123456);
  EXPECT_EQ(text_at(4, 25, 9), "123456   ");
  _showfile("0a1b2c3d.pkt");
  EXPECT_EQ(text_at(3, 56, 12), "0a1b2c3d.pkt");
  EXPECT_EQ(attr_at(3, 56), 0x74);
  _showttlmsgs(42);
  EXPECT_EQ(text_at(5, 56, 5), "00042");

  const struct {
    void (*op)(uint16_t);
    int row, col;
  } counts[] = {{_showpktmsgs, 12, 16},
                {_showpkttoss, 13, 16},
                {_showpktfwd, 11, 47},
                {_showpktbad, 12, 47},
                {_showpktdupe, 13, 47}};
  // n goes 3, 33, 363, 3993, 43923 across the five fields, because each step multiplies by 11. All
  // of these fit in uint16_t, and each one gives a different %05d string, such as "00033" and
  // "43923".
  uint16_t n = 3;
  for (const auto& c : counts) {
    c.op(n);
    char want[8];
    std::snprintf(want, sizeof want, "%05d", n);
    EXPECT_EQ(text_at(c.row, c.col, 5), want) << c.row << "," << c.col;
    EXPECT_EQ(attr_at(c.row, c.col), 0x71);
    n = static_cast<uint16_t>(n * 11);
  }

  screen::Handle before = screen::active();
  _product("FastEcho/386");
  EXPECT_EQ(text_at(11, 16, 12), "FastEcho/386");
  EXPECT_EQ(attr_at(11, 16), 0x74);
  EXPECT_EQ(screen::active(), before);  // value fields leave the active window alone
  // The product field is 18 cells wide (columns 16 to 33). A shorter name blanks what a longer one
  // left behind, and the label at column 34 stays intact.
  _product("Mervask");
  EXPECT_EQ(text_at(11, 16, 18), "Mervask           ");
  EXPECT_EQ(text_at(11, 34, 9), "Forwarded");
}

// _showarea writes a terminator into the caller's buffer at 16 characters before drawing. The
// field is then cleared through column 71, so the 17th cell reads blank.
TEST_F(StatusScreenTest, AreaNameIsCutTo16InTheCallersBuffer) {
  char area[32] = "ABCDEFGHIJKLMNOPQRST";
  _showarea(area);
  EXPECT_EQ(std::strlen(area), 16u);
  EXPECT_STREQ(area, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(text_at(4, 56, 17), "ABCDEFGHIJKLMNOP ");
  EXPECT_EQ(attr_at(4, 56), 0x71);
  char short_area[] = "FIDO";
  _showarea(short_area);
  EXPECT_EQ(text_at(4, 56, 16), "FIDO            ");
  EXPECT_STREQ(short_area, "FIDO");
}

// Each lamp's on/off int switches the 0xFE cell at column 71 between attribute 0x7C and 0x70.
// Every call leaves the stats window active.
TEST_F(StatusScreenTest, LampsLightAndGoOut) {
  const struct {
    void (*op)(int);
    int row;
  } lamps[] = {{_toss, 12},     {_scan, 13},    {_dupe, 14}, {_badecho, 15},
               {_passthru, 16}, {_forward, 17}, {_error, 21}};
  for (const auto& l : lamps) {
    l.op(1);
    EXPECT_TRUE(run_is(l.row, 71, 1, 0xFE, 0x7C)) << l.row;
    EXPECT_EQ(screen::active(), two);
    l.op(0);
    EXPECT_TRUE(run_is(l.row, 71, 1, 0xFE, 0x70)) << l.row;
  }
  // The unlit lamps never change.
  EXPECT_TRUE(run_is(19, 71, 1, 0xFE, 0x70));
  EXPECT_TRUE(run_is(20, 71, 1, 0xFE, 0x70));
}

// A zero done value leaves all 40 inner cells of the batch bar at the empty 0xB0/0x71.
TEST_F(StatusScreenTest, BatchBar) {
  _batchstatus(0, 1000);
  EXPECT_EQ(bar_cells(6, 27, 40), 0);
  EXPECT_TRUE(run_is(6, 27, 40, 0xB0, 0x71));
  _batchstatus(500, 1000);  // rest 50: 40 - 500 / 24 = 20
  EXPECT_EQ(bar_cells(6, 27, 40), 20);
  _batchstatus(1000, 1000);
  EXPECT_EQ(bar_cells(6, 27, 40), 40);
  EXPECT_TRUE(run_is(6, 67, 1, 0xDD, 0x71));
  // Same length: not painted again.
  screen::print_screen(6, 27, 0x71, "\xB0");
  _batchstatus(1000, 1000);
  EXPECT_EQ(char_at(6, 27), 0xB0);
  // Over the total: no more than 40 cells.
  _batchstatus(5000, 1000);
  EXPECT_EQ(bar_cells(6, 27, 41), 40);
  // Sizes over 42 MB do not overflow.
  reset_status_screen();
  _batchstatus(4000000000u, 4000000000u);
  EXPECT_EQ(bar_cells(6, 27, 40), 40);
}

TEST_F(StatusScreenTest, PacketBarAndItsReset) {
  // The packet bar is 37 cells wide inside a frame from column 16 to 54, so a full bar reaches
  // column 53 and the right edge at 54 stays.
  _pktstatus(100, 1000);  // rest 90: 37 - 900 / 27 = 4
  EXPECT_EQ(bar_cells(14, 17, 37), 4);
  _pktstatus(1000, 1000);
  EXPECT_EQ(bar_cells(14, 17, 37), 37);
  EXPECT_TRUE(run_is(14, 54, 1, 0xDD, 0x71));
  // The reset empties the bar and also forgets its length. Because of that, the next 1000/1000
  // call repaints all 37 cells, even though 37 is the length it had before.
  _resetpktstat();
  EXPECT_TRUE(run_is(14, 17, 37, 0xB0, 0x71));
  EXPECT_EQ(screen::active(), three);
  // The next packet's bar is painted from its first call on.
  _pktstatus(1000, 1000);
  EXPECT_EQ(bar_cells(14, 17, 37), 37);
  _pktstatus(0, 0);  // no total: nothing
  EXPECT_EQ(bar_cells(14, 17, 37), 37);
}

// Within these cases, the graph gives two cells per unit of rate, capped at the 40 inner cells: 1
// gives 2 and 7 gives 14, while 20 and 25 both give 40. Each case first resets the graph so the
// lengths do not build on each other.
TEST_F(StatusScreenTest, RateGraphAndRates) {
  const struct {
    uint32_t rate;
    int cells;
  } cases[] = {{0, 0}, {7, 14}, {25, 40}, {1, 2}, {20, 40}};
  for (const auto& c : cases) {
    _resetpktgraph();
    EXPECT_TRUE(run_is(21, 10, 40, 0xB0, 0x71));
    _pktmpsgraph(c.rate);
    EXPECT_EQ(bar_cells(21, 10, 41), c.cells) << c.rate;
    EXPECT_EQ(screen::active(), four);
  }
  // _pktmpm takes a per-second rate and shows it times 60, so 3 becomes "00180".
  _pktmps(3);
  EXPECT_EQ(text_at(20, 20, 5), "00003");
  _pktmpm(3);
  EXPECT_EQ(text_at(20, 46, 5), "00180");
  EXPECT_EQ(attr_at(20, 46), 0x71);
  _pktmpm(0);
  EXPECT_EQ(text_at(20, 46, 5), "00000");
}

// wprintf returns 0 on success. Its first argument becomes the low nibble of the attribute on the
// 0x10 background, so 15 gives 0x1F and 12 gives 0x1C.
TEST_F(StatusScreenTest, MessageLine) {
  EXPECT_EQ(wprintf(15, "Fidonet => %s", "Corvane"), 0);
  EXPECT_EQ(text_at(24, 26, 19), "Fidonet => Corvane ");
  EXPECT_EQ(attr_at(24, 26), 0x1F);
  EXPECT_EQ(screen::active(), five);
  // The next message replaces it, in its own colour.
  wprintf(12, "Bad");
  // The line is cleared before each message, so a shorter message leaves no characters from the
  // one before.
  EXPECT_EQ(text_at(24, 26, 19), "Bad                ");
  EXPECT_EQ(attr_at(24, 26), 0x1C);
  EXPECT_EQ(text_at(24, 3, 22), glyphs(" ** BETA **\xB3 Messages:"));
}

TEST_F(StatusScreenTest, LongMessageWrapsAndScrolls) {
  // 50 + 1 columns fit after column 25; "tail" does not, so the one-line
  // window scrolls and the end of the message shows from column 0.
  std::string first(50, 'x');
  wprintf(15, "%s tail end here", first.c_str());
  EXPECT_EQ(text_at(24, 1, 78), "tail end here" + std::string(65, ' '));
  EXPECT_EQ(attr_at(24, 1), 0x1F);
  EXPECT_EQ(attr_at(24, 20), 0x10);
  // Later messages clear only from column 25: the label stays overwritten.
  wprintf(15, "next");
  EXPECT_EQ(text_at(24, 1, 25), "tail end here" + std::string(12, ' '));
  EXPECT_EQ(text_at(24, 26, 5), "next ");
  // The frame columns are not part of the window.
  EXPECT_EQ(char_at(24, 0), 0xDE);
  EXPECT_EQ(char_at(24, 79), 0xDD);
}

// The formatted message is cut to 259 characters: 259 - 53 - 78 - 78 = 50 remain for the row left
// showing after scrolling.
TEST_F(StatusScreenTest, MessageOfAtMost259Characters) {
  std::string longest(300, 'y');
  wprintf(15, "%s", longest.c_str());
  // 259 characters: 53 on the first row, then rows of 78; the last row holds 50.
  EXPECT_EQ(text_at(24, 1, 78), std::string(50, 'y') + std::string(28, ' '));
}

// fatal_code runs the lambda and returns the exit code that the fatal path used.
TEST_F(StatusScreenTest, FormattingErrorEndsWith225) {
  // A wide character that the C locale cannot convert makes formatting fail.
  EXPECT_EQ(mervask::fatal_code([] { wprintf(15, "%ls", L"\u20AC"); }), 225);
}

// The saved grid and cursor are compared after close_dos_window, so closing must restore every
// cell and the cursor exactly.
TEST_F(StatusScreenTest, DosWindowCatchesOutputAndGivesTheScreenBack) {
  wprintf(15, "Fidonet => Corvane");
  screen::SavedScreen before = screen::save_screen();
  open_dos_window(" Dos Window ");
  EXPECT_TRUE(dos_window_open());
  EXPECT_TRUE(run_is(14, 0, 1, 0xC9, 0xF1));
  EXPECT_TRUE(run_is(14, 79, 1, 0xBB, 0xF1));
  EXPECT_TRUE(run_is(23, 0, 1, 0xC8, 0xF1));
  EXPECT_TRUE(run_is(23, 79, 1, 0xBC, 0xF1));
  // The top edge runs from column 1 to the title, and the title is then drawn over it starting at
  // column 32, with 0xCD resuming at column 44.
  EXPECT_TRUE(run_is(14, 1, 31, 0xCD, 0xF1));
  EXPECT_TRUE(run_is(15, 0, 1, 0xBA, 0xF1));
  EXPECT_TRUE(run_is(15, 1, 78, ' ', 0xF1));
  EXPECT_EQ(text_at(14, 32, 12), " Dos Window ");
  EXPECT_EQ(attr_at(14, 32), 0xF4);
  EXPECT_EQ(char_at(14, 44), 0xCD);

  dos_window_output("PKUNZIP (R)\r\n");
  EXPECT_EQ(text_at(15, 1, 12), "PKUNZIP (R) ");
  EXPECT_EQ(attr_at(15, 1), 0xF4);
  // Output past the eighth row scrolls inside the frame only.
  for (int i = 0; i < 10; ++i) dos_window_output("line " + std::to_string(i) + "\n");
  // The last line end leaves the cursor on a fresh bottom row.
  EXPECT_EQ(text_at(21, 1, 7), "line 9 ");
  EXPECT_EQ(text_at(20, 1, 7), "line 8 ");
  EXPECT_EQ(text_at(15, 1, 7), "line 3 ");
  EXPECT_EQ(char_at(23, 1), 0xCD);
  EXPECT_EQ(text_at(14, 32, 12), " Dos Window ");
  EXPECT_EQ(text_at(13, 5, 9), " Tossed  ");
  // UTF-8 from the child, even split between two chunks.
  dos_window_output("caf\xC3");
  dos_window_output("\xA9!");
  EXPECT_EQ(char_at(22, 4), 0x82);
  EXPECT_EQ(char_at(22, 5), '!');

  close_dos_window();
  EXPECT_FALSE(dos_window_open());
  EXPECT_EQ(screen::grid(), before.cells);
  EXPECT_EQ(screen::screen_cursor_row(), before.cursor_row);
  EXPECT_EQ(screen::screen_cursor_col(), before.cursor_col);
}

TEST_F(StatusScreenTest, ArchiveWindowTitlePlace) {
  // A longer title starts further left: 25 characters start at column 26, while the 12-character "
  // Dos Window " starts at 32.
  open_dos_window(" Archive Forward Packets ");
  EXPECT_EQ(text_at(14, 26, 25), " Archive Forward Packets ");
  EXPECT_EQ(char_at(14, 25), 0xCD);
  EXPECT_EQ(char_at(14, 51), 0xCD);
  close_dos_window();
  close_dos_window();  // a second close does nothing
  // After the second close, the packet bar frame at row 14 is visible again, so the extra close
  // did not restore any stale copy.
  EXPECT_TRUE(run_is(14, 16, 1, 0xDE, 0x71));
}

TEST_F(StatusScreenTest, EndScreenClosesEveryWindow) {
  // After end_screen, no window is active and the top-left cell is a blank with attribute 0x07.
  // Calling end_screen again must not fail.
  end_screen();
  EXPECT_EQ(screen::active(), 0);
  EXPECT_EQ(char_at(0, 0), ' ');
  EXPECT_EQ(attr_at(0, 0), 0x07);
  end_screen();
}

// This test has no fixture, so the keep is off and no screen is shown. Every drawing call must
// then leave the grid equal to the blank copy taken before front_end, while state changes such as
// the cut area buffer and dos_window_open still happen.
TEST(StatusScreenBatch, NothingIsDrawnButErrorsReachTheirConsoleLine) {
  set_screen_shown(false);
  screen::reset();
  reset_status_screen();
  const auto blank = screen::grid();
  front_end();
  wprintf(15, "Fidonet => Corvane");
  _totalfile(3);
  _totalbyte(12345);
  _showfile("0000AA00.PKT");
  char area[] = "A_VERY_LONG_AREA_TAG_INDEED";
  _showarea(area);
  EXPECT_STREQ(area, "A_VERY_LONG_AREA");  // the caller's buffer is cut all the same
  _product("Mervask");
  _showttlmsgs(7);
  _showpktfwd(2);
  _pktmps(5);
  _pktmpsgraph(5);
  _resetpktgraph();
  _batchstatus(5, 10);
  _pktstatus(5, 10);
  _resetpktstat();
  _toss(1);
  _error(1);
  open_dos_window(" Dos Window ");
  EXPECT_TRUE(dos_window_open());
  dos_window_output("PKUNZIP (R)\r\n");
  close_dos_window();
  EXPECT_FALSE(dos_window_open());
  EXPECT_EQ(screen::grid(), blank);
  EXPECT_EQ(screen::active(), 0);

  // Only this error-coloured message is checked on standard error. It gets a "mervask: " prefix
  // and a newline, and the grid is still left alone.
  testing::internal::CaptureStderr();
  wprintf(12, "Unable to open %s", "MERVASK.CFG");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mervask: Unable to open MERVASK.CFG\n");
  EXPECT_EQ(screen::grid(), blank);
  screen::reset();
  reset_status_screen();
}

TEST(Counters, Reset) {
  counters.totalfiles = 3;
  counters.totalbytes = 10;
  counters.stotal = 4;
  counters.mtotal = counters.mtoss = counters.mforward = counters.mbad = counters.mdupes =
      counters.mpassthru = 9;
  // The packet reset zeroes only the six per-packet message counters. Session totals such as
  // totalfiles survive it, and reset_session_counters clears those separately.
  reset_packet_counters();
  EXPECT_EQ(counters.mtotal + counters.mtoss + counters.mforward + counters.mbad + counters.mdupes +
                counters.mpassthru,
            0);
  EXPECT_EQ(counters.totalfiles, 3);
  reset_session_counters();
  EXPECT_EQ(counters.totalfiles + counters.totalbytes + counters.stotal + counters.bytessofar +
                counters.pktbytes + counters.pktoff,
            0u);
}

// Both calls run with no screen shown, so they must return at once. The steady clock bounds the
// time they took.
TEST(Pacing, BatchModeSkipsWaitsAndTones) {
  set_screen_shown(false);
  auto start = std::chrono::steady_clock::now();
  pause_for_operator(60000);
  for (int i = 0; i < 8; ++i) tone(960, 60000);
  speaker_off();
  // Minutes of waits were asked for; none were taken.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(screen_shown());
  // The flag is set back to false at the end because later tests in the same process read it.
  set_screen_shown(true);
  EXPECT_TRUE(screen_shown());
  set_screen_shown(false);
}

}  // namespace
}  // namespace mervask
