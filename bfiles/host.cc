/*
 * Holds a default Host and an optional installed pointer; host() answers the installed one when
 * set. log formats a line in two passes and sends it to whichever host that is.
 */
#include "bfiles/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fixed_text.h"

namespace bfiles {

namespace {

Host default_host;
Host* installed = nullptr;

}  // namespace

void Host::log(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void Host::fix_path(char* path, std::size_t capacity) {
  base::append_slash(path, capacity);
}

void Host::log_off() {}

Host& host() {
  return installed != nullptr ? *installed : default_host;
}

void set_host(Host* h) {
  installed = h;
}

void log(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  // First pass only measures. ap is spent by it, hence the copy in again for the second pass. A
  // result of 0 or an error leaves line empty, and it is still logged.
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string line;
  if (n > 0) {
    line.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), fmt, again);
    line.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  host().log(line);
}

}  // namespace bfiles
