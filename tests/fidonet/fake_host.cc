#include "tests/fidonet/fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "bfiles/console.h"
#include "mervask/log.h"
#include "mervask/screen.h"

namespace fake {

std::vector<std::string> log_lines;
std::vector<ScreenLine> screen_lines;
std::string console_text;

void reset() {
  log_lines.clear();
  screen_lines.clear();
  console_text.clear();
}

namespace {
// Output longer than 1023 characters is cut short by vsnprintf.
std::string vformat(const char* fmt, va_list ap) {
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}
}  // namespace

}  // namespace fake

void logprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fake::log_lines.push_back(fake::vformat(fmt, ap));
  va_end(ap);
}

void console_write(std::string_view text) {
  fake::console_text += text;
}

namespace mervask {

int wprintf(int colour, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fake::screen_lines.push_back({colour, fake::vformat(fmt, ap)});
  va_end(ap);
  return 0;
}

bool dos_window_open() {
  return false;
}
void dos_window_output(std::string_view bytes) {
  fake::console_text += bytes;
}

}  // namespace mervask
