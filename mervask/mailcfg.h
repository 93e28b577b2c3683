// The control record of the run and the archive types, as read from
// MERVASK.CFG by get_cntl_file (cntl.h). Every module that works with the
// configuration includes this header, not the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "fidonet/mailcfg_rec.h"
#include "fidonet/netroute.h"

// The control record of the run: filled once per session by get_cntl_file,
// read-only afterwards.
extern mailcfg_rec mailcfg;
extern int16_t mailer_type;         // 0 BinkleyTerm (default), 1 FrontDoor
extern int16_t ok_to_create_areas;  // 1 when CREATEAREAS is given
// BINKLEY is the last mailer keyword given: the outbound is announced by flow
// files (flow.h). Without BINKLEY or FD, attach messages as with FD.
extern bool binkley_outbound;
// DUPES: how many message keys the dupe base keeps (0: no dupe checks).
extern uint32_t dupe_limit;
extern int16_t keep_dupes;  // 1 when KEEPDUPES is given
// The ROUTE lines, in file order: where local netmail goes (netroute.h).
extern std::vector<route_rule> netmail_routes;
