// Fakes of the status screen, the pacing switch and the data files, so the
// tests compile the configuration modules alone.
#include "tests/mervask/fakes.h"

#include <cstdarg>
#include <cstdio>

#include "bfiles/areas.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "bfiles/info.h"
#include "bfiles/text.h"
#include "mervask/close.h"
#include "mervask/msgnumbers.h"
#include "mervask/pacing.h"
#include "mervask/screen.h"

namespace fakes {
// A function-local static, so every fake and every test shares one Record, built on first use
// whatever the order of static initialisation.
Record& record() {
  static Record r;
  return r;
}
// Assigning a fresh Record clears messages and calls and puts back the defaults: all open statuses
// 0 and numbers_in_use true.
void reset() {
  record() = Record{};
}
}  // namespace fakes

namespace {
// Appends in call order, so a test can compare the whole sequence of calls at once.
void call(const std::string& what) {
  fakes::record().calls.push_back(what);
}
}  // namespace

namespace mervask {
// Formats into a 260-byte buffer, so vsnprintf cuts longer text. It records "colour|text" and
// always answers 0.
int wprintf(int colour, const char* fmt, ...) {
  char buf[260];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  fakes::record().messages.push_back(std::to_string(colour) + "|" + buf);
  return 0;
}
void _error(int flag) {
  call("_error(" + std::to_string(flag) + ")");
}
void end_screen() {
  call("end_screen");
}
// Always false, so code under test behaves as if no status screen were up.
bool screen_shown() {
  return false;
}
void pause_for_operator(int ms) {
  call("pause(" + std::to_string(ms) + ")");
}
void tone(int frequency, int ms) {
  call("tone(" + std::to_string(frequency) + "," + std::to_string(ms) + ")");
}
void speaker_off() {
  call("speaker_off");
}
}  // namespace mervask

int16_t dmstatus;
// The second and third arguments are ignored; only the message, status and fatal flag are
// recorded.
void dmerror(const char* what, const char*, int, int status, int fatal) {
  call("dmerror(" + std::string(what) + "," + std::to_string(status) + "," + std::to_string(fatal) +
       ")");
}
// Each open fake answers its own slot: index 0 here, 1 for text, 2 for areas. A test can make one
// chosen file fail to open.
int16_t open_header(const char* path) {
  call(std::string("open_header(") + path + ")");
  return static_cast<int16_t>(fakes::record().open_status[0]);
}
int16_t open_text(const char* path) {
  call(std::string("open_text(") + path + ")");
  return static_cast<int16_t>(fakes::record().open_status[1]);
}
int16_t open_areas(const char* path) {
  call(std::string("open_areas(") + path + ")");
  return static_cast<int16_t>(fakes::record().open_status[2]);
}
// Every close fake records its name and answers 0.
int16_t close_header() {
  call("close_header");
  return 0;
}
int16_t close_text() {
  call("close_text");
  return 0;
}
int16_t close_areas() {
  call("close_areas");
  return 0;
}
int setup_info(const char* dir) {
  call(std::string("setup_info(") + dir + ")");
  return 0;
}
int closepackets() {
  call("closepackets");
  return 0;
}
void check_message_numbers() {
  call("check_message_numbers");
}
// Answers whatever the test put into the Record, which is true after reset.
bool message_numbers_in_use() {
  return fakes::record().numbers_in_use;
}
