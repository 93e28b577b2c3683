// The current message: the buffers the tosser or the scan fills and the
// export, storing, bad-echo and SEEN-BY/PATH steps read and rewrite.
//
// One current_message lives for the whole run, reached through
// current_msg() by the toss and the scan, which hand it down by reference.
// Where the session once allocated the buffers (per packet, per session), it
// now zero-fills them with clear_msg_buffers() / clear_seenby_work_areas();
// the sizes stay the limits:
//   text                       33,280 bytes; a text read from a packet holds at
//                              most 33,278 characters and its NUL
//   timedate 50, to_user 35, from_user 35, subject 72 (NUL included)
//   seenby1, seenby2           4,096 bytes: a SEEN-BY section of at most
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

struct current_message {
  char text[kMsgBufferSize];
  char timedate[kTimedateSize];
  char to_user[kUserNameSize];
  char from_user[kUserNameSize];
  char subject[kSubjectSize];

  // Position of the first "SEEN-BY" in text, set by the export step before
  // it calls checkseenby or add_to_path; nullptr when not set.
  char* first_seen_by;

  // The SEEN-BY section being rewritten (seenby1) and its scratch copy.
  char seenby1[kSeenbyAreaSize];
  char seenby2[kSeenbyAreaSize];

  // Net of the SEEN-BY/PATH entry last read or written (see seenby.h);
  // supplies the net of an elided entry.
  int16_t last_net;

  // Insertion point of the last add_to_seenby: into seenby2 (the scratch
  // copy) and into seenby1.
  char* where_to_add2;
  char* where_to_add1;
};

// The current message of the run (zero-filled at start).
current_message& current_msg();

// Messages read from the current packet (mervask/counters.h); the SEEN-BY
// routines name it in their log lines.
using mervask::counters;

// Zero-fills the text and the four string buffers, and forgets
// first_seen_by.
void clear_msg_buffers();
// Zero-fills the two SEEN-BY work areas.
void clear_seenby_work_areas();
