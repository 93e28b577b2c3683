// One run at a time per system. Two runs that overlap would both append to
// the same bundles and forward the same inbound packets, so every run holds an
// exclusive lock (flock) on the lock file "MERVASK.LCK" in outbound_path from
// the moment MERVASK.CFG has named that directory until the process ends: the
// rewrite of MERVASK.FWD, the unpacking, tossing, scanning and closing all
// happen under it. The lock goes with the process, also when it is killed. A
// run removes the file as it ends, still holding it; a killed run leaves it
// behind, harmless: the next run takes it over.
//
// A run that finds the lock held waits up to kRunLockWaitSeconds (the
// environment variable MERVASK_LOCK_WAIT, in whole seconds from 0 to 600, sets
// another wait), then says so on the message line, in the log and on standard
// error and ends with exit code kExitRunBusy, before any file of the system is
// touched. Programs that only post to the message base (cvtool) do not take
// the lock.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kRunLockName = "MERVASK.LCK";
inline constexpr int kRunLockWaitSeconds = 60;
inline constexpr int kRunLockWaitMax = 600;
inline constexpr int kExitRunBusy = 11;

// The wait in seconds for a MERVASK_LOCK_WAIT value (nullptr when unset): the
// default for none, for an empty value or one that is not a whole number from
// 0 to kRunLockWaitMax.
int run_lock_wait_seconds(const char* value);

// Takes the lock on outbound_path + kRunLockName (created owner-only when
// missing), waiting as above; returns only with the lock held. When the file
// cannot be created there (a missing directory), the lock file of the current
// directory is taken instead and the log says so. Ends the program with
// kExitRunBusy when the wait runs out, with 1 when no lock file can be made.
// Once per process; later calls do nothing.
void take_run_lock();

// Removes the lock file, still holding the lock (it goes with the process).
// main calls it last, after the end of the session and the journal's finish.
// Does nothing when the lock was not taken.
void release_run_lock();
