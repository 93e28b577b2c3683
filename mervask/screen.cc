#include "mervask/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "mervask/errline.h"
#include "mervask/fatal.h"
#include "mervask/pacing.h"
#include "platform/screen/cp437.h"

namespace mervask {

screen::Handle zero = 0, one = 0, two = 0, three = 0, four = 0, five = 0;

namespace {

using screen::Border;

// Tests: the cells are kept without a terminal.
bool kept_for_tests = false;

// The status screen exists: it is shown, or a test reads its cells.
bool drawn() {
  return kept_for_tests || screen_shown();
}

// Remembered bar lengths: a bar is repainted only when its length changes.
long batch_length = 0;
long packet_length = 0;

// The framed console window, while one is open.
bool dos_open = false;
screen::SavedScreen dos_saved;
std::string dos_pending;  // an incomplete UTF-8 sequence held for the next chunk

// Opens a borderless window over its interior rectangle; the status screen
// cannot go on without it.
screen::Handle open_or_exit(int top, int left, int bottom, int right, uint8_t attr, bool shadow) {
  screen::Handle h = screen::open_window(top, left, bottom, right, Border::kNone, attr, attr);
  if (!h || (shadow && !screen::add_shadow(h, 0x08))) mervask::fatal_exit(1);
  return h;
}

void text(screen::Handle h, int row, int col, uint8_t attr, const char* s) {
  screen::print_at(h, row, col, attr, s);
}

// A bar frame: 0xDE, length x 0xB0, 0xDD.
std::string bar_frame(int length) {
  std::string frame(static_cast<size_t>(length) + 2, '\xB0');
  frame.front() = '\xDE';
  frame.back() = '\xDD';
  return frame;
}

// The counter fields the tosser refreshes for every message. What each shows
// is remembered, so a value already standing in the grid is not written again
// (most of them stay the same from one message to the next); -1 when unknown.
// Only this file writes these cells, and the grid under them is rebuilt only
// by front_end and by the console window's restore, which forget the values.
enum field_id {
  kTotalFile,
  kTotalByte,
  kTtlMsgs,
  kPktMsgs,
  kPktToss,
  kPktFwd,
  kPktBad,
  kPktDupe,
  kFieldCount
};
long shown_value[kFieldCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
constexpr std::size_t kAreaField = 16;
char shown_area[kAreaField + 1] = "";
bool area_known = false;

void forget_fields() {
  std::fill(std::begin(shown_value), std::end(shown_value), -1);
  area_known = false;
}

// value in decimal, at least `width` digits (zero-padded) or, when left is
// set, padded on the right with blanks to `width`: "%0*ld" / "%-*ld" for a
// value >= 0, without the cost of printf on the per-message path.
std::string_view decimal(char (&buf)[24], unsigned long value, int width, bool left) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int len = 0;
  if (!left) {
    for (; len < width - n; ++len) buf[len] = '0';
  }
  while (n > 0) buf[len++] = digits[--n];
  if (left) {
    for (; len < width; ++len) buf[len] = ' ';
  }
  return {buf, static_cast<std::size_t>(len)};
}

void field(field_id id, int row, int col, uint8_t attr, long value, int width, bool left = false) {
  if (shown_value[id] == value || !drawn()) return;
  shown_value[id] = value;
  char buf[24];
  screen::print_screen(row, col, attr,
                       decimal(buf, static_cast<unsigned long>(value), width, left));
}

void lamp(int row, int flag) {
  if (!drawn()) return;
  screen::activate(two);
  screen::set_attr(flag ? 0x7C : 0x70);
  screen::goto_xy(row, 11);
  screen::put_text("\xFE");
}

// The bar's length as the percentage rule gives it: the bar stays empty below
// a few percent and is full at 100.
long bar_length(uint32_t done, uint32_t total, long cells, long divisor) {
  // 64-bit, so that packets over 42 MB do not overflow done x 100.
  long long percent = static_cast<long long>(done) * 100 / total;
  long long rest = 100 - percent;
  return static_cast<long>(cells - (rest * 10 / divisor));
}

}  // namespace

void front_end() {
  forget_fields();
  if (!drawn()) return;
  screen::init(screen_shown());
  screen::set_fill(' ');
  screen::hide_cursor();

  zero = open_or_exit(0, 0, 24, 79, 0x10, false);
  for (int row = 0; row <= 24; ++row) {
    text(zero, row, 0, 0x09, "\xDE");
    text(zero, row, 79, 0x09, "\xDD");
  }
  text(zero, 0, 12, 0x1F, "Mervask<tm> Professional Mail Handling System v1.00");

  screen::set_fill(0xB0);
  open_or_exit(1, 1, 23, 78, 0x7C, false);
  screen::set_fill(' ');

  one = open_or_exit(2, 5, 7, 72, 0x71, true);
  text(one, 0, 0, 0x17, "                             Mail Status                            ");
  text(one, 1, 0, 0x70, "  Total files    :                  Current file :");
  text(one, 2, 0, 0x70, "  Total bytes    :                  Current area :");
  text(one, 3, 0, 0x70, "  Estimated Time :                  Current msg# :");
  text(one, 4, 0, 0x70, "  Batch Status   :");
  screen::print_at(one, 4, 21, 0x71, bar_frame(40));

  two = open_or_exit(10, 60, 22, 72, 0x71, true);
  text(two, 0, 0, 0x17, "    Stats    ");
  text(two, 2, 0, 0x70, " Tossing   \xFE ");
  text(two, 3, 0, 0x70, " Scanning  \xFE ");
  text(two, 4, 0, 0x70, " Dupe(s)   \xFE ");
  text(two, 5, 0, 0x70, " BadEcho   \xFE ");
  text(two, 6, 0, 0x70, " PassThru  \xFE ");
  text(two, 7, 0, 0x70, " Forward   \xFE ");
  text(two, 9, 0, 0x70, " AreaUpd   \xFE ");
  text(two, 10, 0, 0x70, " Tavrel    \xFE ");
  text(two, 11, 0, 0x70, " Errors    \xFE ");

  three = open_or_exit(10, 5, 15, 55, 0x71, true);
  text(three, 0, 0, 0x17, "                   Packet Status                   ");
  text(three, 1, 0, 0x70, " Product :                   Forwarded  :");
  text(three, 2, 0, 0x70, " Msg Num :                   Bad Echo   :");
  text(three, 3, 0, 0x70, " Tossed  :                   Dupes      :");
  text(three, 4, 0, 0x70, " Status  : ");
  screen::print_at(three, 4, 11, 0x71, bar_frame(37));

  four = open_or_exit(18, 5, 22, 55, 0x71, true);
  text(four, 0, 0, 0x17, "                    Efficiencies                   ");
  text(four, 1, 0, 0x70, "    Efficiency is based on last processed PacKeT   ");
  text(four, 2, 0, 0x70, "    Msg/Sec :              Msg/Min    :");
  screen::print_at(four, 3, 4, 0x71, bar_frame(40));
  text(four, 4, 4, 0x70, "0                   10                  20");

  five = open_or_exit(24, 1, 24, 78, 0x10, false);
  text(five, 0, 2, 0x1F, " ** BETA **\xB3 Messages:");
  screen::flush();
}

int wprintf(int colour, const char* fmt, ...) {
  // Nothing to format in batch mode but an error's console line.
  if (colour != 12 && !drawn()) return 0;
  char buf[260];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) mervask::fatal_exit(225);
  size_t len = std::min(static_cast<size_t>(n), sizeof buf - 1);
  // Colour 12 is the error colour: a batch run has no screen to show it on.
  if (colour == 12) error_line("%.*s", static_cast<int>(len), buf);
  if (!drawn()) return 0;

  screen::activate(five);
  screen::goto_xy(0, 25);
  screen::set_attr(static_cast<uint8_t>(colour | 0x10));
  screen::clear_eol();
  screen::put_wrapped(std::string_view(buf, len));
  return 0;
}

void _totalfile(uint16_t count) {
  field(kTotalFile, 3, 25, 0x71, count, 4);
}
void _totalbyte(uint32_t count) {
  field(kTotalByte, 4, 25, 0x71, static_cast<long>(count), 9, true);
}

void _showfile(const char* name) {
  if (!drawn()) return;
  char buf[300];
  std::snprintf(buf, sizeof buf, "%-12s", name);
  screen::print_screen(3, 56, 0x74, buf);
}

void _showarea(char* area) {
  const std::size_t len = strnlen(area, kAreaField + 1);
  if (len > kAreaField) area[kAreaField] = '\0';
  if (!drawn()) return;
  if (area_known && std::strcmp(shown_area, area) == 0) return;
  std::memcpy(shown_area, area, std::min(len, kAreaField) + 1);
  area_known = true;
  // "%-15s" alone would leave the 16th character of a longer earlier name
  // standing after a shorter one; the field is 16 wide, so blank all of it.
  char buf[kAreaField];
  std::memset(buf, ' ', sizeof buf);
  std::memcpy(buf, area, std::min(len, kAreaField));
  screen::print_screen(4, 56, 0x71, std::string_view(buf, sizeof buf));
}

void _showttlmsgs(uint16_t number) {
  field(kTtlMsgs, 5, 56, 0x71, number, 5);
}

void _product(const char* name) {
  if (!drawn()) return;
  // The field runs 18 columns up to the Forwarded label; blanking its rest
  // keeps the tail of a longer earlier name from showing.
  char buf[300];
  std::snprintf(buf, sizeof buf, "%-18s", name);
  screen::print_screen(11, 16, 0x74, buf);
}

void _showpktmsgs(uint16_t number) {
  field(kPktMsgs, 12, 16, 0x71, number, 5);
}
void _showpkttoss(uint16_t count) {
  field(kPktToss, 13, 16, 0x71, count, 5);
}
void _showpktfwd(uint16_t count) {
  field(kPktFwd, 11, 47, 0x71, count, 5);
}
void _showpktbad(uint16_t count) {
  field(kPktBad, 12, 47, 0x71, count, 5);
}
void _showpktdupe(uint16_t count) {
  field(kPktDupe, 13, 47, 0x71, count, 5);
}

void _pktmps(uint32_t rate) {
  if (!drawn()) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05ld", static_cast<long>(rate));
  screen::activate(four);
  screen::print_at(2, 15, 0x71, buf);
}

void _pktmpm(uint32_t rate) {
  if (!drawn()) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05ld", static_cast<long>(rate) * 60);
  screen::activate(four);
  screen::print_at(2, 41, 0x71, buf);
}

void _pktmpsgraph(uint32_t rate) {
  long length = static_cast<long>(std::min<uint32_t>(rate, 20)) * 2;
  if (length <= 0 || !drawn()) return;
  screen::activate(four);
  screen::print_at(3, 5, 0x7E, std::string(static_cast<size_t>(length), '\xB2'));
}

void _resetpktgraph() {
  if (!drawn()) return;
  screen::activate(four);
  screen::print_at(3, 5, 0x71, std::string(40, '\xB0'));
}

void _batchstatus(uint32_t done, uint32_t total) {
  if (total == 0 || !drawn()) return;  // nothing sensible to show for an empty batch
  long length = bar_length(done, total, 40, 24);
  if (length == batch_length) return;
  batch_length = length;
  if (length <= 0) return;
  if (length > 40) length = 40;
  screen::print_screen(6, 27, 0x7E, std::string(static_cast<size_t>(length), '\xB2'));
}

void _pktstatus(uint32_t done, uint32_t total) {
  if (total == 0 || !drawn()) return;
  long length = bar_length(done, total, 37, 27);
  if (length > 37) length = 37;
  if (length == packet_length) return;
  packet_length = length;
  if (length <= 0) return;
  screen::print_screen(14, 17, 0x7E, std::string(static_cast<size_t>(length), '\xB2'));
}

void _resetpktstat() {
  packet_length = 0;
  if (!drawn()) return;
  screen::activate(three);
  screen::print_at(4, 12, 0x71, std::string(37, '\xB0'));
}

void _toss(int flag) {
  lamp(2, flag);
}
void _scan(int flag) {
  lamp(3, flag);
}
void _dupe(int flag) {
  lamp(4, flag);
}
void _badecho(int flag) {
  lamp(5, flag);
}
void _passthru(int flag) {
  lamp(6, flag);
}
void _forward(int flag) {
  lamp(7, flag);
}
void _error(int flag) {
  lamp(11, flag);
}

void open_dos_window(std::string_view title) {
  if (dos_open) close_dos_window();
  // Batch mode: the window is open only so the archivers' console text keeps
  // going into it (and from there nowhere) rather than to stdout.
  dos_pending.clear();
  dos_open = true;
  if (!drawn()) return;
  dos_saved = screen::save_screen();
  screen::draw_box(14, 0, 23, 79, Border::kDouble, 0xF1);
  // Centred as the original placed it, (80 - 1 - length) / 2 counted from 1.
  int col = (80 - 1 - static_cast<int>(title.size())) / 2 - 1;
  screen::print_screen(14, std::max(col, 0), 0xF4, title);
  screen::set_output_window(15, 1, 22, 78);
  screen::console_attr(0xF4);
  screen::flush();  // a child program is about to run for a while
}

void dos_window_output(std::string_view bytes) {
  if (!drawn()) return;
  std::string data = dos_pending;
  data.append(bytes);
  dos_pending.clear();
  // Hold back a UTF-8 sequence cut by the end of the chunk.
  size_t n = data.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    auto b = static_cast<uint8_t>(data[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (need > back) {
      dos_pending = data.substr(n - back);
      data.resize(n - back);
    }
    break;
  }
  screen::console_write(screen::utf8_to_cp437(data));
  screen::flush();
}

void close_dos_window() {
  if (!dos_open) return;
  if (!drawn()) {
    dos_pending.clear();
    dos_open = false;
    return;
  }
  if (!dos_pending.empty()) screen::console_write(screen::utf8_to_cp437(dos_pending));
  dos_pending.clear();
  screen::set_output_window(0, 0, 24, 79);
  screen::console_attr(0x0F);
  screen::restore_screen(dos_saved);
  forget_fields();
  dos_open = false;
  screen::flush();
}

bool dos_window_open() {
  return dos_open;
}

void end_screen() {
  forget_fields();
  dos_open = false;
  screen::close_all();
  screen::end();
}

void keep_status_screen(bool keep) {
  kept_for_tests = keep;
}

void reset_status_screen() {
  zero = one = two = three = four = five = 0;
  batch_length = packet_length = 0;
  forget_fields();
  dos_open = false;
  dos_pending.clear();
}

}  // namespace mervask
