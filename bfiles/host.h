// Routines each program that links the database layer supplies to it.
// Tests that link bfiles alone supply their own.
#pragma once

#include <cstddef>

// Writes one printf-style line to the host's log.
void logprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Appends "/" to the directory text in path (a buffer of capacity bytes) when its
// last character is not one and there is room for it.
void fixpath(char* path, std::size_t capacity);

// The host's last word before a fatal exit. The layer always passes " ", 0, 0, 0,
// "", 0. Each program ends itself here: the mail processor through its fatal
// path (exit code 1), the file-area converter after a key press.
void logoff_p(const char* text, int a, int b, int c, const char* text2, int d);
