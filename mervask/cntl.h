// The control file MERVASK.CFG applied to the run: the keyword section fills
// the control record (mailcfg.h), the forward-node section becomes MERVASK.FWD.
// The parsing itself is fidonet/cntl_parse.h.
#pragma once

#include "fidonet/cntl_parse.h"
#include "mervask/fwd.h"
#include "mervask/mailcfg.h"

// Reads MERVASK.CFG from the current directory: loads the message-base
// directory (get_directories), opens the log at LOGPATH, rewrites MERVASK.FWD
// (owner-only) when a FORWARD-INFO section is present, checks the required
// settings and opens the message base. Returns only when all of it succeeded;
// otherwise the program ends (exit code 1, 10, or 3 for the message base).
void get_cntl_file();
