// Key input: from the terminal while the screen is painted, from a queue that
// tests fill, else from standard input.
#pragma once

#include <functional>
#include <string_view>

namespace screen {

// Keys that are not plain characters. Plain characters come back as their
// code-page-437 byte value (32..255).
enum Key : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyHome = 0x147,
  kKeyUp = 0x148,
  kKeyPgUp = 0x149,
  kKeyLeft = 0x14B,
  kKeyRight = 0x14D,
  kKeyEnd = 0x14F,
  kKeyDown = 0x150,
  kKeyPgDn = 0x151,
  kKeyInsert = 0x152,
  kKeyDelete = 0x153,
};

// Waits for the next key. Queued keys come first; then the terminal when the
// screen is painted (arrows, Home, End, Delete ... as Key values; Enter,
// Escape, Backspace as above); otherwise a byte of standard input ('\n' reads
// as Enter, 0x7F as Backspace). End of input reads as Escape, so nothing waits
// forever without a terminal.
int get_key();

// Test hooks: keys that get_key returns before any other input.
void queue_key(int key);
// Queues every byte of text as a key ('\n' as Enter).
void queue_text(std::string_view text);
void clear_key_queue();
bool key_queued();
// Tests: when set, get_key asks source for a key whenever the queue is empty
// (instead of the terminal or standard input), so a test can look at the
// screen while a menu or field waits. An empty function removes it.
void set_key_source(std::function<int()> source);

}  // namespace screen
