#include "fidonet/date.h"

#include <cstdio>

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two digits at most: a wild clock must not push the text past its field.
int two_digits(int value) {
  if (value < 0) return 0;
  return value % 100;
}

}  // namespace

const char* make_fido_date(int day, int month, int year, int hour, int minute, int second) {
  static char text[20];
  if (month < 1 || month > 12) month = 1;
  std::snprintf(text, sizeof text, "%02d %s %2d  %02d:%02d:%02d", two_digits(day),
                kMonths[month - 1], two_digits(year), two_digits(hour), two_digits(minute),
                two_digits(second));
  return text;
}
