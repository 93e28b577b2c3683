// The forward-node file MERVASK.FWD in the current directory: finding a
// node's record (the record layout is fidonet/fwd_record.h).
#pragma once

#include <cstdint>
#include <string>

#include "fidonet/fwd_record.h"

// Searches the file at path for the first record with that address.
// 1 found (the record is in out), 0 none, -1 the file cannot be opened.
int find_forward_record(const std::string& path, int zone, int net, int node, forward_record& out);

// Looks the address up in MERVASK.FWD of the current directory. Returns 1 with
// the record in out, or 0 (out then of no use). When the file
// cannot be opened: "Unable to open MERVASK.FWD" on the message line, "Unable to
// load MERVASK.FWD" in the log, alert(), exit code 1.
int get_forward_rec(int16_t zone, int16_t net, int16_t node, forward_record& out);
