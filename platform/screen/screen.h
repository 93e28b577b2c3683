// The 80 x 25 text screen: a grid of cells (code-page-437 byte + PC attribute)
// with the window operations the programs once took from their window kits.
//
// Model. The screen is a base layer plus a stack of windows, each holding its
// own cells (frame included). What shows is the visible windows composed over
// the base in stacking order, each visible shadow dimming what lies under it.
// Drawing only changes cells; when a terminal is attached (init with paint
// true and standard output a tty) the painter shows the changed cells after
// every operation (bursts are gathered, see flush). Without a terminal nothing is painted and the
// cells still change, so tests and batch runs behave the same.
//
// Coordinates are 0-based rows 0..24 and columns 0..79. A window position is
// relative to the first interior cell of the window. Texts are code page 437.
// Attributes are PC attributes: high nibble background, low nibble foreground.
//
// Not thread-safe: one screen per process, used from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Names a window; 0 never names one (open_window's failure result).
using Handle = int;

enum class Border : uint8_t { kNone, kSingle, kDouble };

// ---- Life cycle -----------------------------------------------------------

// Starts the kit once (later calls do nothing but may switch painting on).
// Paints on the terminal only when paint is true, standard output is a tty
// and the terminal can be started; registers end() to run at exit.
void init(bool paint);
// True while the grid is being shown on a terminal.
bool painting();
// Paints what has changed and not been shown yet. Changes are shown at once
// unless they come in a fast burst; call this before a wait or a long piece of
// work so the operator sees the latest state (get_key does it itself).
void flush();
// Puts the terminal back as it was (endwin). Safe to call twice, and before
// init; the grid stays usable afterwards (it is just no longer painted).
void end();
// Tests: drops every window, blanks the base (0x07), resets the fill
// character, cursor, attributes and console; keeps the painting state.
void reset();

// ---- Windows ----------------------------------------------------------------

// Fill character of the windows opened next (blank at start).
void set_fill(uint8_t ch);
uint8_t fill();

// Opens a window over the screen rectangle top..bottom, left..right (inclusive,
// frame included; with Border::kNone the rectangle is the interior). The
// interior is filled with the fill character in attr; a frame is drawn in
// border_attr. The new window is on top and becomes the active window; its
// cursor is at 0,0 and its text attribute is attr. Returns 0 when the
// rectangle is off the screen, inverted, or too small for its frame.
Handle open_window(int top, int left, int bottom, int right, Border border, uint8_t border_attr,
                   uint8_t attr, bool visible = true);
// Puts title on the top frame row, centred, in attr. False without a frame.
bool set_title(Handle h, std::string_view title, uint8_t attr);
// Gives the active window a drop shadow in attr: the two columns right of it
// (from its second row) and the row below it (from its third column) keep
// their characters and take attr; the part off the screen is dropped. False
// without an active window.
bool add_shadow(uint8_t attr);
bool add_shadow(Handle h, uint8_t attr);
// Makes h the active window (the target of the window-relative operations).
bool activate(Handle h);
Handle active();
// Shows h on top of every other window / hides it (its cells are kept).
bool show_window(Handle h);
bool hide_window(Handle h);
// Closes h: it disappears and what it covered shows again. If h was active,
// the topmost remaining window becomes active.
bool close_window(Handle h);
// Closes every window; the base shows as it was before the first one opened.
void close_all();
// Interior size of h (0 when h names no window).
int window_rows(Handle h);
int window_cols(Handle h);
// Screen position of h's first interior cell (0 when h names no window).
int window_top(Handle h);
int window_left(Handle h);
// Sets the fill character and attribute h uses when it is cleared or scrolled.
bool set_window_fill(Handle h, uint8_t ch, uint8_t attr);

// ---- Output into the active window (no-ops without one) -------------------

// Writes text at a window position in attr, cut at the interior's right edge.
// Does not move the cursor.
void print_at(int row, int col, uint8_t attr, std::string_view text);
// The same into window h.
void print_at(Handle h, int row, int col, uint8_t attr, std::string_view text);
// Writes text at a screen position in attr, cut at the screen's right edge,
// into whatever is shown there (the topmost visible window covering each
// cell, else the base). Does not change the active window.
void print_screen(int row, int col, uint8_t attr, std::string_view text);
// Moves the active window's cursor (clamped to the interior).
void goto_xy(int row, int col);
int cursor_row();
int cursor_col();
// Text attribute for the cursor operations of the active window.
void set_attr(uint8_t attr);
uint8_t text_attr();
// Blanks from the cursor to the interior's right edge in the text attribute.
void clear_eol();
// Fills the interior with the window's fill character and attribute; cursor 0,0.
void clear_window();
// Scrolls the interior up by one row; the new bottom row is blank.
void scroll_up();
// Writes text at the cursor in the text attribute, character by character:
// '\n' goes to the start of the next row, '\r' to the start of the row,
// '\b' one column back, '\t' to the next multiple of 8, '\a' is ignored; at
// the right edge output goes on in the next row; below the last row the
// interior scrolls up.
void put_text(std::string_view text);
// printf-style put_text. Returns the number of characters written, or -1 when
// the format cannot be formatted (nothing is written then).
int print_f(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Writes text at the cursor with word wrap: a word that does not fit into the
// rest of the row moves to the next row (a word longer than a whole row is
// broken); below the last row the interior scrolls, so the end of the text
// stays visible. '\n' starts a new row.
void put_wrapped(std::string_view text);

// ---- Console output (what the program and its children print) -------------

// The console writes into a rectangle of the screen (the output window; the
// whole screen at start), like the text window of a C run-time, unless it is
// redirected into a window.
void set_output_window(int top, int left, int bottom, int right);
// Moves the console cursor, relative to the output window.
void console_goto(int row, int col);
void console_attr(uint8_t attr);
// Writes text through the console with put_text's control characters.
void console_write(std::string_view text);
// Sends the console into window h (which may be hidden) until end_redirect.
bool redirect_console(Handle h);
void end_redirect();

// ---- Whole-screen operations ----------------------------------------------

// Draws a frame over the screen rectangle with blanks inside, all in attr
// (screen writes, see print_screen). Single or double line, code page 437.
void draw_box(int top, int left, int bottom, int right, Border border, uint8_t attr);

struct SavedScreen {
  std::array<Cell, kRows * kCols> cells{};
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;
};
// The cells as shown, the hardware cursor position and its visibility.
SavedScreen save_screen();
// Writes the saved cells back as screen writes and puts the cursor back.
void restore_screen(const SavedScreen& saved);

// The hardware cursor: shown at the place of the last cursor operation.
void hide_cursor();
void show_cursor();
bool cursor_visible();
// Moves the hardware cursor to a screen position (no window cursor moves).
void set_screen_cursor(int row, int col);
// Hardware cursor position on the screen.
int screen_cursor_row();
int screen_cursor_col();

// Sounds the terminal bell while painting; nothing otherwise.
void bell();

// ---- Reading the grid (tests, and the painter) ----------------------------

// The cell shown at a screen position (a blank 0x07 cell off the screen).
Cell cell_at(int row, int col);
uint8_t char_at(int row, int col);
uint8_t attr_at(int row, int col);
// Rows top..bottom, columns left..right of the shown grid as UTF-8, rows
// joined by '\n' (no trailing one).
std::string read_text(int top, int left, int bottom, int right);
// The whole shown grid.
std::array<Cell, kRows * kCols> grid();

}  // namespace screen
