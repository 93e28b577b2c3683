#include "mervask/msgbuf.h"

#include <cstring>

current_message& current_msg() {
  // Static storage: the buffers are too large for the stack and live for the
  // whole run.
  static current_message msg{};
  return msg;
}

void clear_msg_buffers() {
  current_message& m = current_msg();
  std::memset(m.text, 0, sizeof m.text);
  std::memset(m.timedate, 0, sizeof m.timedate);
  std::memset(m.to_user, 0, sizeof m.to_user);
  std::memset(m.from_user, 0, sizeof m.from_user);
  std::memset(m.subject, 0, sizeof m.subject);
  m.first_seen_by = nullptr;
}

void clear_seenby_work_areas() {
  current_message& m = current_msg();
  std::memset(m.seenby1, 0, sizeof m.seenby1);
  std::memset(m.seenby2, 0, sizeof m.seenby2);
  m.where_to_add1 = nullptr;
  m.where_to_add2 = nullptr;
}
