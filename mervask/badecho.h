// Bad-echo packets: echomail for areas the message base does not know is
// written, unchanged, into a packet in the bad-echo directory named after the
// inbound packet (its name up to the first "." plus ".bad"): the inbound
// packet's header once, every bad echo of that packet in order, and the 16-bit
// zero when it is closed.
//
// A bad packet left by an earlier run is continued: the new messages go where
// its last complete message ends (over its old end mark), so the file stays
// one readable packet with one header.
//
// A bad packet is readable by its owner only (owner_only.h), and its header
// keeps no password: the inbound header is copied with the password field
// zeroed. One bad packet is open at a time; it is this module's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fidonet/pkt.h"

struct current_message;

// Writes msg, the current message (timedate, to_user, from_user, subject, text), to
// the bad packet of the inbound packet pkt_name, creating or continuing it.
// A file that can be neither opened nor created, or a write error, ends the
// run (exit code 1). Answers 1.
int write_to_bad_msg(const current_message& msg, const pkt_header& ph, const pkt_msg_header& mh,
                     const char* pkt_name);

// Writes the end mark and closes the bad packet, if one is open; a write error
// ends the run (exit code 1). Answers 0.
int close_bad();

// Takes back what the open bad packet received in this inbound packet: a file
// created for it is deleted, a continued one is cut back and given its end
// mark again. Closes it. Never ends the program.
void cut_back_bad();

// The offset at which a new message can be appended to the packet data: the
// end mark of a whole packet, or the end of its last complete message when it
// is cut short. 58 for a bare header, 0 when even the header is incomplete.
long bad_append_offset(const unsigned char* data, std::size_t size);
