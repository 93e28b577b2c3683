/*
 * Builds the selection menu and the entry field from the window calls and get_key. menu opens its
 * own framed window and redraws the visible slice of entries after each key. moved() works out
 * where the bar goes. When the menu ends, it closes its window and restores the previously active
 * window and the cursor visibility. entry_field writes into the active window, or onto the screen
 * when no window is active. It edits a copy of the value, scrolls the copy sideways in the field,
 * and writes it back only on Enter.
 */
#include "platform/screen/menu.h"

#include <algorithm>

#include "platform/screen/keys.h"
#include "platform/screen/screen.h"

namespace screen {
namespace {

// A leading blank is added, then the text is padded or cut to width; for example "Save" at width 6
// gives " Save ". A negative width gives an empty string.
std::string padded(const std::string& text, int width) {
  std::string s = " " + text;
  s.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return s;
}

// The index after moving the bar for key, or -1 when key does not move it.
int moved(int key, int current, int count, int page, const std::vector<std::string>& items) {
  switch (key) {
    case kKeyUp:
      // Up and Down wrap around the ends of the list. PgUp and PgDn move by the visible row count
      // and stop at the ends.
      return current > 0 ? current - 1 : count - 1;
    case kKeyDown:
      return current + 1 < count ? current + 1 : 0;
    case kKeyHome:
      return 0;
    case kKeyEnd:
      return count - 1;
    case kKeyPgUp:
      return std::max(current - page, 0);
    case kKeyPgDn:
      return std::min(current + page, count - 1);
    default:
      break;
  }
  // The search starts one past the bar and runs count steps, so it wraps and tests the current
  // entry last. Leading blanks of an entry are skipped, so an all-blank entry never matches. Only
  // A-Z are folded to lower case.
  if (key > ' ' && key < 0x100) {
    // First letter: the next entry after the bar that starts with it.
    auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (int k = 1; k <= count; ++k) {
      int i = (current + k) % count;
      const std::string& t = items[static_cast<size_t>(i)];
      size_t p = t.find_first_not_of(' ');
      if (p != std::string::npos && lower(static_cast<uint8_t>(t[p])) == lower(key)) return i;
    }
  }
  return -1;
}

}  // namespace

int menu(int row, int col, const std::vector<std::string>& items, const MenuStyle& style) {
  if (items.empty()) return kCancel;
  int count = static_cast<int>(items.size());
  size_t longest = 0;
  for (const auto& s : items) longest = std::max(longest, s.size());
  // The two extra columns hold the leading blank from padded and one trailing blank. Visible rows
  // are at least 1 and at most kRows - 2, which leaves room for the frame; for example max_rows 7
  // with 3 items gives 3 rows in a 5-row box.
  int inner = static_cast<int>(longest) + 2;
  int visible = std::clamp(std::min(style.max_rows, count), 1, kRows - 2);
  row = std::clamp(row, 0, kRows - visible - 2);
  col = std::clamp(col, 0, kCols - 3);
  // The right frame is cut at the last screen column. width then comes from the real interior, so
  // padded cuts entries that would not fit.
  int right = std::min(col + inner + 1, kCols - 1);
  int bottom = row + visible + 1;

  // These are saved so the caller's active window and cursor state come back after the menu's
  // window is closed.
  Handle before = active();
  bool cursor_was = cursor_visible();
  Handle h =
      open_window(row, col, bottom, right, Border::kSingle, style.frame_attr, style.list_attr);
  // open_window returns 0 for a rectangle it rejects; the menu then returns kCancel without
  // waiting for a key.
  if (!h) return kCancel;
  if (!style.title.empty()) set_title(h, style.title, style.frame_attr);
  hide_cursor();
  int width = window_cols(h);

  int current = 0, first = 0;
  int result = kCancel;
  for (;;) {
    // first is the top visible entry and is kept so that current stays in [first, first +
    // visible); for example visible 7 with current moving to 9 gives first 3.
    if (current < first) first = current;
    if (current >= first + visible) first = current - visible + 1;
    for (int r = 0; r < visible; ++r) {
      int i = first + r;
      uint8_t attr = i == current ? style.bar_attr : style.list_attr;
      print_at(h, r, 0, attr, i < count ? padded(items[static_cast<size_t>(i)], width) : "");
    }
    int key = get_key();
    if (key == kKeyEnter) {
      result = current;
      break;
    }
    if (key == kKeyEscape) break;
    int next = moved(key, current, count, visible, items);
    if (next >= 0) current = next;
  }
  // close_window activates the top of the stack; activate(before) then restores the earlier window
  // if it still exists.
  close_window(h);
  if (before) activate(before);
  if (cursor_was) show_cursor();
  return result;
}

int entry_field(int row, int col, std::string_view prompt, std::string& value, std::size_t max_len,
                const EntryStyle& style) {
  Handle h = active();
  // With no active window h is 0, limit is the screen width, and window_top and window_left return
  // 0, so the origin used for the cursor is in screen coordinates.
  int limit = h ? window_cols(h) : kCols;
  auto write = [h](int r, int c, uint8_t attr, std::string_view text) {
    if (h) {
      print_at(h, r, c, attr, text);
    } else {
      print_screen(r, c, attr, text);
    }
  };
  write(row, col, style.prompt_attr, prompt);
  int field_col = col + static_cast<int>(prompt.size()) + 1;
  // A width of 0 runs to the right edge, and a set width is still cut there. If the prompt leaves
  // no columns, the function returns kCancel without editing.
  int width = style.width > 0 ? style.width : limit - field_col;
  width = std::min(width, limit - field_col);
  if (width <= 0) return kCancel;

  // Screen position of the field's first cell, for the cursor.
  int origin_row = row + window_top(h), origin_col = field_col + window_left(h);

  // A value longer than max_len is cut in the edit copy, and the caret starts after the last byte.
  std::string text = value.substr(0, max_len);
  size_t pos = text.size();
  size_t offset = 0;
  bool cursor_was = cursor_visible();
  show_cursor();
  int result = kCancel;
  for (;;) {
    auto w = static_cast<size_t>(width);
    // The caret may sit one past the last byte, so offset keeps it inside the field; for example
    // width 10 with pos 12 gives offset 3 and the caret in field column 9.
    if (pos < offset) offset = pos;
    if (pos >= offset + w) offset = pos - w + 1;
    std::string shown = text.substr(std::min(offset, text.size()), w);
    shown.resize(w, ' ');
    write(row, field_col, style.field_attr, shown);
    set_screen_cursor(origin_row, origin_col + static_cast<int>(pos - offset));
    int key = get_key();
    if (key == kKeyEnter) {
      value = text;
      result = 0;
      break;
    }
    if (key == kKeyEscape) break;
    switch (key) {
      case kKeyLeft:
        if (pos > 0) --pos;
        break;
      case kKeyRight:
        if (pos < text.size()) ++pos;
        break;
      case kKeyHome:
        pos = 0;
        break;
      case kKeyEnd:
        pos = text.size();
        break;
      case kKeyBackspace:
        if (pos > 0) text.erase(--pos, 1);
        break;
      case kKeyDelete:
        if (pos < text.size()) text.erase(pos, 1);
        break;
      default:
        // Keys at or above 0x100 (arrows, Insert and the like) and control keys such as Tab fall
        // through here and are ignored, and so is any key once the text is max_len bytes long.
        if (key >= ' ' && key < 0x100 && text.size() < max_len) {
          text.insert(pos++, 1, static_cast<char>(key));
        }
        break;
    }
  }
  // The cursor is hidden again only if it was hidden before the field opened.
  if (!cursor_was) hide_cursor();
  return result;
}

}  // namespace screen
