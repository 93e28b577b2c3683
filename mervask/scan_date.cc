/*
 * Builds the fixed-layout date text of a message header by hand into a local buffer, then copies
 * as much as fits into the caller's buffer, always NUL-terminated.
 */
#include "mervask/scan_date.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool make_scan_date(const header_rec& h, char* out, std::size_t size) {
  // With size 0 there is no room even for the NUL, so out is left untouched.
  if (size == 0) return false;
  out[0] = '\0';
  // The month indexes kMonths, so it is checked first; out is already empty on this failure.
  if (h.msg_month < 1 || h.msg_month > 12) return false;
  // "%02d %3s %02d  %02d:%02d:%02d", put together by hand: printf was a
  // tenth of a scan's own work.
  char buf[32];
  std::size_t n = 0;
  auto two = [&](unsigned v) {
    // A value of 100 or more gets a leading hundreds digit, so day 123 writes "123", while 7
    // writes "07".
    if (v >= 100) buf[n++] = static_cast<char>('0' + v / 100);
    buf[n++] = static_cast<char>('0' + v / 10 % 10);
    buf[n++] = static_cast<char>('0' + v % 10);
  };
  two(h.msg_day);
  buf[n++] = ' ';
  const char* month = kMonths[h.msg_month - 1];
  for (std::size_t pad = std::strlen(month); pad < 3; ++pad) buf[n++] = ' ';
  for (const char* m = month; *m != '\0'; ++m) buf[n++] = *m;
  buf[n++] = ' ';
  two(h.msg_year % 100u);
  buf[n++] = ' ';
  buf[n++] = ' ';
  two(h.msg_hour);
  buf[n++] = ':';
  two(h.msg_minute);
  buf[n++] = ':';
  two(h.msg_second);
  // Longer text is cut to size - 1 characters, keeping room for the NUL.
  const std::size_t len = std::min(n, size - 1);
  std::memcpy(out, buf, len);
  out[len] = '\0';
  return true;
}
