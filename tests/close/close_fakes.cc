// Fakes of the log, the status screen, the console hook and the control
// record, so that the closing step compiles with the forward-node file, the
// mail-archive helpers and the packet list alone. Commands really run.
#include "tests/close/close_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "bfiles/console.h"
#include "mervask/cntl.h"
#include "mervask/log.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"
#include "mervask/unpack.h"
#include "platform/dos/dos.h"
#include "platform/dos/runner.h"

namespace close_fakes {
Record& record() {
  static Record r;
  return r;
}
void reset() {
  record() = Record{};
}
}  // namespace close_fakes

namespace {
void call(const std::string& what) {
  close_fakes::record().calls.push_back(what);
}
std::string vformat(const char* fmt, va_list ap) {
  char buf[600];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}
}  // namespace

void logprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  close_fakes::record().log.push_back(vformat(fmt, ap));
  va_end(ap);
}
int alert() {
  call("alert");
  return 0;
}
void console_write(std::string_view text) {
  close_fakes::record().window += text;
}

void hook_video() {
  call("hook_video");
}
void release_video() {
  call("release_video");
}
int run_hooked(const std::string& command) {
  close_fakes::record().commands.push_back(command);
  return platform::runner().run_command(
      command, [](std::string_view out) { close_fakes::record().window += out; });
}

namespace mervask {
int wprintf(int colour, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  close_fakes::record().messages.push_back(std::to_string(colour) + "|" + vformat(fmt, ap));
  va_end(ap);
  return 0;
}
void _error(int flag) {
  call("_error(" + std::to_string(flag) + ")");
}
void open_dos_window(std::string_view title) {
  call("open_dos_window(" + std::string(title) + ")");
}
void close_dos_window() {
  call("close_dos_window");
}
bool dos_window_open() {
  return false;
}
void dos_window_output(std::string_view bytes) {
  close_fakes::record().window += bytes;
}
void end_screen() {
  call("end_screen");
}
void pause_for_operator(int ms) {
  call("pause(" + std::to_string(ms) + ")");
}
}  // namespace mervask
