/*
 * Turns input into key codes for the screen kit, taking a key from the test queue first, then from
 * a test source function if one is set, then from the curses terminal while painting, and
 * otherwise one raw byte of standard input. The queue and the source are created on first use and
 * never destroyed, and every function here shares them. Terminal keys arrive as the painter's
 * negative codes and are mapped to Key values. A non-ASCII character is turned into its code page
 * 437 byte. Pending paint is flushed before any wait, so the operator answers the current screen.
 */
#include "platform/screen/keys.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "platform/screen/cp437.h"
#include "platform/screen/painter.h"
#include "platform/screen/screen.h"

namespace screen {
namespace {

std::deque<int>& queue() {
  static auto* q = new std::deque<int>;
  return *q;
}

std::function<int()>& source() {
  static auto* f = new std::function<int()>;
  return *f;
}

// Only newline, carriage return and DEL are changed; every other byte passes through as its own
// value, so 0x1B already reads as Escape (27).
int key_of_byte(unsigned char b) {
  switch (b) {
    case '\n':
    case '\r':
      return kKeyEnter;
    case 0x7F:
      return kKeyBackspace;
    default:
      return b;
  }
}

int from_terminal(int k) {
  switch (k) {
    case screen_tty::kUp:
      return kKeyUp;
    case screen_tty::kDown:
      return kKeyDown;
    case screen_tty::kLeft:
      return kKeyLeft;
    case screen_tty::kRight:
      return kKeyRight;
    case screen_tty::kHome:
      return kKeyHome;
    case screen_tty::kEnd:
      return kKeyEnd;
    case screen_tty::kPgUp:
      return kKeyPgUp;
    case screen_tty::kPgDn:
      return kKeyPgDn;
    case screen_tty::kInsert:
      return kKeyInsert;
    case screen_tty::kDelete:
      return kKeyDelete;
    case screen_tty::kEnter:
      return kKeyEnter;
    case screen_tty::kBackspace:
      return kKeyBackspace;
    case screen_tty::kTab:
      return kKeyTab;
    case screen_tty::kEscape:
    // A failed terminal read reads as Escape, so a waiting menu or field ends instead of looping
    // on empty input.
    case screen_tty::kNoInput:
      return kKeyEscape;
    default:
      break;
  }
  // ASCII passes as it is. A larger code point is encoded as UTF-8 and converted back to one code
  // page 437 byte; a character that code page 437 lacks comes back as '?'.
  if (k < 0x80) return k;
  std::string u;
  append_utf8(u, static_cast<char32_t>(k));
  std::string b = utf8_to_cp437(u, '?');
  return b.empty() ? '?' : static_cast<uint8_t>(b[0]);
}

}  // namespace

int get_key() {
  if (!queue().empty()) {
    int k = queue().front();
    queue().pop_front();
    return k;
  }
  flush();  // the operator answers what is on the screen
  if (source()) return source()();
  if (screen_tty::active()) return from_terminal(screen_tty::read_key());
  unsigned char b = 0;
  ssize_t n;
  // A read interrupted by a signal is retried. End of input (n == 0) or any other error gives
  // Escape.
  do {
    n = read(STDIN_FILENO, &b, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? key_of_byte(b) : kKeyEscape;
}

void queue_key(int key) {
  queue().push_back(key);
}

void queue_text(std::string_view text) {
  // Each byte is queued separately, so a multi-byte UTF-8 character becomes several keys.
  for (char c : text) queue().push_back(key_of_byte(static_cast<unsigned char>(c)));
}

void clear_key_queue() {
  queue().clear();
}

bool key_queued() {
  return !queue().empty();
}

void set_key_source(std::function<int()> f) {
  source() = std::move(f);
}

}  // namespace screen
