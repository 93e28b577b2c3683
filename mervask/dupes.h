// Duplicate echomail: what the toss has seen and the scan has sent is kept
// in the dupe base (bfiles/dupebase.h), so a message that comes again (the
// same bundle twice, a second link of a cross-fed echo, our own export coming
// back) is neither stored nor forwarded.
//
// The key of a message, per area number:
//   "<area> M <MSGID>"  when the text has one well-formed "\x01MSGID:" line:
//                       origin address and serial, one blank apart, the serial
//                       eight hexadecimal digits, printable ASCII, at most
//                       kMsgidMax characters
//   "<area> H <32 hex>" otherwise: a 128-bit FNV-1a hash of the date, to-name
//                       (upper case), from-name, subject and the text lines
//                       (origin line included) without the AREA line,
//                       kludge lines and SEEN-BY lines, LF and empty lines
//                       dropped, so a second link's SEEN-BY and PATH and a
//                       CR LF or CR line end make no difference
// A MSGID line that is empty, malformed or too long counts as none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fidonet/pkt.h"

namespace mervask {

inline constexpr std::size_t kMsgidMax = 80;

// The MSGID value of text (address, blank, serial), when well-formed.
std::optional<std::string> msgid_of(std::string_view text);

struct dupe_fields {
  uint32_t area = 0;
  std::string_view date, to, from, subject, text;
};

// The key of a message (see above). Pure.
std::string dupe_key(const dupe_fields& m);

// Opens DUPES.CV in the message-base directory and reads its keys, creating it
// when missing, on the first call of a run; later calls do nothing. A damaged
// file is reported (screen and log) and rebuilt empty. With DUPES 0, or when
// the file cannot be made, the run goes on without dupe checks. Called as a
// unit of work begins (work.h), before its transaction, so a run with nothing
// to toss or scan never reads the keys.
void open_dupe_base();

// Toss: answers true when the current message (text, timedate, to_user,
// from_user, subject) of area is a duplicate: it is logged (area, from, subject)
// and, with KEEPDUPES, written to the bad packet of pkt_name. Otherwise its key
// is recorded (in the packet's transaction) and the answer is false. Never
// ends the run: a failing dupe base is reported once and checks stop.
bool seen_before(uint32_t area, const char* area_text, const pkt_header& ph,
                 const pkt_msg_header& mh, const char* pkt_name);

// Before a packet's or an area's transaction commits: prunes the dupe base to
// DUPES (in batches) and writes its ends record into the same transaction.
void end_dupe_batch();

// After the transaction of a packet or area was aborted (the run is ending):
// no more checks this run.
void forget_dupe_batch();

// Scan: records the current message of area as sent, so it is a duplicate when
// it comes back.
void record_export(uint32_t area);

}  // namespace mervask
