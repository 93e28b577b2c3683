#include "mervask/counters.h"

namespace mervask {

uint16_t totalfiles = 0;
uint32_t totalbytes = 0;
uint32_t bytessofar = 0;
uint32_t pktbytes = 0;
uint32_t pktoff = 0;
uint32_t stotal = 0;

uint32_t mtotal = 0;
uint32_t mtoss = 0;
uint32_t mforward = 0;
uint32_t mbad = 0;
uint32_t mdupes = 0;
uint32_t mpassthru = 0;

void reset_packet_counters() {
  mtotal = mtoss = mforward = mbad = mdupes = mpassthru = 0;
}

void reset_session_counters() {
  totalfiles = 0;
  totalbytes = bytessofar = pktbytes = pktoff = 0;
  stotal = 0;
  reset_packet_counters();
}

}  // namespace mervask
