/*
 * Draws the 25 x 80 grid through ncursesw and reads keys from the same terminal. The file-level
 * state records the curses screen, whether colour is available, which colour pairs have been set
 * up, and a copy of the last painted glyphs and attributes with a mask of valid cells, so paint
 * writes only the cells that changed. start must succeed before paint or read_key do anything.
 * Without a terminal, paint returns at once and read_key returns kNoInput. stop clears term, so a
 * later start runs again and resets the pairs and the mask.
 */
#include "platform/screen/painter.h"

#include <langinfo.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace screen_tty {
namespace {

constexpr size_t kCells = kGridRows * kGridCols;

SCREEN* term = nullptr;
bool have_colour = false;
// Pair numbers from choose_pair run from 1 to 256 (attribute + 1 at most), hence 257 bits.
std::bitset<257> pair_ready;
std::array<char32_t, kCells> painted_glyph{};
std::array<uint8_t, kCells> painted_attr{};
std::bitset<kCells> known;  // cells whose painted value is valid

}  // namespace

int curses_colour(int pc) {
  // PC order is black, blue, green, cyan, red, magenta, brown, grey; curses
  // swaps blue/red and cyan/yellow.
  static constexpr int kMap[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  // Bit 3 selects the bright half; for example PC colour 12 gives COLOR_RED + 8.
  return kMap[pc & 7] + ((pc & 8) ? 8 : 0);
}

PairChoice choose_pair(uint8_t attr, int colours, int pairs) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;
  // Pair 0 is never used, because attribute + 1 starts at 1. For example attribute 0x1E gives pair
  // 31 with bright yellow on blue. On smaller terminals it gives pair 1 + 1*8 + 6 = 15, yellow on
  // blue, bold.
  if (colours >= 16 && pairs > 256) return {attr + 1, curses_colour(fg), curses_colour(bg), false};
  return {1 + (bg & 7) * 8 + (fg & 7), curses_colour(fg & 7), curses_colour(bg & 7), (fg & 8) != 0};
}

bool start() {
  if (term) return true;
  if (!isatty(STDOUT_FILENO)) return false;
  // Cells are shown as Unicode glyphs, so curses needs a UTF-8 character type.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Pending stdio output is flushed before curses takes over the same stream.
  std::fflush(stdout);
  term = newterm(nullptr, stdout, stdin);
  if (!term) return false;
  set_term(term);
  // Keys arrive one at a time without echo. read_key accepts both '\r' and '\n' as Enter. keypad
  // turns arrow and editing keys into KEY_ codes, and the short escape delay reports a lone Escape
  // quickly.
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  scrollok(stdscr, FALSE);
  have_colour = has_colors();
  if (have_colour) start_color();
  pair_ready.reset();
  // Clearing the mask makes the first paint after a start write every cell.
  known.reset();
  erase();
  return true;
}

void stop() {
  if (!term) return;
  endwin();
  delscreen(term);
  term = nullptr;
  std::fflush(stdout);
}

bool active() {
  return term != nullptr;
}

void paint(const char32_t* glyphs, const uint8_t* attrs, bool cursor_visible, int row, int col) {
  if (!term) return;
  // Cells beyond a smaller terminal are not written and stay unknown.
  int rows = std::min(LINES, kGridRows);
  int cols = std::min(COLS, kGridCols);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      size_t i = static_cast<size_t>(r * kGridCols + c);
      // A cell already on the terminal with the same glyph and attribute is skipped.
      if (known[i] && painted_glyph[i] == glyphs[i] && painted_attr[i] == attrs[i]) continue;
      attr_t extra = A_NORMAL;
      short pair = 0;
      if (have_colour) {
        PairChoice p = choose_pair(attrs[i], COLORS, COLOR_PAIRS);
        if (!pair_ready[static_cast<size_t>(p.pair)]) {
          init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg), static_cast<short>(p.bg));
          pair_ready[static_cast<size_t>(p.pair)] = true;
        }
        pair = static_cast<short>(p.pair);
        if (p.bold) extra = A_BOLD;
      }
      wchar_t wc[2] = {static_cast<wchar_t>(glyphs[i]), 0};
      cchar_t cc;
      setcchar(&cc, wc, extra, pair, nullptr);
      // The bottom-right cell reports ERR where the terminal would scroll; it is drawn anyway.
      mvadd_wch(r, c, &cc);
      painted_glyph[i] = glyphs[i];
      painted_attr[i] = attrs[i];
      known[i] = true;
    }
  }
  // The cursor is shown only when it lies inside the drawn area; otherwise it is hidden.
  if (cursor_visible && row < rows && col < cols) {
    curs_set(1);
    move(row, col);
  } else {
    curs_set(0);
  }
  refresh();
}

int read_key() {
  if (!term) return kNoInput;
  for (;;) {
    wint_t wch = 0;
    int kind = get_wch(&wch);
    // ERR, for example end of input, returns kNoInput, which keys.cc reads as Escape.
    if (kind == ERR) return kNoInput;
    if (kind == KEY_CODE_YES) {
      switch (wch) {
        case KEY_UP:
          return kUp;
        case KEY_DOWN:
          return kDown;
        case KEY_LEFT:
          return kLeft;
        case KEY_RIGHT:
          return kRight;
        case KEY_HOME:
          return kHome;
        case KEY_END:
          return kEnd;
        case KEY_PPAGE:
          return kPgUp;
        case KEY_NPAGE:
          return kPgDn;
        case KEY_IC:
          return kInsert;
        case KEY_DC:
          return kDelete;
        case KEY_BACKSPACE:
          return kBackspace;
        case KEY_ENTER:
          return kEnter;
        default:
          continue;  // resize and function keys mean nothing here
      }
    }
    switch (wch) {
      case '\r':
      case '\n':
        return kEnter;
      case 27:
        return kEscape;
      case 8:
      case 127:
        return kBackspace;
      case '\t':
        return kTab;
      default:
        break;
    }
    // Other control characters are dropped and the loop waits for the next key.
    if (wch < 0x20) continue;
    return static_cast<int>(wch);
  }
}

void bell() {
  if (term) beep();
}

}  // namespace screen_tty
