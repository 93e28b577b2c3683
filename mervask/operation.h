// The operation of this run and when it started: set by the session (session.h)
// and main before the operation runs, read by the modules that work for it,
// through run_operation().
#pragma once

#include <cstdint>
#include <ctime>

// Session flags, cleared before the command line is read.
enum : int {
  SESSION_OPERATION = 0,  // 0 TOSS (the default), 1 SCAN
  SESSION_RETOSS = 1,     // -B given (TOSS only): retoss the bad-echo packets
  SESSION_RESCAN = 2,     // -R given (SCAN only): export from each area's start
};
inline constexpr uint8_t OPERATION_TOSS = 0;
inline constexpr uint8_t OPERATION_SCAN = 1;

struct operation_state {
  uint8_t flags[3] = {};  // indexed by the session flags above
  // Calendar time taken just before the operation starts; the storing step
  // stamps tossed messages with it.
  std::time_t started = 0;
};

// This run's operation (all zero at start).
operation_state& run_operation();
