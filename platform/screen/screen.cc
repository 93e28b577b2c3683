/*
 * Keeps a model of a text screen as a base grid plus a stack of windows, each window holding the
 * cells of its whole outer rectangle, with optional shadows and a separate console output
 * rectangle. Reads compose the base with the visible windows from bottom to top. Screen-coordinate
 * writes go through screen_cell into the topmost visible window or shadow at that cell. Each
 * change calls sync, which paints through the painter once init(true) has started a terminal, at
 * most once per kPaintGap; flush and get_key show anything still pending. Text output goes through
 * Surface, which gives a window interior and the console rectangle the same cursor, wrap and
 * scroll rules.
 */
#include "platform/screen/screen.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/screen/cp437.h"
#include "platform/screen/painter.h"

namespace screen {
namespace {

struct Window {
  Handle id = 0;
  // All four are inclusive screen coordinates. in_top and in_left equal top and left when the
  // window has no border.
  int top = 0, left = 0, bottom = 0, right = 0;     // outer rectangle
  int in_top = 0, in_left = 0, rows = 0, cols = 0;  // interior
  bool visible = true;
  bool shadow = false;
  uint8_t shadow_attr = 0x08;
  uint8_t fill_ch = ' ', fill_attr = 0x07;
  uint8_t text_attr = 0x07;
  // These are interior coordinates. cur_col may equal cols, meaning a wrap is pending.
  int cur_row = 0, cur_col = 0;
  // Holds width * height cells, with screen cell (r, c) at (r - top) * width + (c - left).
  std::vector<Cell> cells;  // outer rectangle, row by row
  // Cells written over the shadow by screen writes: they show as written, as
  // on a video buffer, instead of dimmed.
  std::map<size_t, Cell> shadow_cells;

  int width() const { return right - left + 1; }
  Cell& at_screen(int r, int c) {
    return cells[static_cast<size_t>((r - top) * width() + (c - left))];
  }
  Cell& at_inside(int r, int c) { return at_screen(in_top + r, in_left + c); }
  bool covers(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
  // Two columns right of the window from its second row, and the row below
  // it from its third column.
  bool shades(int r, int c) const {
    if (!shadow) return false;
    bool right_side = r >= top + 1 && r <= bottom + 1 && (c == right + 1 || c == right + 2);
    bool below = r == bottom + 1 && c >= left + 2 && c <= right;
    return right_side || below;
  }
};

struct State {
  // The cells no window covers; screen writes land here only when no visible window covers or
  // shades the cell.
  std::array<Cell, kRows * kCols> base{};
  // The last element is drawn on top. The active window need not be the top one.
  std::vector<Window> stack;  // bottom first
  Handle active = 0;
  Handle next_id = 1;
  uint8_t fill = ' ';
  bool cursor_visible = true;
  int hw_row = 0, hw_col = 0;
  // Console output window (screen rectangle) and its cursor.
  int out_top = 0, out_left = 0, out_bottom = kRows - 1, out_right = kCols - 1;
  int con_row = 0, con_col = 0;
  uint8_t con_attr = 0x07;
  // The window console_write goes to instead of the console rectangle; 0 means none.
  Handle redirect = 0;
  bool initialised = false;
};

State& st() {
  static State* s = new State;
  return *s;
}

size_t idx(int r, int c) {
  return static_cast<size_t>(r * kCols + c);
}
bool on_screen(int r, int c) {
  return r >= 0 && r < kRows && c >= 0 && c < kCols;
}

Window* find(Handle h) {
  for (auto& w : st().stack)
    if (w.id == h) return &w;
  return nullptr;
}

Window* active_window() {
  return st().active ? find(st().active) : nullptr;
}

// Later windows overwrite earlier ones, shadows included. A shadow keeps the character beneath and
// only changes its attribute, unless a screen write stored a whole cell there.
std::array<Cell, kRows * kCols> compose() {
  auto out = st().base;
  for (auto& w : st().stack) {
    if (!w.visible) continue;
    for (int r = w.top; r <= w.bottom; ++r)
      for (int c = w.left; c <= w.right; ++c) out[idx(r, c)] = w.at_screen(r, c);
    if (w.shadow) {
      auto dim = [&](int r, int c) {
        if (!on_screen(r, c)) return;
        auto it = w.shadow_cells.find(idx(r, c));
        if (it != w.shadow_cells.end()) {
          out[idx(r, c)] = it->second;
        } else {
          out[idx(r, c)].attr = w.shadow_attr;
        }
      };
      for (int r = w.top + 1; r <= w.bottom + 1; ++r) {
        dim(r, w.right + 1);
        dim(r, w.right + 2);
      }
      for (int c = w.left + 2; c <= w.right; ++c) dim(w.bottom + 1, c);
    }
  }
  return out;
}

// Painting is throttled: a burst of small changes (a tossed message updates
// a dozen fields) goes to the terminal at most every kPaintGap; flush() and
// get_key() show whatever is still pending.
constexpr auto kPaintGap = std::chrono::milliseconds(10);
// Set when sync skipped a paint because the last paint was too recent; nothing paints it on a
// timer.
bool paint_pending = false;
std::chrono::steady_clock::time_point last_paint{};

void paint_now() {
  auto cells = compose();
  std::array<char32_t, kRows * kCols> glyphs;
  std::array<uint8_t, kRows * kCols> attrs;
  for (size_t i = 0; i < cells.size(); ++i) {
    // The model holds code page 437 bytes; the painter gets Unicode glyphs.
    glyphs[i] = cp437_glyph(cells[i].ch);
    attrs[i] = cells[i].attr;
  }
  screen_tty::paint(glyphs.data(), attrs.data(), st().cursor_visible, st().hw_row, st().hw_col);
  paint_pending = false;
  last_paint = std::chrono::steady_clock::now();
}

// Shows the changes on the terminal, if there is one.
void sync() {
  // Without a terminal only the model changes. Within kPaintGap of the last paint the change waits
  // for a later sync, flush or get_key.
  if (!screen_tty::active()) return;
  paint_pending = true;
  if (std::chrono::steady_clock::now() - last_paint >= kPaintGap) paint_now();
}

// The cell a screen write lands in: the topmost visible window covering it.
Cell& screen_cell(int r, int c) {
  // The stack is searched from the top. A window's shadow catches the write before any lower
  // window does, and map operator[] creates the shadow entry that the caller then assigns.
  auto& stack = st().stack;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (!it->visible) continue;
    if (it->covers(r, c)) return it->at_screen(r, c);
    if (it->shades(r, c)) return it->shadow_cells[idx(r, c)];
  }
  return st().base[idx(r, c)];
}

// A place that text flows into: a window's interior or the console's
// rectangle of the screen.
class Surface {
 public:
  // The base operations (scroll, newline, put_char, put_text, put_wrapped) work only through the
  // virtual accessors, so the same rules serve a window interior and the console rectangle.
  virtual ~Surface() = default;
  virtual int rows() const = 0;
  virtual int cols() const = 0;
  virtual Cell get(int r, int c) = 0;
  virtual void set(int r, int c, Cell cell) = 0;
  virtual int& row() = 0;
  virtual int& col() = 0;
  virtual uint8_t attr() const = 0;
  virtual Cell blank() const = 0;
  virtual void place_cursor() = 0;

  // Each row moves up one and the last row becomes blank; a one-row surface is just blanked.
  void scroll() {
    for (int r = 1; r < rows(); ++r)
      for (int c = 0; c < cols(); ++c) set(r - 1, c, get(r, c));
    for (int c = 0; c < cols(); ++c) set(rows() - 1, c, blank());
  }
  void newline() {
    col() = 0;
    if (++row() >= rows()) {
      row() = rows() - 1;
      scroll();
    }
  }
  void put_char(uint8_t b) {
    switch (b) {
      case '\n':
        newline();
        return;
      case '\r':
        col() = 0;
        return;
      case '\b':
        // A pending-wrap column (col == cols) steps back to the last column. Bell characters are
        // ignored and ring nothing.
        if (col() > 0) col() = std::min(col(), cols()) - 1;
        return;
      case '\a':
        return;
      case '\t':
        // The column moves to the next multiple of 8, for example 5 to 8; a newline follows if
        // that reaches the right edge.
        col() = (col() / 8 + 1) * 8;
        if (col() >= cols()) newline();
        return;
      default:
        break;
    }
    // The wrap waits for the next character, so a full row followed by a line
    // end gives no empty row.
    if (col() >= cols()) newline();
    set(row(), col(), Cell{b, attr()});
    // After the last column col equals cols, and the next printable character wraps first; for
    // example 10 characters in a 10-wide row followed by '\n' move down one row, not two.
    ++col();
  }
  void put_text(std::string_view text) {
    for (char ch : text) put_char(static_cast<uint8_t>(ch));
    place_cursor();
  }
  void put_wrapped(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      char ch = text[i];
      if (ch == ' ') {
        if (col() >= cols()) {
          newline();  // the blank is eaten by the wrap
        } else {
          put_char(' ');
        }
        ++i;
        continue;
      }
      if (ch == '\n' || ch == '\r' || ch == '\t' || ch == '\b' || ch == '\a') {
        put_char(static_cast<uint8_t>(ch));
        ++i;
        continue;
      }
      size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\n' && text[j] != '\r' &&
             text[j] != '\t' && text[j] != '\b' && text[j] != '\a')
        ++j;
      int len = static_cast<int>(j - i);
      // A word that does not fit is moved to a new row unless it already starts a row. A word
      // wider than the surface is split by put_char's own wrapping. For example cols 10, col 6 and
      // "hello" give 6 + 5 > 10, so a newline comes first.
      if (col() > 0 && col() + len > cols() && len <= cols()) newline();
      for (size_t k = i; k < j; ++k) put_char(static_cast<uint8_t>(text[k]));
      i = j;
    }
    place_cursor();
  }
};

class WindowSurface : public Surface {
 public:
  explicit WindowSurface(Window& w) : w_(w) {}
  int rows() const override { return w_.rows; }
  int cols() const override { return w_.cols; }
  Cell get(int r, int c) override { return w_.at_inside(r, c); }
  void set(int r, int c, Cell cell) override { w_.at_inside(r, c) = cell; }
  int& row() override { return w_.cur_row; }
  int& col() override { return w_.cur_col; }
  uint8_t attr() const override { return w_.text_attr; }
  Cell blank() const override { return Cell{w_.fill_ch, w_.fill_attr}; }
  void place_cursor() override {
    // Only the active window moves the hardware cursor. The min keeps a pending-wrap column on the
    // last cell.
    if (w_.id != st().active) return;
    st().hw_row = w_.in_top + std::min(w_.cur_row, w_.rows - 1);
    st().hw_col = w_.in_left + std::min(w_.cur_col, w_.cols - 1);
  }

 private:
  Window& w_;
};

class ConsoleSurface : public Surface {
 public:
  int rows() const override { return st().out_bottom - st().out_top + 1; }
  int cols() const override { return st().out_right - st().out_left + 1; }
  // Reads take the composed cell and writes go through screen_cell, so console text lands in
  // whatever window is on top at that place, and scrolling moves what is visible.
  Cell get(int r, int c) override { return cell_at(st().out_top + r, st().out_left + c); }
  void set(int r, int c, Cell cell) override {
    screen_cell(st().out_top + r, st().out_left + c) = cell;
  }
  int& row() override { return st().con_row; }
  int& col() override { return st().con_col; }
  uint8_t attr() const override { return st().con_attr; }
  Cell blank() const override { return Cell{' ', st().con_attr}; }
  // The console always moves the hardware cursor, whether or not a window is active.
  void place_cursor() override {
    st().hw_row = st().out_top + std::min(st().con_row, rows() - 1);
    st().hw_col = st().out_left + std::min(st().con_col, cols() - 1);
  }
};

void place_active_cursor() {
  if (Window* w = active_window()) WindowSurface(*w).place_cursor();
}

void write_inside(Window& w, int row, int col, uint8_t attr, std::string_view text) {
  // Text is clipped at the interior's right edge. A row outside the interior or a negative column
  // writes nothing. The window cursor is not moved.
  if (row < 0 || row >= w.rows || col < 0) return;
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < w.cols; ++i)
    w.at_inside(row, col + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr};
}

// Frame characters: corners top-left, top-right, bottom-left, bottom-right,
// horizontal, vertical.
struct FrameChars {
  uint8_t tl, tr, bl, br, h, v;
};
FrameChars frame_chars(Border b) {
  if (b == Border::kDouble) return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
  return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
}

template <typename Put>
void draw_frame(int top, int left, int bottom, int right, Border border, uint8_t attr, Put put) {
  FrameChars f = frame_chars(border);
  for (int c = left + 1; c < right; ++c) {
    put(top, c, Cell{f.h, attr});
    put(bottom, c, Cell{f.h, attr});
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, Cell{f.v, attr});
    put(r, right, Cell{f.v, attr});
  }
  // Corners are drawn last, over the edge characters; put decides whether cells go into a window
  // or onto the screen.
  put(top, left, Cell{f.tl, attr});
  put(top, right, Cell{f.tr, attr});
  put(bottom, left, Cell{f.bl, attr});
  put(bottom, right, Cell{f.br, attr});
}

}  // namespace

// ---- Life cycle -----------------------------------------------------------

void init(bool paint) {
  // atexit(end) is registered only once, however many times init runs. The terminal is started
  // only when paint is asked for and standard output is a tty; the first paint then writes the
  // whole grid.
  if (!st().initialised) {
    st().initialised = true;
    std::atexit(end);
  }
  if (paint && !screen_tty::active() && screen_tty::start()) {
    paint_now();
  }
}

void flush() {
  if (screen_tty::active() && paint_pending) paint_now();
}

bool painting() {
  return screen_tty::active();
}

void end() {
  screen_tty::stop();
}

void reset() {
  bool init_done = st().initialised;
  // The whole model is replaced with a blank one, but initialised is kept so atexit is not
  // registered again; sync then shows the blank screen.
  st() = State{};
  st().initialised = init_done;
  sync();
}

// ---- Windows ----------------------------------------------------------------

void set_fill(uint8_t ch) {
  st().fill = ch;
}
uint8_t fill() {
  return st().fill;
}

Handle open_window(int top, int left, int bottom, int right, Border border, uint8_t border_attr,
                   uint8_t attr, bool visible) {
  // Returns 0 for a rectangle off the screen or inverted. A bordered window must be at least 3 x
  // 3, so its interior has a cell.
  if (!on_screen(top, left) || !on_screen(bottom, right) || top > bottom || left > right) return 0;
  int edge = border == Border::kNone ? 0 : 1;
  if (bottom - top + 1 < 2 * edge + 1 || right - left + 1 < 2 * edge + 1) return 0;
  Window w;
  // Ids count up from 1 and are not reused while the State lives, so 0 always means no window.
  w.id = st().next_id++;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.in_top = top + edge;
  w.in_left = left + edge;
  w.rows = bottom - top + 1 - 2 * edge;
  w.cols = right - left + 1 - 2 * edge;
  w.visible = visible;
  // The fill character is taken from the global fill at open time; set_fill later does not change
  // open windows.
  w.fill_ch = st().fill;
  w.fill_attr = attr;
  w.text_attr = attr;
  w.cells.assign(static_cast<size_t>((bottom - top + 1) * (right - left + 1)),
                 Cell{st().fill, attr});
  if (edge) {
    draw_frame(top, left, bottom, right, border, border_attr,
               [&w](int r, int c, Cell cell) { w.at_screen(r, c) = cell; });
  }
  st().stack.push_back(std::move(w));
  // The new window goes on top of the stack and becomes active.
  st().active = st().stack.back().id;
  place_active_cursor();
  sync();
  return st().active;
}

bool set_title(Handle h, std::string_view title, uint8_t attr) {
  Window* w = find(h);
  // A window without a border (in_top == top) has no title row and gets false.
  if (!w || w->in_top == w->top) return false;
  int room = w->width() - 2;
  if (static_cast<int>(title.size()) > room) title = title.substr(0, static_cast<size_t>(room));
  // The title is cut to the width inside the corners and centred there; for example width 20 gives
  // room 18, and "Menu" starts at column left + 8.
  int col = w->left + 1 + (room - static_cast<int>(title.size())) / 2;
  for (size_t i = 0; i < title.size(); ++i)
    w->at_screen(w->top, col + static_cast<int>(i)) = Cell{static_cast<uint8_t>(title[i]), attr};
  sync();
  return true;
}

bool add_shadow(Handle h, uint8_t attr) {
  Window* w = find(h);
  if (!w) return false;  // cells off the screen are simply not dimmed
  w->shadow = true;
  w->shadow_attr = attr;
  sync();
  return true;
}

bool add_shadow(uint8_t attr) {
  // With no active window the handle is 0, find fails and the call returns false.
  return add_shadow(st().active, attr);
}

bool activate(Handle h) {
  // Only the target of window output changes; the stack order and what is drawn on top stay the
  // same.
  if (!find(h)) return false;
  st().active = h;
  place_active_cursor();
  sync();
  return true;
}

Handle active() {
  return st().active;
}

bool show_window(Handle h) {
  auto& stack = st().stack;
  auto it = std::find_if(stack.begin(), stack.end(), [h](const Window& w) { return w.id == h; });
  if (it == stack.end()) return false;
  // The window is moved to the top of the stack; the active window does not change.
  Window w = std::move(*it);
  stack.erase(it);
  w.visible = true;
  stack.push_back(std::move(w));
  sync();
  return true;
}

bool hide_window(Handle h) {
  Window* w = find(h);
  if (!w) return false;
  // A hidden window stays in the stack, can stay active, and keeps taking output.
  w->visible = false;
  sync();
  return true;
}

bool close_window(Handle h) {
  auto& stack = st().stack;
  auto it = std::find_if(stack.begin(), stack.end(), [h](const Window& w) { return w.id == h; });
  if (it == stack.end()) return false;
  stack.erase(it);
  if (st().redirect == h) st().redirect = 0;
  if (st().active == h) {
    // The active window falls to the top of the remaining stack, not to the one active before.
    st().active = stack.empty() ? 0 : stack.back().id;
    place_active_cursor();
  }
  sync();
  return true;
}

void close_all() {
  st().stack.clear();
  st().active = 0;
  st().redirect = 0;
  sync();
}

int window_rows(Handle h) {
  // These four queries return 0 for an unknown handle; entry_field relies on that when no window
  // is active.
  Window* w = find(h);
  return w ? w->rows : 0;
}

int window_cols(Handle h) {
  Window* w = find(h);
  return w ? w->cols : 0;
}

int window_top(Handle h) {
  Window* w = find(h);
  return w ? w->in_top : 0;
}

int window_left(Handle h) {
  Window* w = find(h);
  return w ? w->in_left : 0;
}

bool set_window_fill(Handle h, uint8_t ch, uint8_t attr) {
  Window* w = find(h);
  if (!w) return false;
  // Only later clears and scrolls use the new fill; cells already drawn stay as they are, and
  // nothing is repainted.
  w->fill_ch = ch;
  w->fill_attr = attr;
  return true;
}

// ---- Output into the active window ----------------------------------------

void print_at(Handle h, int row, int col, uint8_t attr, std::string_view text) {
  Window* w = find(h);
  // print_at does not move the window cursor.
  if (!w) return;
  write_inside(*w, row, col, attr, text);
  sync();
}

void print_at(int row, int col, uint8_t attr, std::string_view text) {
  print_at(st().active, row, col, attr, text);
}

void print_screen(int row, int col, uint8_t attr, std::string_view text) {
  if (row < 0 || row >= kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c >= kCols) break;
    // Each character is clipped on its own, so text starting left of the screen shows its visible
    // tail.
    if (c < 0) continue;
    screen_cell(row, c) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
  sync();
}

void goto_xy(int row, int col) {
  Window* w = active_window();
  if (!w) return;
  // The cursor is clamped to the interior, so goto_xy never leaves a pending wrap.
  w->cur_row = std::clamp(row, 0, w->rows - 1);
  w->cur_col = std::clamp(col, 0, w->cols - 1);
  place_active_cursor();
  sync();
}

int cursor_row() {
  Window* w = active_window();
  return w ? w->cur_row : 0;
}

int cursor_col() {
  Window* w = active_window();
  return w ? w->cur_col : 0;
}

void set_attr(uint8_t attr) {
  if (Window* w = active_window()) w->text_attr = attr;
}

uint8_t text_attr() {
  Window* w = active_window();
  // Without an active window the result is 0x07.
  return w ? w->text_attr : 0x07;
}

void clear_eol() {
  Window* w = active_window();
  if (!w) return;
  // The rest of the row is cleared with the text attribute, not the window's fill.
  for (int c = w->cur_col; c < w->cols; ++c) w->at_inside(w->cur_row, c) = Cell{' ', w->text_attr};
  sync();
}

void clear_window() {
  Window* w = active_window();
  if (!w) return;
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->cols; ++c) w->at_inside(r, c) = Cell{w->fill_ch, w->fill_attr};
  w->cur_row = w->cur_col = 0;
  place_active_cursor();
  sync();
}

void scroll_up() {
  Window* w = active_window();
  if (!w) return;
  WindowSurface(*w).scroll();
  sync();
}

void put_text(std::string_view text) {
  Window* w = active_window();
  if (!w) return;
  WindowSurface(*w).put_text(text);
  sync();
}

int print_f(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf consumes ap, so a copy is kept for the second pass that fills the buffer.
  // A negative length is returned as -1 with nothing printed.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return -1;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
  va_end(ap2);
  // Without an active window nothing is shown, but the length is still returned.
  put_text(std::string_view(buf.data(), static_cast<size_t>(n)));
  return n;
}

void put_wrapped(std::string_view text) {
  Window* w = active_window();
  if (!w) return;
  WindowSurface(*w).put_wrapped(text);
  sync();
}

// ---- Console ----------------------------------------------------------------

void set_output_window(int top, int left, int bottom, int right) {
  // Each bound is clamped to the screen and bottom and right are held at or past top and left, so
  // the rectangle is at least 1 x 1. The console cursor goes back to its top-left cell.
  top = std::clamp(top, 0, kRows - 1);
  bottom = std::clamp(bottom, top, kRows - 1);
  left = std::clamp(left, 0, kCols - 1);
  right = std::clamp(right, left, kCols - 1);
  st().out_top = top;
  st().out_left = left;
  st().out_bottom = bottom;
  st().out_right = right;
  st().con_row = st().con_col = 0;
  ConsoleSurface().place_cursor();
  sync();
}

void console_goto(int row, int col) {
  ConsoleSurface s;
  st().con_row = std::clamp(row, 0, s.rows() - 1);
  st().con_col = std::clamp(col, 0, s.cols() - 1);
  s.place_cursor();
  sync();
}

void console_attr(uint8_t attr) {
  st().con_attr = attr;
}

void console_write(std::string_view text) {
  // A redirect to a window that no longer exists falls back to the console rectangle; close_window
  // also clears the redirect.
  if (Window* w = find(st().redirect)) {
    WindowSurface(*w).put_text(text);
  } else {
    ConsoleSurface().put_text(text);
  }
  sync();
}

bool redirect_console(Handle h) {
  // An unknown handle leaves any current redirect in place.
  if (!find(h)) return false;
  st().redirect = h;
  return true;
}

void end_redirect() {
  st().redirect = 0;
}

// ---- Whole screen -----------------------------------------------------------

void draw_box(int top, int left, int bottom, int right, Border border, uint8_t attr) {
  if (!on_screen(top, left) || !on_screen(bottom, right) || top > bottom || left > right) return;
  // The area is filled with blanks, and a frame is added only when the box is at least 2 x 2. All
  // cells go through screen_cell, so the box lands in whichever window is on top at each cell.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) screen_cell(r, c) = Cell{' ', attr};
  if (border != Border::kNone && bottom > top && right > left) {
    draw_frame(top, left, bottom, right, border, attr,
               [](int r, int c, Cell cell) { screen_cell(r, c) = cell; });
  }
  sync();
}

SavedScreen save_screen() {
  SavedScreen s;
  // The composed grid is saved, so windows and shadows are flattened into it.
  s.cells = compose();
  s.cursor_row = st().hw_row;
  s.cursor_col = st().hw_col;
  s.cursor_visible = st().cursor_visible;
  return s;
}

void restore_screen(const SavedScreen& saved) {
  // The cells are written back through screen_cell, into whatever windows are on top now, not into
  // the base alone.
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) screen_cell(r, c) = saved.cells[idx(r, c)];
  st().hw_row = saved.cursor_row;
  st().hw_col = saved.cursor_col;
  st().cursor_visible = saved.cursor_visible;
  sync();
}

void hide_cursor() {
  st().cursor_visible = false;
  sync();
}

void show_cursor() {
  st().cursor_visible = true;
  sync();
}

bool cursor_visible() {
  return st().cursor_visible;
}

void set_screen_cursor(int row, int col) {
  // Only the hardware cursor moves; window and console cursors keep their places.
  st().hw_row = std::clamp(row, 0, kRows - 1);
  st().hw_col = std::clamp(col, 0, kCols - 1);
  sync();
}

void bell() {
  screen_tty::bell();
}

int screen_cursor_row() {
  return st().hw_row;
}
int screen_cursor_col() {
  return st().hw_col;
}

// ---- Reading ------------------------------------------------------------------

std::array<Cell, kRows * kCols> grid() {
  return compose();
}

Cell cell_at(int row, int col) {
  // The layering matches compose: later visible windows win, and a shadow changes only the
  // attribute unless a whole cell was stored there.
  if (!on_screen(row, col)) return Cell{};
  // Composing only the one cell keeps per-cell reads cheap.
  Cell out = st().base[idx(row, col)];
  for (auto& w : st().stack) {
    if (!w.visible) continue;
    if (w.covers(row, col)) {
      out = w.at_screen(row, col);
    } else if (w.shades(row, col)) {
      auto it = w.shadow_cells.find(idx(row, col));
      if (it != w.shadow_cells.end()) {
        out = it->second;
      } else {
        out.attr = w.shadow_attr;
      }
    }
  }
  return out;
}

uint8_t char_at(int row, int col) {
  return cell_at(row, col).ch;
}
uint8_t attr_at(int row, int col) {
  return cell_at(row, col).attr;
}

std::string read_text(int top, int left, int bottom, int right) {
  std::string out;
  // Rows are joined with '\n' with no newline at the end, each cell as its UTF-8 glyph; top >
  // bottom gives an empty string.
  for (int r = top; r <= bottom; ++r) {
    if (r > top) out += '\n';
    for (int c = left; c <= right; ++c) append_utf8(out, cp437_glyph(char_at(r, c)));
  }
  return out;
}

}  // namespace screen
