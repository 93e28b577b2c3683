#include "bfiles/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/screen/cp437.h"

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Control bytes stay what they are in text, and 0xFF is the no-break
    // space; the screen's picture glyph and blank for them are for cells only.
    if (b < 0x80)
      out += c;
    else
      screen::append_utf8(out, b == 0xFF ? U'\u00A0' : screen::cp437_glyph(b));
  }
  return out;
}

namespace {
ConsoleSink console_sink = nullptr;
}  // namespace

void set_console_sink(ConsoleSink sink) {
  console_sink = sink;
}

void console_write(std::string_view text) {
  if (console_sink) {
    console_sink(text);
    return;
  }
  // Files and pipes keep the bytes the data files hold; only a terminal is
  // spoken to in UTF-8.
  if (isatty(STDOUT_FILENO)) {
    std::string u = cp437_to_utf8(text);
    std::fwrite(u.data(), 1, u.size(), stdout);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

void console_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
  va_end(ap2);
  console_write(std::string_view(buf.data(), static_cast<size_t>(n)));
}
