// The one echomail message the export tests forward: node 2:250/10 and a small
// message of area TEST in the current-message buffers.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "mervask/cntl.h"
#include "mervask/export.h"
#include "mervask/msgbuf.h"
#include "mervask/packets.h"

namespace sample {

// Sets the own address to 2:250/10, clears the message buffers and fills them
// with a message from Joe to ALL whose text (AREA line first) is text; the
// run's packet list starts empty.
// REQUIRES: text shorter than the message buffer.
inline void load_message(const std::string& text = "AREA:TEST\rHello\r") {
  writable_config().mailcfg.own_zone = 2;
  writable_config().mailcfg.own_net = 250;
  writable_config().mailcfg.own_node = 10;
  clear_msg_buffers();
  std::strcpy(current_msg().timedate, "05 Mar 26  08:09:10");
  std::strcpy(current_msg().to_user, "ALL");
  std::strcpy(current_msg().from_user, "Joe");
  std::strcpy(current_msg().subject, "Hi");
  std::snprintf(current_msg().text, sizeof current_msg().text, "%s", text.c_str());
  out_packets() = outbound_packets{};
}

}  // namespace sample
