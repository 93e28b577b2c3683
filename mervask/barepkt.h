// Bare packets in the inbound: a mailer such as binkd leaves netmail and
// unarchived mail as "*.pkt" files in MAILPATH. They are moved into the
// current directory, where the TOSS session tosses every "*.PKT" as it does
// the packets unpacked from bundles; a name already there gets "_<n>" added.
// A file whose name could reach a command, or too short to hold a packet
// header, is set aside as a bad bundle is (unpack.h).
#pragma once

#include <string>

// Moves the bare packets of inbound (a directory text ending in "/") into the
// current directory; nothing when inbound is the current directory. Answers
// how many were moved.
int take_bare_packets(const std::string& inbound);
