// What the tosser cannot toss is kept, never dropped: the unread part of a
// packet cut short, or a message too large to store, is written as a packet
// of its own into the bad-echo directory, where the sysop finds it beside the
// bad-echo packets.
//
// The file is "<packet base>-<message number>.<ext>" (base: the inbound name
// up to its first "."), holding the inbound packet's 58-byte header with its
// password cleared, then the bytes kept exactly as they stood in the inbound
// packet, then, when asked, the 16-bit end mark. A file of that name already
// holding exactly these bytes (the same packet tossed again after a killed
// run) is taken as it is; another file of that name is never written over:
// "<base>-<n>.<k>.<ext>" is taken instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fidonet/pkt.h"

// Copies bytes [from, to) of the inbound packet's bytes (EINVAL when they do
// not lie inside). Answers the path written, or "" with errno set.
std::string set_aside_part(std::span<const uint8_t> packet, const char* pkt_name,
                           const pkt_header& ph, uint32_t msg_number, long from, long to,
                           const char* ext, bool end_mark);

// Renames an inbound file that cannot be unpacked or tossed to "<name>.bad"
// (".bad2" ... when taken), which no later run takes for mail, so it never
// stops the node again; logs its size and why, lights the Errors lamp.
void set_aside_inbound(const std::string& full, uint64_t size, const std::string& why);
