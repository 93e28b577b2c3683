// The status screen's part of tossing: what one message of a packet did, put
// up in one go once the tosser is through with it.
#pragma once

#include <cstdint>

// How far a message got and what became of it. The packet offset and the
// counters are read from mervask::counters when shown.
struct message_progress {
  // Its area text is known (read from its "AREA:" line, or the netmail text).
  bool classified = false;
  char area[40] = {};
  bool bad_echo = false;  // its area is unknown
  // It went through the duplicate check, forwarding and storing.
  bool routed = false;
  bool dupe = false;
  bool forwarded = false;
  bool passthru = false;
  bool stored = false;
  uint32_t stored_number = 0;  // its number in the base when stored
};

// Shows the packet and batch progress bars, the Dupe and PassThru lamps and,
// as far as the message got: its area and the session's message count; the
// BadEcho lamp; the Forward lamp (not for a dupe), its stored number and the
// packet's counters.
void show_message_progress(const message_progress& p);
