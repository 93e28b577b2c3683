// Session counters shown on the status screen. The unpacking step and the
// tosser maintain and reset them; the screen only shows what they hold.
#pragma once

#include <cstdint>

namespace mervask {

extern uint16_t totalfiles;  // packet files found in this run
extern uint32_t totalbytes;  // their total size
extern uint32_t bytessofar;  // bytes of packets finished
extern uint32_t pktbytes;    // size of the current packet
extern uint32_t pktoff;      // offset reached in the current packet
extern uint32_t stotal;      // messages read in this session

// Per packet (32-bit: a packet may hold more than 65,535 messages).
extern uint32_t mtotal;     // messages read
extern uint32_t mtoss;      // messages stored
extern uint32_t mforward;   // messages forwarded
extern uint32_t mbad;       // messages for unknown areas
extern uint32_t mdupes;     // duplicates
extern uint32_t mpassthru;  // pass-through messages

// Sets the per-packet counters to 0.
void reset_packet_counters();
// Sets every counter to 0.
void reset_session_counters();

}  // namespace mervask
