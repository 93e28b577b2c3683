// The host kelvo's main installs for the database layer (bfiles/host.h).
#pragma once

#include "bfiles/host.h"

// The layer's log lines already reach the log window as console output, so a
// log line only brings the window into view; directory texts get the
// separator they use (kelvo/dos_path.h); log_off is kelvo_log_off.
bfiles::Host& kelvo_host();

// The converter's last word before a fatal end: the log in view, "Press any
// key to ABORT", a key, then exit code 4.
[[noreturn]] void kelvo_log_off();
