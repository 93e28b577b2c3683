#include "platform/screen/cp437.h"

#include <gtest/gtest.h>

#include "platform/screen/painter.h"

namespace screen {
namespace {

TEST(Cp437, GlyphsOfTheStatusScreenCharacters) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0xDE, U'\u2590'}, {0xDD, U'\u258C'}, {0xB0, U'\u2591'}, {0xB2, U'\u2593'},
      {0xFE, U'\u25A0'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xBC, U'\u255D'},
      {0xCD, U'\u2550'}, {0xBA, U'\u2551'}, {'A', U'A'},       {0x00, U' '},
      {0x01, U'\u263A'}, {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0xFF, U' '},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, Utf8BothWays) {
  EXPECT_EQ(cp437_to_utf8("\xDE"
                          "ab\xB0"),
            "\u2590ab\u2591");
  EXPECT_EQ(utf8_to_cp437("caf\u00E9 \u2591"), "caf\x82 \xB0");
  // Characters outside the code page become the unknown mark.
  EXPECT_EQ(utf8_to_cp437("\u20AC1"), "?1");
  // Bytes that are not UTF-8 are already code page 437.
  EXPECT_EQ(utf8_to_cp437("\xB0\xB2x"), "\xB0\xB2x");
  // Every byte from 0x80 up survives the round trip, but 0xFF (a blank glyph).
  for (int b = 0x80; b < 0xFF; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)), one) << b;
  }
}

TEST(Painter, PcColoursToCurses) {
  // PC blue (1) is curses blue (4), PC red (4) is curses red (1), bright adds 8.
  EXPECT_EQ(screen_tty::curses_colour(1), 4);
  EXPECT_EQ(screen_tty::curses_colour(4), 1);
  EXPECT_EQ(screen_tty::curses_colour(6), 3);
  EXPECT_EQ(screen_tty::curses_colour(12), 9);
  EXPECT_EQ(screen_tty::curses_colour(15), 15);

  // 16 colours, many pairs: one pair per attribute, bright background kept.
  auto p = screen_tty::choose_pair(0xF1, 256, 65536);
  EXPECT_EQ(p.pair, 0xF2);
  EXPECT_EQ(p.fg, 4);
  EXPECT_EQ(p.bg, 15);
  EXPECT_FALSE(p.bold);
  // 8 colours: bold for a bright foreground, background's bright bit dropped.
  p = screen_tty::choose_pair(0x1F, 8, 64);
  EXPECT_EQ(p.fg, 7);
  EXPECT_EQ(p.bg, 4);
  EXPECT_TRUE(p.bold);
  EXPECT_EQ(screen_tty::choose_pair(0xF1, 8, 64).pair, screen_tty::choose_pair(0x71, 8, 64).pair);
  EXPECT_NE(screen_tty::choose_pair(0x71, 8, 64).pair, screen_tty::choose_pair(0x17, 8, 64).pair);
}

}  // namespace
}  // namespace screen
