/*
 * Supplies the host routines the database layer calls in tests. It appends each logged line to
 * g_log_lines, counts logoff_p calls, and appends a slash to paths in fixpath.
 */
#include "tests/bfiles/test_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bfiles/host.h"

std::vector<std::string> g_log_lines;
int g_logoff_calls = 0;

void logprintf(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // vsnprintf cuts a line longer than 1023 characters.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_log_lines.emplace_back(buf);
}

void fixpath(char* path, std::size_t capacity) {
  size_t n = std::strlen(path);
  // Appends a slash only when the path does not already end in one and the slash plus its
  // terminator fit within capacity; an empty path becomes "/".
  if ((n == 0 || path[n - 1] != '/') && n + 1 < capacity) {
    path[n] = '/';
    path[n + 1] = '\0';
  }
}

// Only counts the call and reports it on stderr; it does not end the process.
void logoff_p(const char*, int, int, int, const char*, int) {
  ++g_logoff_calls;
  std::fputs("logoff_p called\n", stderr);
}
