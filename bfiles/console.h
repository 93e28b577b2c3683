// Console output of the database layer. Texts are code page 437 (the "■"
// progress lines start with byte 0xFE): written as they are to a file or pipe,
// as UTF-8 to a terminal.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 form of a code-page-437 text. Bytes below 0x20 and 0x7F stay as
// they are (they are control characters in text).
std::string cp437_to_utf8(std::string_view text);

// Writes text to standard output (UTF-8 when it is a terminal) and flushes,
// or hands it (as code page 437) to the sink set by set_console_sink.
void console_write(std::string_view text);
// A program that paints a full screen takes the layer's console lines into it
// here, so they do not tear the painted screen. nullptr puts stdout back.
using ConsoleSink = void (*)(std::string_view cp437_text);
void set_console_sink(ConsoleSink sink);
// printf-style console_write.
void console_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
