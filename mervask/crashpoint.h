// Crash points: a test-only way to end the process hard at a named step, so
// recovery can be tested at every step instead of racing a kill against time.
//
// CORVANE_CRASH_AT=<name>[:<n>] (read once, when the program starts) makes the
// n-th pass (1 when not given) of crash_point(<name>) raise SIGKILL: no at-exit
// routine runs, no stream is flushed, as with kill -9. Without the variable a
// crash point costs one test of a flag.
//
// The points (where they stand):
//   toss-message      after a message of an inbound packet went into its transaction
//   toss-intent       after the journal recorded a packet, before its commit
//   toss-commit       after a packet's commit, before its inbound file is deleted
//   bad-message       after a bad echo was written to its bad packet
//   scan-message      after a scanned message was exported
//   scan-commit       after an area's scan committed
//   close-rename      after an outbound packet got its ".PKT" name
//   close-announce    after a packet's file-attach message, before its pack command
//   close-pack        after a packet was packed and announced
#pragma once

namespace crashpoint {
extern bool armed;
void reached(const char* name);
}  // namespace crashpoint

inline void crash_point(const char* name) {
  if (crashpoint::armed) crashpoint::reached(name);
}
