#include "kelvo/console_redirect.h"

#include <cstdio>
#include <string_view>

#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"

namespace {

std::FILE* saved_stdout = nullptr;

ssize_t write_console(void*, const char* buf, size_t size) {
  std::string_view text(buf, size);
  // The layer speaks UTF-8 to a terminal and code page 437 elsewhere; the
  // conversion keeps bytes that are not UTF-8 as they are.
  screen::console_write(screen::utf8_to_cp437(text));
  if (!screen::painting() && saved_stdout) {
    std::fwrite(buf, 1, size, saved_stdout);
    std::fflush(saved_stdout);
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

bool redirect_stdout() {
  if (saved_stdout) return true;
  cookie_io_functions_t io{};
  io.write = &write_console;
  std::FILE* f = fopencookie(nullptr, "w", io);
  if (!f) return false;
  std::setvbuf(f, nullptr, _IOLBF, 4096);
  std::fflush(stdout);
  // glibc keeps stdout in a plain variable; the curses painter holds its own
  // stream, so only the program's console output moves.
  saved_stdout = stdout;
  stdout = f;
  return true;
}

void end_stdout_redirect() {
  if (!saved_stdout) return;
  std::FILE* f = stdout;
  std::fflush(f);
  stdout = saved_stdout;
  saved_stdout = nullptr;
  std::fclose(f);
}
