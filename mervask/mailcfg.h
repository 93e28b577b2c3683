// The configuration of the run: the control record and the switches read
// from MERVASK.CFG by get_cntl_file (cntl.h). Every module that works with
// the configuration includes this header, not the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "fidonet/mailcfg_rec.h"
#include "fidonet/netroute.h"

struct run_config {
  mailcfg_rec mailcfg{};
  int16_t mailer_type = 0;         // 0 BinkleyTerm (default), 1 FrontDoor
  int16_t ok_to_create_areas = 0;  // 1 when CREATEAREAS is given
  // BINKLEY is the last mailer keyword given: the outbound is announced by
  // flow files (flow.h). Without BINKLEY or FD, attach messages as with FD.
  bool binkley_outbound = false;
  // DUPES: how many message keys the dupe base keeps (0: no dupe checks).
  uint32_t dupe_limit = kDefaultDupeLimit;
  int16_t keep_dupes = 0;  // 1 when KEEPDUPES is given
  // The ROUTE lines, in file order: where local netmail goes (netroute.h).
  std::vector<route_rule> netmail_routes;
};

// The configuration of the run, read-only.
const run_config& config();

// The same object, writable: only get_cntl_file fills it (once per session),
// and test fixtures set up the configuration they need through it.
run_config& writable_config();
