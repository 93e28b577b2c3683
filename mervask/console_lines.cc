#include "mervask/console_lines.h"

#include <string>

#include "bfiles/console.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "platform/screen/screen.h"

namespace mervask {

namespace {
std::string pending;
}  // namespace

void console_to_message_line(std::string_view text) {
  // Once the status screen is gone (the run's last steps), stdout is safe again.
  if (screen::window_rows(five) == 0) {
    set_console_sink(nullptr);
    if (!pending.empty()) console_write(pending);
    pending.clear();
    console_write(text);
    return;
  }
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!pending.empty()) wprintf(15, "%s", pending.c_str());
      pending.clear();
    } else {
      pending += c;
    }
  }
}

void take_console_lines() {
  if (screen_shown()) set_console_sink(console_to_message_line);
}

}  // namespace mervask
