/*
 * Reconciles the message-number info with the message base and logs what changed; a damaged file
 * is reported on stderr as well. A file-local flag makes the before-work check run only once and
 * records that it ran.
 */
#include "mervask/msgnumbers.h"

#include <cstdio>

#include "bfiles/header.h"
#include "bfiles/info.h"
#include "mervask/log.h"

void check_message_numbers() {
  if (!header_open) return;
  // was receives the values as they stood before reconciling, so the log line can show old and new
  // side by side.
  info_rec was{};
  info_check c = reconcile_info(&was);
  if (!c.changed) return;
  char line[256];
  if (c.damaged) {
    std::snprintf(line, sizeof line,
                  "MSGINFO.CV is damaged (high %u, low %u, total %u): set from the message base "
                  "to high %u, low %u, total %u",
                  was.high_msg_number, was.low_msg_number, was.msg_total, c.fixed.high_msg_number,
                  c.fixed.low_msg_number, c.fixed.msg_total);
    std::fprintf(stderr, "%s\n", line);
  } else {
    std::snprintf(line, sizeof line,
                  "MSGINFO.CV set by the message base: total %u (was %u), low %u (was %u)",
                  c.fixed.msg_total, was.msg_total, c.fixed.low_msg_number, was.low_msg_number);
  }
  logprintf("%s", line);
}

namespace {
bool checked_before_work = false;
}  // namespace

void check_message_numbers_before_work() {
  if (checked_before_work) return;
  checked_before_work = true;
  check_message_numbers();
}

bool message_numbers_in_use() {
  return checked_before_work;
}
