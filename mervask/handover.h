// The hand-over list: finished outbound packets (".PKT") not yet handed to
// the mailer. A packet is handed over when its PACK command succeeded (for a
// NONE node: when its attach message was written); until then its name is
// listed in the file "MERVASK.PND" in outbound_path, one name a line. The
// closing step lists a packet before it gives it its ".PKT" name, and takes it
// off once handed over; every run hands over what is listed before its own
// packets. So a packet stranded by a kill during closing, a failing PACK
// command, a full disk or a node without forward record goes out with a later
// run, exactly once, whether the packet's bundle keeps a copy of it or not.
//
// The file is rewritten whole (a temporary "MERVASK.PN$", synced, renamed over
// it) and removed when the list is empty. It is read and written only under
// the run lock (runlock.h).
//
// What stays open: a kill in the instant between a successful PACK command
// and the rewrite of the list packs that packet once more with the next run
// when the command keeps the packet (no move option).
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kHandoverListName = "MERVASK.PND";

// The names of a list's text: one a line (LF, a CR before it dropped), empty
// lines and lines that are not a plain ".PKT" file name (is_plain_file_name,
// w_arc.h) skipped, each name once.
std::vector<std::string> parse_handover_list(std::string_view text);
std::string format_handover_list(const std::vector<std::string>& names);

// The list in dir (an outbound directory text ending in "/"); empty when the
// file is missing.
std::vector<std::string> read_handover_list(const std::string& dir);

// Replaces the list in dir with names (removes the file for none). False,
// with errno, when it could not be written; the old list then stands.
bool write_handover_list(const std::string& dir, const std::vector<std::string>& names);

// Stale temporary files that a killed archiver left in dir: zip's "zi" + six
// characters (no extension) and arj's "ARJTEMP.$" + two digits, names
// compared case-blind. Answers the names found.
std::vector<std::string> stale_archiver_files(const std::string& dir);
