// The log window and the end of the program: below the session, the
// conversion and the host, which all bring the log into view or end the run.
#pragma once

#include "platform/screen/screen.h"

// The log window (hidden until the conversion, 0 until the session makes it);
// "log" itself is the C library's.
extern screen::Handle log_window;

// Shows the log window on top of the others (nothing before it exists).
void show_log();
// Ends the console redirection and the program with code.
[[noreturn]] void my_exit(int code);
