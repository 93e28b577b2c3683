// crashmail, the independent tosser of end-to-end tests, set up as a peer
// system that takes the packets we send.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace support {

// Makes a crashmail system in dir (ending in "/"): inb/, outb/, tmp/, netmail/
// and bad/ (both *.msg), duplicates kept by DUPEMODE BAD, and crashmail.prefs.
// It is aka (zone 2) and knows the node uplink, which it exports to; each echo
// area of areas is stored as *.msg in dir's folder of the tag in lower case.
// Throws std::runtime_error when a file cannot be written.
void make_crashmail_peer(const std::string& dir, const std::string& aka, const std::string& uplink,
                         const std::vector<std::string>& areas);

// Copies packet into dir's inb/ as name and runs crashmail TOSS there with
// dir's settings; its output and errors together.
RunResult crashmail_toss(const std::string& dir, const std::string& packet,
                         const std::string& name);

}  // namespace support
