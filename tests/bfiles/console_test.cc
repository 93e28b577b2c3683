/*
 * Checks that cp437_to_utf8 turns high code page 437 bytes into multi-byte UTF-8 while passing
 * control bytes, NUL included, through unchanged, and that console_printf writes its bytes
 * untouched when standard output is captured rather than a terminal.
 */
#include "bfiles/console.h"

#include "gtest/gtest.h"

namespace {

TEST(Console, Cp437ToUtf8) {
  struct Case {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"\xFE Loaded", "\xE2\x96\xA0 Loaded"},  // U+25A0 black square
      {"\x84\x94\x81\xE1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {"\xFF", "\xC2\xA0"},
      {std::string("\x01\r\n\0x", 5), std::string("\x01\r\n\0x", 5)},  // controls kept
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8);
}

TEST(Console, WritesBytesUnchangedWhenNotATerminal) {
  testing::internal::CaptureStdout();
  console_printf("\xFE %s Loaded in Area  %d\n", "Local Messages", 1);
  // These are the same bytes the area tests expect when the area file is created.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xFE Local Messages Loaded in Area  1\n");
}

}  // namespace
