// Standard output into the screen kit's console. The database layer and the
// conversion print their lines on standard output; while this redirection is
// on they reach the window the kit's console is redirected into (the log
// window). Without a painted screen the lines go to the old standard output
// as well, so a run without a terminal still shows its progress.
#pragma once

// Replaces stdout with a stream that writes through screen::console_write,
// converting the UTF-8 the layer writes to a terminal back to code page 437.
// False when the stream cannot be made (stdout is then unchanged).
bool redirect_stdout();
// Puts the old stdout back. Safe when not redirected.
void end_stdout_redirect();
