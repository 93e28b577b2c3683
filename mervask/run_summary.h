// The totals of one run, for the one summary line that ends every run in the
// log and, on a terminal, is printed again after the status screen closes:
//   "Summary: 2 packets, 5 messages tossed, 3 stored, 4 forwarded copies,
//    1 duplicates, 0 bad, 1 skipped, 1 bundles, 1 attach messages, 0 seconds"
// (one line). The tosser, the export step and the closing step add to it; a
// packet whose toss was cut short by the end of the program is not counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mervask {

struct run_totals_rec {
  uint32_t packets = 0;     // inbound packets tossed to their end
  uint32_t messages = 0;    // messages read from them
  uint32_t stored = 0;      // messages stored in the message base
  uint32_t forwarded = 0;   // copies written to links' outbound packets
  uint32_t duplicates = 0;  // messages whose PATH held the own address
  uint32_t bad = 0;         // messages for unknown areas (bad echo)
  uint32_t skipped = 0;     // read, but neither stored, bad, dupe nor pass-through
  uint32_t bundles = 0;     // distinct mail bundles packed into
  uint32_t attaches = 0;    // file-attach messages written
};

extern run_totals_rec run_totals;

// Adds one tossed packet's counters (see counters.h); what is neither stored,
// a duplicate, bad nor passed through counts as skipped.
void add_packet_totals(uint32_t read, uint32_t stored, uint32_t duplicates, uint32_t bad,
                       uint32_t passthru);
// Counts a bundle the first time its path is packed into in this run.
void note_bundle(std::string_view path);

// The summary line for totals and the run's length in seconds.
std::string summary_line(const run_totals_rec& totals, long seconds);

// Tests: forgets the totals and the bundles seen.
void reset_run_totals();

}  // namespace mervask
