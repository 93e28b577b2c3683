#include "mervask/errline.h"

#include <cstdarg>
#include <cstdio>

#include "mervask/pacing.h"

namespace mervask {

void error_line(const char* fmt, ...) {
  if (screen_shown()) return;
  char text[260];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  std::fflush(stdout);  // keep the order of a shared terminal or file
  std::fprintf(stderr, "mervask: %s\n", text);
}

}  // namespace mervask
