// The database layer's and the helpers' console lines on the status screen.
// While the screen is painted, stdout would tear it; the lines go to the
// message line instead, one wprintf per line in colour 15.
#pragma once

#include <string_view>

namespace mervask {

// Takes console text (code page 437); shows each finished line, keeps the
// unfinished rest for the next call. After the status screen is closed it
// gives stdout back and writes there.
void console_to_message_line(std::string_view text);

// Routes the layer's console output to the message line when the screen is
// shown; leaves stdout in use otherwise (batch runs keep their plain output).
void take_console_lines();

}  // namespace mervask
