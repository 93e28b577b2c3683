// Errors on standard error for batch runs. In batch mode (cron, pipes) the
// status screen is not painted, so without this a fatal error would leave no
// word outside the log, and none at all before the log is open. A watched run
// shows the same message on the message line instead.
#pragma once

namespace mervask {

// Batch mode: writes "mervask: <text>" and a line end on standard error.
// Does nothing while the status screen is shown. Text is cut at 259 characters.
void error_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mervask
