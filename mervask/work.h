// A unit of work: an inbound packet of the toss or an area of the scan. What
// it writes (message base, outbound packets, for a packet also the bad packet
// and the store batch) is one record-manager transaction with a mark in every
// outbound packet, and is either committed whole or taken back whole.
//
//   begin_work   transaction begun, packets marked; the unit is open
//   commit_work  packets flushed, journal intent, commit; the unit is closed
//   take_back_work (a fatal end while the unit is open, called by main)
//                transaction aborted, packets cut back to their marks (a
//                packet's store batch forgotten and bad packet cut back too),
//                and one log line says what was taken back
//
// At most one unit is open at a time.
#pragma once

#include <string>

#include "mervask/outjournal.h"

namespace mervask {

enum class work_kind { inbound_packet, scanned_area };

// Opens a unit named name (the packet's file name, the area's name; used in the
// take-back's log line). A failed begin of the transaction is reported by
// dmerror; it ends the run for an area, for a packet the toss goes on.
void begin_work(work_kind kind, std::string name);

// Commits the open unit. proof is what the commit leaves in the message base
// (outjournal.h). For a packet the bad packet is closed and the store batch
// ended before the journal intent, which names the inbound packet. A failed
// commit ends the run (exit code 1).
void commit_work(const commit_proof& proof);

// Takes back the open unit, if any; the unit is closed afterwards. Never ends
// the program.
void take_back_work();

// True while a unit of kind is open.
bool work_open(work_kind kind);

}  // namespace mervask
