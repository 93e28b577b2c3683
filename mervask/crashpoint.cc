/*
 * Reads the crash-point setting once, while armed is initialized at static initialization, and
 * kills the process with SIGKILL on the chosen pass of the named point.
 */
#include "mervask/crashpoint.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace crashpoint {
namespace {

std::string target;
long remaining = 0;

bool read_setting() {
  const char* value = std::getenv("CORVANE_CRASH_AT");
  if (value == nullptr || *value == '\0') return false;
  target = value;
  remaining = 1;
  std::size_t colon = target.find(':');
  if (colon != std::string::npos) {
    remaining = std::strtol(target.c_str() + colon + 1, nullptr, 10);
    target.resize(colon);
    if (remaining < 1) remaining = 1;
  }
  return true;
}

}  // namespace

bool armed = read_setting();

void reached(const char* name) {
  // Only passes of the target name count: with n 3, remaining goes 2, 1, 0, so the third pass
  // kills.
  if (target != name || --remaining > 0) return;
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // SIGKILL cannot be caught; this is never reached
}

}  // namespace crashpoint
