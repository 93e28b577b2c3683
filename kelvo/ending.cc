/*
 * Holds the log window handle and ends the run after undoing both console redirections.
 */
#include "kelvo/ending.h"

#include <cstdlib>

#include "kelvo/console_redirect.h"

screen::Handle log_window = 0;

void show_log() {
  if (log_window) screen::show_window(log_window);
}

void my_exit(int code) {
  end_stdout_redirect();
  screen::end_redirect();
  std::exit(code);
}
