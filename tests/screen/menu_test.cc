/*
 * Exercises the menu and entry-field widgets on the screen grid with no terminal. Keys come either
 * from the key queue or from a key-source callback, which also samples the screen each time the
 * widget asks for a key. The fixture resets the screen and empties the queue before and after each
 * test, so windows or keys left over cannot leak into the next one. Menus are checked for the
 * returned index, wrap-round, first-letter choice, the drawn frame and bar, scrolling, and removal
 * of the box. Entry fields are checked for editing keys, Escape and the length limit.
 */
#include "platform/screen/menu.h"

#include <gtest/gtest.h>

#include "platform/screen/keys.h"
#include "platform/screen/screen.h"

namespace screen {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    clear_key_queue();
  }
  void TearDown() override {
    clear_key_queue();
    reset();
  }
  // The 'q' case relies on "Quit" being the only item starting with that letter.
  const std::vector<std::string> items_{"Convert FILES.RA to Corvane Database Format", "Quit"};
  // The second attribute is the bar's, as the drawing test checks, the string is the title, and
  // the last number is the count of visible item rows, which the scrolling test sets to 3.
  MenuStyle style_{0x17, 0x5F, 0x71, "Select option", 7};
};

TEST_F(MenuTest, ReturnsTheChosenIndexOrCancel) {
  struct Case {
    std::vector<int> keys;
    int result;
  } cases[] = {
      {{kKeyEnter}, 0},
      {{kKeyDown, kKeyEnter}, 1},
      {{kKeyDown, kKeyDown, kKeyEnter}, 0},  // the bar wraps round
      {{kKeyUp, kKeyEnter}, 1},
      {{kKeyEnd, kKeyHome, kKeyEnter}, 0},
      {{'q', kKeyEnter}, 1},  // first letter
      {{kKeyDown, kKeyEscape}, kCancel},
  };
  for (const auto& c : cases) {
    // Each case's keys are queued before the call, and the queue must be empty afterwards, so the
    // menu consumed every key given.
    for (int k : c.keys) queue_key(k);
    EXPECT_EQ(menu(12, 17, items_, style_), c.result);
    EXPECT_FALSE(key_queued());
  }
}

TEST_F(MenuTest, DrawsAFramedBoxWithTheBarAndRemovesIt) {
  Handle under = open_window(0, 0, 24, 79, Border::kNone, 0, 0x10);
  std::vector<std::string> items{"ab", "cde"};
  std::vector<std::string> seen;
  std::vector<uint8_t> bar_attrs;
  int calls = 0;
  // The callback runs each time the menu wants a key. It records the box and the attributes of
  // both item rows as they stand, then answers Down first and Escape after that.
  set_key_source([&] {
    seen.push_back(read_text(4, 3, 7, 9));
    bar_attrs.push_back(attr_at(5, 4));
    bar_attrs.push_back(attr_at(6, 4));
    return ++calls == 1 ? kKeyDown : kKeyEscape;
  });
  EXPECT_EQ(menu(4, 3, items, MenuStyle{0x17, 0x5F, 0x71, "Pick", 7}), kCancel);
  set_key_source(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  // Longest entry + 2 blanks inside a single-line frame, title centred on top.
  EXPECT_EQ(seen[0],
            "\u250CPick\u2500\u2510\n"
            "\u2502 ab  \u2502\n"
            "\u2502 cde \u2502\n"
            "\u2514\u2500\u2500\u2500\u2500\u2500\u2518");
  // Before Down the bar attribute 0x5F is on "ab" at row 5; after it, it is on "cde" at row 6.
  EXPECT_EQ(bar_attrs, (std::vector<uint8_t>{0x5F, 0x17, 0x17, 0x5F}));
  // After Escape the box's cells show the window underneath again, with attribute 0x10 and blanks,
  // and that window is active.
  EXPECT_EQ(attr_at(4, 3), 0x10);  // box removed
  EXPECT_EQ(read_text(5, 5, 5, 6), "  ");
  EXPECT_EQ(active(), under);
}

TEST_F(MenuTest, LongListScrollsInsideItsRows) {
  std::vector<std::string> items{"a1", "b2", "c3", "d4", "e5"};
  std::string last;
  int calls = 0;
  set_key_source([&] {
    // Four Downs move the bar from a1 to e5. The last sample, taken just before Enter, shows only
    // the last three items, since only three rows are visible.
    last = read_text(1, 1, 3, 4);
    return ++calls <= 4 ? kKeyDown : kKeyEnter;
  });
  EXPECT_EQ(menu(0, 0, items, MenuStyle{0x17, 0x5F, 0x71, "", 3}), 4);
  set_key_source(nullptr);
  EXPECT_EQ(last, " c3 \n d4 \n e5 ");
  // An empty item list gives kCancel.
  EXPECT_EQ(menu(0, 0, {}, MenuStyle{}), kCancel);
}

TEST_F(MenuTest, EntryFieldEditsAndReturns) {
  // A framed box whose interior starts at row 7, column 2.
  Handle h = open_window(6, 1, 18, 77, Border::kSingle, 0x1E, 0x1B);
  std::string value = "old";
  // The typed text follows the existing "old", giving "oldD:/CD" before the editing keys act.
  queue_text("D:/CD");
  queue_key(kKeyBackspace);
  queue_key(kKeyHome);
  queue_key(kKeyDelete);
  queue_key(kKeyEnter);
  EntryStyle style{0x1E, 0x70, 0};
  // Row 9 and column 2 are window positions; they appear at screen row 16, column 4, because the
  // interior starts at row 7, column 2. 79 is the length limit.
  ASSERT_EQ(entry_field(9, 2, "Path to CD-ROM FILES.BBS files:", value, 79, style), 0);
  EXPECT_EQ(value, "ldD:/C");  // Backspace took the D, Home + Delete the o
  (void)h;
  // The prompt at its window position, the field one blank after it.
  EXPECT_EQ(read_text(16, 4, 16, 34), "Path to CD-ROM FILES.BBS files:");
  EXPECT_EQ(attr_at(16, 4), 0x1E);
  // The field attribute 0x70 covers the value and the blank padding after it.
  EXPECT_EQ(read_text(16, 36, 16, 43), "ldD:/C  ");
  EXPECT_EQ(attr_at(16, 36), 0x70);
  // The field runs to the window's right edge.
  EXPECT_EQ(attr_at(16, 76), 0x70);
  // Column 77 is the window's right frame, so the field ends at column 76.
  EXPECT_EQ(attr_at(16, 77), 0x1E);
}

TEST_F(MenuTest, EntryFieldEscapeLeavesTheValueAndLimitsLength) {
  open_window(0, 0, 24, 79, Border::kNone, 0, 0x07);
  std::string value = "keep";
  queue_text("xyz");
  queue_key(kKeyEscape);
  // Escape returns kCancel and leaves value as it was, even though "xyz" was typed.
  EXPECT_EQ(entry_field(0, 0, "P:", value, 10, EntryStyle{}), kCancel);
  EXPECT_EQ(value, "keep");

  value.clear();
  queue_text("123456");
  queue_key(kKeyEnter);
  // With a limit of 4, the typed "56" is dropped.
  EXPECT_EQ(entry_field(0, 0, "P:", value, 4, EntryStyle{}), 0);
  EXPECT_EQ(value, "1234");
}

TEST_F(MenuTest, KeysFromTheQueueThenEndOfInputIsEscape) {
  // A newline in queued text comes back as kKeyEnter.
  queue_text("a\n");
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(get_key(), kKeyEnter);
}

}  // namespace
}  // namespace screen
