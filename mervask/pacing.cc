/*
 * Decides whether the status screen is shown and caches the answer, using isatty on standard
 * output at first use unless a test has forced it. Flushing, the bell and the operator waits all
 * depend on that answer.
 */
#include "mervask/pacing.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/screen/screen.h"

namespace mervask {
namespace {

std::optional<bool>& shown() {
  static std::optional<bool> value;
  return value;
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

bool screen_shown() {
  // A value forced by set_screen_shown wins, and isatty runs only while nothing is set yet.
  if (!shown()) shown() = isatty(STDOUT_FILENO) != 0;
  return *shown();
}

void set_screen_shown(bool value) {
  shown() = value;
}

void pause_for_operator(int ms) {
  if (!screen_shown()) return;
  screen::flush();  // the pause is there so the operator can read the screen
  sleep_ms(ms);
}

void tone(int /*frequency*/, int ms) {
  if (!screen_shown()) return;
  screen::flush();
  screen::bell();
  sleep_ms(ms);
}

void speaker_off() {}

}  // namespace mervask
