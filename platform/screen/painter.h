// The painter: shows cells on a terminal through ncursesw. Internal to the
// kit. Kept apart from namespace screen on purpose: curses declares a global
// `struct screen`, so this file and painter.cc see only plain types.
#pragma once

#include <cstdint>

namespace screen_tty {

inline constexpr int kGridRows = 25;
inline constexpr int kGridCols = 80;

// Starts curses on the terminal of standard output / input. False when
// standard output is not a tty or the terminal cannot be started.
bool start();
// endwin; safe when not started and when called twice.
void stop();
bool active();
// Shows a 25 x 80 grid given as glyphs (Unicode) and PC attributes, row by
// row. Only cells that differ from the last painted grid are written. The
// cursor is shown at row, col when visible.
void paint(const char32_t* glyphs, const uint8_t* attrs, bool cursor_visible, int row, int col);

// Keys that are not characters.
enum SpecialKey : int {
  kUp = -1,
  kDown = -2,
  kLeft = -3,
  kRight = -4,
  kHome = -5,
  kEnd = -6,
  kPgUp = -7,
  kPgDn = -8,
  kInsert = -9,
  kDelete = -10,
  kEnter = -11,
  kEscape = -12,
  kBackspace = -13,
  kTab = -14,
  kNoInput = -15,
};
// Waits for one key: a Unicode character (> 0) or a SpecialKey.
int read_key();
// The terminal bell.
void bell();

// A PC colour (0..15) as a curses colour number (8..15 bright).
int curses_colour(int pc_colour);
// The colour pair and bold flag a PC attribute is painted with, given how many
// colours and pairs the terminal has: with 16 colours and more than 256 pairs
// every attribute has its own pair (attribute + 1), otherwise bright
// foregrounds are bold and the background's bright bit is dropped.
struct PairChoice {
  int pair;
  int fg, bg;  // curses colours
  bool bold;
};
PairChoice choose_pair(uint8_t attr, int colours, int pairs);

}  // namespace screen_tty
