/*
 * Puts the terminal back, flushes pending standard output, reports the abnormal end on standard
 * error, then exits with code 3 at once.
 */
#include "mervask/abnormal.h"

#include <cstdio>

#include "mervask/fatal.h"
#include "mervask/screen.h"

namespace mervask {

void abnormal_termination() {
  end_screen();
  std::fflush(stdout);
  std::fputs("Abnormal program termination\n", stderr);
  fatal_exit_at_once(3);
}

}  // namespace mervask
