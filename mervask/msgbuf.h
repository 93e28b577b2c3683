// The current-message buffers the tosser or the scan fills and the export,
// storing, bad-echo and SEEN-BY/PATH steps read and rewrite.
//
// They live in static storage for the whole run. Where the session once
// allocated them (per packet, per session), it now zero-fills them with
// clear_msg_buffers() / clear_seenby_work_areas(); the sizes stay the limits:
//   msgbuffer                  33,280 bytes; a text read from a packet holds at
//                              most 33,278 characters and its NUL
//   timedate 50, touser 35, fromuser 35, subj 72 (NUL included)
//   seenby_work_area1, 2       4,096 bytes: a SEEN-BY section of at most
//                              4,095 characters and its NUL
#pragma once

#include <cstddef>
#include <cstdint>

#include "mervask/counters.h"

constexpr std::size_t kMsgBufferSize = 33280;
// Bytes a text read from a packet may take, its NUL included.
constexpr std::size_t kMsgTextLimit = 33279;
constexpr std::size_t kTimedateSize = 50;
constexpr std::size_t kUserNameSize = 35;
constexpr std::size_t kSubjectSize = 72;
constexpr std::size_t kSeenbyAreaSize = 4096;

extern char msgbuffer[kMsgBufferSize];
extern char timedate[kTimedateSize];
extern char touser[kUserNameSize];
extern char fromuser[kUserNameSize];
extern char subj[kSubjectSize];

// Position of the first "SEEN-BY" in msgbuffer, set by the export step before
// it calls checkseenby or add_to_path; nullptr when not set.
extern char* first_seen_by;

extern char seenby_work_area1[kSeenbyAreaSize];
extern char seenby_work_area2[kSeenbyAreaSize];

// Net of the SEEN-BY/PATH entry last read or written (see seenby.h); supplies
// the net of an elided entry.
extern int16_t last_net;

// Insertion point of the last add_to_seenby: into seenby_work_area2 (the
// scratch copy) and into seenby_work_area1.
extern char* p_where_to_add2;
extern char* p_where_to_add1;

// Messages read from the current packet (mervask/counters.h); the SEEN-BY
// routines name it in their log lines.
using mervask::counters;

// Zero-fills msgbuffer and the four string buffers, and
// forgets first_seen_by.
void clear_msg_buffers();
// Zero-fills the two SEEN-BY work areas.
void clear_seenby_work_areas();
