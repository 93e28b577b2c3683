// The operation of this run and when it started: set by the session (session.h)
// before the operation runs, read by the modules that work for it.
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
extern uint8_t sessionprocess[3];

// Calendar time taken just before the operation starts; the storing step
// stamps tossed messages with it.
extern std::time_t toss_start;
