/*
 * Checks the window layer over the character grid (rows 0 to 24, columns 0 to 79) with no terminal
 * attached; reset clears windows and grid before and after each test. Results are read back with
 * read_text, char_at and attr_at, which take screen coordinates. Window calls such as print_at
 * take positions inside a window's interior, while print_screen and the screen cursor take screen
 * positions. The tests cover fills, frames and titles, bad rectangles, shadows, clipping, stacking
 * and closing, hidden windows, cursor output with wrap and scroll, word wrap, the console window
 * and its redirection, saving and restoring the screen, and ending twice.
 */
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace screen {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
};

std::string row_text(int row, int left, int right) {
  return read_text(row, left, row, right);
}

TEST_F(ScreenTest, BlankScreenWithoutTerminal) {
  EXPECT_FALSE(painting());
  // With nothing drawn, every cell is a blank in attribute 0x07.
  EXPECT_EQ(row_text(0, 0, 4), "     ");
  EXPECT_EQ(attr_at(24, 79), 0x07);
}

TEST_F(ScreenTest, BorderlessWindowFillsItsRectangle) {
  // set_fill chooses the character new windows are filled with; 0xB0 reads back as U+2591.
  set_fill(0xB0);
  Handle h = open_window(2, 3, 4, 6, Border::kNone, 0, 0x7C);
  ASSERT_NE(h, 0);
  EXPECT_EQ(active(), h);
  EXPECT_EQ(window_rows(h), 3);
  EXPECT_EQ(window_cols(h), 4);
  // Columns 3 to 6 are filled, and columns 2 and 7 outside the window stay blank.
  EXPECT_EQ(row_text(3, 2, 7), " \u2591\u2591\u2591\u2591 ");
  EXPECT_EQ(attr_at(2, 3), 0x7C);
  EXPECT_EQ(attr_at(2, 2), 0x07);
}

TEST_F(ScreenTest, FramesTitleAndInterior) {
  Handle h = open_window(0, 0, 3, 9, Border::kSingle, 0x1E, 0x17);
  // "Ab" is centred in the eight-column top edge: three lines, the title, then three more lines.
  ASSERT_TRUE(set_title(h, "Ab", 0x1F));
  EXPECT_EQ(read_text(0, 0, 3, 9),
            "\u250C\u2500\u2500\u2500Ab\u2500\u2500\u2500\u2510\n"
            "\u2502        \u2502\n"
            "\u2502        \u2502\n"
            "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518");
  EXPECT_EQ(attr_at(0, 0), 0x1E);
  EXPECT_EQ(attr_at(0, 4), 0x1F);
  EXPECT_EQ(attr_at(1, 1), 0x17);
  // Window positions start inside the frame.
  print_at(0, 0, 0x17, "x");
  EXPECT_EQ(char_at(1, 1), 'x');

  Handle d = open_window(5, 0, 7, 2, Border::kDouble, 0x71, 0x71);
  EXPECT_EQ(read_text(5, 0, 7, 2), "\u2554\u2550\u2557\n\u2551 \u2551\n\u255A\u2550\u255D");
  // A borderless window has no top edge to hold a title, so set_title fails.
  EXPECT_FALSE(set_title(open_window(9, 0, 9, 5, Border::kNone, 0, 0x07), "t", 0x07));
  EXPECT_NE(d, 0);
}

TEST_F(ScreenTest, RejectsBadRectangles) {
  EXPECT_EQ(open_window(-1, 0, 3, 3, Border::kNone, 0, 0x07), 0);
  EXPECT_EQ(open_window(0, 0, 25, 3, Border::kNone, 0, 0x07), 0);
  EXPECT_EQ(open_window(3, 3, 2, 3, Border::kNone, 0, 0x07), 0);
  // A framed window needs at least three rows; rows 0 to 1 leave no interior.
  EXPECT_EQ(open_window(0, 0, 1, 5, Border::kSingle, 0, 0x07), 0);  // no room inside
  // None of the failed opens leaves an active window.
  EXPECT_EQ(active(), 0);
}

TEST_F(ScreenTest, ShadowDimsWhatLiesUnder) {
  set_fill('.');
  open_window(0, 0, 9, 19, Border::kNone, 0, 0x1F);
  set_fill(' ');
  Handle h = open_window(2, 2, 4, 6, Border::kNone, 0, 0x71);
  // The shadow changes only attributes; the characters under it, the '.' fill, stay visible.
  ASSERT_TRUE(add_shadow(0x08));
  // Right: two columns from the window's second row to the row below it.
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(attr_at(r, 7), 0x08) << r;
    EXPECT_EQ(attr_at(r, 8), 0x08) << r;
    EXPECT_EQ(char_at(r, 7), '.');
  }
  EXPECT_EQ(attr_at(2, 7), 0x1F);
  EXPECT_EQ(attr_at(5, 9), 0x1F);
  // Below: from the third column on.
  EXPECT_EQ(attr_at(5, 3), 0x1F);
  EXPECT_EQ(attr_at(5, 4), 0x08);
  EXPECT_EQ(attr_at(5, 6), 0x08);
  close_window(h);
  // Closing the window takes its shadow away too, restoring the attributes under it.
  EXPECT_EQ(attr_at(4, 7), 0x1F);
}

TEST_F(ScreenTest, PrintAtIsCutAtTheWindowEdge) {
  Handle h = open_window(1, 10, 1, 14, Border::kNone, 0, 0x70);
  // The window is five columns wide (10 to 14), so from column 2 only "abc" fits, and column 15
  // keeps the base attribute; print_at leaves the cursor at column 0.
  print_at(0, 2, 0x74, "abcdef");
  EXPECT_EQ(row_text(1, 10, 15), "  abc ");
  EXPECT_EQ(attr_at(1, 12), 0x74);
  EXPECT_EQ(attr_at(1, 15), 0x07);
  EXPECT_EQ(cursor_col(), 0);
  // A negative column lies outside the window, so nothing is written.
  print_at(h, 0, -1, 0x70, "zz");  // off the window: nothing
  EXPECT_EQ(char_at(1, 10), ' ');
}

TEST_F(ScreenTest, ScreenWritesLandInTheTopWindowAndKeepTheActiveOne) {
  Handle low = open_window(0, 0, 24, 79, Border::kNone, 0, 0x10);
  Handle top = open_window(5, 5, 6, 20, Border::kNone, 0, 0x71);
  activate(low);
  // print_screen writes each cell into the topmost window that covers it: column 4 is in low, and
  // columns 5 and 6 are in top. The active window stays low.
  print_screen(5, 4, 0x74, "XYZ");
  EXPECT_EQ(active(), low);
  EXPECT_EQ(row_text(5, 4, 6), "XYZ");
  close_window(top);
  // The part over the closed window went with it; the rest stays.
  EXPECT_EQ(row_text(5, 4, 6), "X  ");
  print_screen(0, 78, 0x1F, "abc");
  // Text past column 79 is cut, not wrapped.
  EXPECT_EQ(row_text(0, 78, 79), "ab");
}

TEST_F(ScreenTest, CloseAllBringsBackTheBase) {
  print_screen(3, 3, 0x07, "base");
  open_window(0, 0, 24, 79, Border::kNone, 0, 0x10);
  open_window(2, 2, 8, 40, Border::kDouble, 0x1F, 0x17);
  EXPECT_NE(row_text(3, 3, 6), "base");
  // Closing every window shows the base layer again and leaves no active window.
  close_all();
  EXPECT_EQ(row_text(3, 3, 6), "base");
  EXPECT_EQ(active(), 0);
}

TEST_F(ScreenTest, HiddenWindowKeepsItsOutput) {
  // The last argument opens the window hidden; output goes into its cells and appears only when
  // the window is shown.
  Handle h = open_window(2, 2, 4, 20, Border::kSingle, 0x1D, 0x07, false);
  print_at(h, 0, 0, 0x07, "kept");
  EXPECT_EQ(row_text(3, 3, 6), "    ");
  show_window(h);
  EXPECT_EQ(row_text(3, 3, 6), "kept");
  hide_window(h);
  EXPECT_EQ(row_text(3, 3, 6), "    ");
}

TEST_F(ScreenTest, CursorOutputWrapsAndScrolls) {
  open_window(0, 0, 1, 4, Border::kNone, 0, 0x17);
  set_attr(0x1E);
  // The window is two rows of five columns, so the seven characters wrap after the fifth.
  put_text("abcdefg");
  EXPECT_EQ(read_text(0, 0, 1, 4), "abcde\nfg   ");
  EXPECT_EQ(attr_at(1, 1), 0x1E);
  // The newline scrolls "fg" up to row 0 and moves to column 0; "xy" is written, the carriage
  // return goes back to column 0, and "1" overwrites the x.
  put_text("\nxy\r1");
  EXPECT_EQ(read_text(0, 0, 1, 4), "fg   \n1y   ");
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_col(), 1);
  // The cursor goes to row 0, column 1, so clear_eol blanks from "g" to the end of the row;
  // print_f then writes its three characters there and returns 3.
  goto_xy(0, 1);
  clear_eol();
  EXPECT_EQ(read_text(0, 0, 0, 4), "f    ");
  EXPECT_EQ(print_f("%d-%s", 7, "q"), 3);
  EXPECT_EQ(read_text(0, 0, 0, 4), "f7-q ");
}

TEST_F(ScreenTest, WordWrapMovesWordsAndKeepsTheEndVisible) {
  open_window(0, 0, 1, 9, Border::kNone, 0, 0x07);
  put_wrapped("one two three fours");
  // "three" does not fit after "one two " and moves down; "fours" scrolls.
  EXPECT_EQ(read_text(0, 0, 1, 9), "three     \nfours     ");
  clear_window();
  // A word longer than the row is broken at the edge: ten letters on the first row, then "klm no".
  put_wrapped("abcdefghijklm no");
  EXPECT_EQ(read_text(0, 0, 1, 9), "abcdefghij\nklm no    ");
}

TEST_F(ScreenTest, ConsoleWritesIntoTheOutputWindowOrARedirectedWindow) {
  // The output window is screen rows 10 to 11 and columns 5 to 9. Three lines scroll the first one
  // out, nothing spills into row 12, and the cursor stays on row 11.
  set_output_window(10, 5, 11, 9);
  console_attr(0xF4);
  console_write("line1\nline2\nline3");
  EXPECT_EQ(read_text(10, 5, 11, 9), "line2\nline3");
  EXPECT_EQ(attr_at(11, 5), 0xF4);
  EXPECT_EQ(char_at(12, 5), ' ');
  EXPECT_EQ(screen_cursor_row(), 11);

  Handle log = open_window(0, 0, 3, 11, Border::kSingle, 0x1D, 0x07, false);
  // While redirected, console output goes into the hidden log window and leaves the output window
  // unchanged.
  ASSERT_TRUE(redirect_console(log));
  console_write("into log");
  EXPECT_EQ(read_text(10, 5, 11, 9), "line2\nline3");
  show_window(log);
  EXPECT_EQ(row_text(1, 1, 8), "into log");
  end_redirect();
}

TEST_F(ScreenTest, SaveAndRestoreTheWholeScreenAndCursor) {
  open_window(0, 0, 24, 79, Border::kNone, 0, 0x10);
  print_screen(14, 0, 0x1F, "status");
  set_screen_cursor(3, 4);
  hide_cursor();
  // The saved state holds the cells and the cursor's position and visibility, so the double box,
  // the moved cursor and show_cursor are all undone.
  SavedScreen saved = save_screen();
  draw_box(14, 0, 23, 79, Border::kDouble, 0xF1);
  EXPECT_EQ(char_at(14, 0), 0xC9);
  set_screen_cursor(20, 20);
  show_cursor();
  restore_screen(saved);
  EXPECT_EQ(row_text(14, 0, 5), "status");
  EXPECT_EQ(attr_at(23, 79), 0x10);
  EXPECT_EQ(screen_cursor_row(), 3);
  EXPECT_EQ(screen_cursor_col(), 4);
  EXPECT_FALSE(cursor_visible());
  // After restore, the grid equals the saved cells exactly.
  EXPECT_EQ(grid(), saved.cells);
}

TEST_F(ScreenTest, EndIsSafeTwiceAndTheGridStaysUsable) {
  // init(false) starts without painting. end may be called twice, and the grid still accepts
  // writes afterwards.
  init(false);
  end();
  end();
  print_screen(0, 0, 0x07, "ok");
  EXPECT_EQ(row_text(0, 0, 1), "ok");
}

}  // namespace
}  // namespace screen
