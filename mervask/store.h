// The tosser's storing step: the current message of the packet into the
// message base through the message store (bfiles/store.h).
#pragma once

#include <cstdint>

#include "bfiles/header.h"
#include "bfiles/store.h"

struct current_message;

// The storing step of the tosser for msg, the current message: hides its
// SEEN-BY and AREA lines, makes every line end in CR LF, maps attr, sets
// toss_time to the operation's start (operation.h) and stores it in area with
// store_records; adds 1 to mtoss. hdr holds the names, the date and the
// netmail bit. area_text and pkt_name only name the message in the messages.
//
// A stored text that would outgrow its buffer is not stored: "MAX messagesize
// exceeded" (or "... adding seenbys") in the log, "MAX message size exceeded" on
// the screen, alert, and false is answered so the tosser goes on with the next
// message (ending the run would leave the packet to stop every later run at the
// same message). Answers true when the message was stored.
bool store_tossed_message(current_message& msg, uint32_t area, uint16_t attr, header_rec& hdr,
                          const char* area_text, const char* pkt_name);
