// SCAN: exports the new local messages of every echomail area with links.
//
// Each area keeps a high-water mark (areas_rec.high_water): the number of the
// last message a scan has looked at. The scan walks the area file in echo-tag
// order; for every area whose links list is not empty it reads each header
// above the mark, fills the shared message buffers (msgbuf.h) from the header
// and the text records and hands the message to writeforwardmsg (export.h),
// which appends it to the outbound packets of the links that still need it.
// Messages with msg_attr 0x08 or 0x20 are passed over. The mark then moves to
// the last header looked at. The packets are closed by the end of the session.
//
// One area is one record-manager transaction: the area record is read again
// inside it, the outbound packets are flushed before the new mark is
// committed, and an exit while an area is open aborts the transaction and
// cuts the packets back to where they stood when the area began. An area is
// thus either exported whole with its mark moved, or not at all with its mark
// where it was: a later scan neither loses nor repeats a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bfiles/areas.h"
#include "bfiles/header.h"
#include "mervask/scan_date.h"

struct current_message;

// The scan driver, for SCAN: lights the SCAN lamp, shows "Dunmarch => Fidonet",
// logs "Scan started", zero-fills the message buffers and the SEEN-BY work
// areas, then shows " Processing %s:" for every area in echo-tag order (with
// a 100 ms pause when the screen is shown) and runs process_area for those
// with links, and last sends the local netmail (netmail_out.h). A walk failure
// other than 4 or 9 is a fatal dmerror "Find all areas loop". Returns 1.
int scanbase();

// Scans the area record in areas_info (the one the walk stands on), each
// message through msg (the current message); returns 0.
// Logs "Scanning AREA #%lu  Begin:%lu End:%lu H:%lu %s"; when last_msg is not
// above high_water nothing else happens. Otherwise exports every header above
// the mark, sets high_water to the last number looked at, updates the record
// and logs "        High Water mark set to %lu". Record-manager failures are
// fatal dmerror reports: "Get current", "get text", "get next text",
// "get_next", "Update_area".
//
// Where the stored data does not allow a normal export:
// - no header above the mark although last_msg is (messages removed by the
//   BBS): logged, the mark stays, the walk goes on with the next area;
// - no text record: the message is exported with an empty text (echomail
//   still gets its AREA line);
// - a text that begins with the AREA line as a control line (0x01 first):
//   exported without the 0x01;
// - a text that, with the AREA line and what the export adds (SEEN-BY and
//   PATH lines), would not fit text, or a date whose month is not 1..12:
//   not exported, logged with the area and the message number; the mark
//   still moves past it.
int process_area(current_message& msg);

// ---- The rules of one message, on their own. ----

// The AREA line put in front of echomail whose first text record has none:
// "AREA:<echo_tag>\r". Peers take a message whose area line has a 0x01 in
// front for netmail.
inline constexpr const char* kAreaLineFormat = "AREA:%s\r";

// True when a message needs the AREA line: echomail (no 0x02 in msg_attr) whose
// first text record does not hold "AREA:" anywhere. first_text is that
// record's msg_text (at most its field's 3571 bytes are read), nullptr when the
// message has no text record.
bool needs_area_line(const header_rec& h, const char* first_text);

// Room kept free in text for what the export may add to a text in area:
// a SEEN-BY line, the links and the own address in SEEN-BY (with their line
// breaks) and the own address in PATH (possibly on a new PATH line).
std::size_t export_reserve(const areas_rec& area);

// True while an area's transaction is open (tests, the exit path).
bool area_in_progress();
