// The two interactive components of the window kits: a selection menu over a
// list of texts and a one-line entry field with a prompt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

// Result of a menu or an entry field that the operator left with Escape.
inline constexpr int kCancel = -120;

struct MenuStyle {
  uint8_t list_attr = 0x17;   // entries
  uint8_t bar_attr = 0x4F;    // the bar on the current entry
  uint8_t frame_attr = 0x71;  // frame and title
  std::string title;          // on the top frame row, centred ("" = none)
  int max_rows = 7;           // visible entries at most; the list scrolls
};

// Shows items in a single-line framed box whose top-left frame corner is at
// screen row, col (the box is as wide as the longest entry + 2 blanks, cut at
// the screen edge), lets the operator move the bar with Up, Down, Home, End,
// PgUp, PgDn or the first letter of an entry, and returns the chosen entry's
// index on Enter, or kCancel on Escape (also for an empty list). The box is
// removed before returning; the active window is the one active before.
int menu(int row, int col, const std::vector<std::string>& items, const MenuStyle& style);

struct EntryStyle {
  uint8_t prompt_attr = 0x1E;
  uint8_t field_attr = 0x70;
  int width = 0;  // visible field columns; 0 = to the window's right edge
};

// In the active window (the whole screen without one): writes prompt at window
// position row, col and a field right after it (one blank between), showing
// value. The operator edits with printable keys, Left, Right, Home, End,
// Backspace, Delete; the text scrolls in the field and is held to max_len
// bytes. Enter stores the text in value and returns 0; Escape leaves value as
// it was and returns kCancel.
int entry_field(int row, int col, std::string_view prompt, std::string& value, std::size_t max_len,
                const EntryStyle& style);

}  // namespace screen
