// The configuration of the run: the control record and the switches read
// from MERVASK.CFG by get_cntl_file (cntl.h). Every module that works with
// the configuration includes this header, not the reader.
#pragma once

#include "fidonet/cntl_parse.h"

// The settings of the keyword section, as the parser gathers them.
using run_config = control_settings;

// The configuration of the run, read-only.
const run_config& config();

// The same object, writable: only get_cntl_file fills it (once per session),
// and test fixtures set up the configuration they need through it.
run_config& writable_config();
