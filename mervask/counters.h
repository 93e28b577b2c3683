// The run's counters shown on the status screen, in one owner. The unpacking
// step and the tosser maintain and reset them; the screen only shows what they
// hold.
#pragma once

#include <cstdint>

namespace mervask {

struct run_counters {
  uint16_t totalfiles = 0;  // packet files found in this run
  uint32_t totalbytes = 0;  // their total size
  uint32_t bytessofar = 0;  // bytes of packets finished
  uint32_t pktbytes = 0;    // size of the current packet
  uint32_t pktoff = 0;      // offset reached in the current packet
  uint32_t stotal = 0;      // messages read in this session

  // Per packet (32-bit: a packet may hold more than 65,535 messages).
  uint32_t mtotal = 0;     // messages read
  uint32_t mtoss = 0;      // messages stored
  uint32_t mforward = 0;   // messages forwarded
  uint32_t mbad = 0;       // messages for unknown areas
  uint32_t mdupes = 0;     // duplicates
  uint32_t mpassthru = 0;  // pass-through messages
};

extern run_counters counters;

// Sets the per-packet counters to 0.
void reset_packet_counters();
// Sets every counter to 0.
void reset_session_counters();

}  // namespace mervask
