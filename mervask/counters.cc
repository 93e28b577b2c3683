/*
 * Holds the run's one counters object and resets either its per-packet fields or every field.
 */
#include "mervask/counters.h"

namespace mervask {

run_counters counters;

void reset_packet_counters() {
  counters.mtotal = counters.mtoss = counters.mforward = 0;
  counters.mbad = counters.mdupes = counters.mpassthru = 0;
}

void reset_session_counters() {
  counters = run_counters{};
}

}  // namespace mervask
