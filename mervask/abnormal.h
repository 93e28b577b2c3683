// The abnormal end of a run: a message-base file that would not open.
#pragma once

namespace mervask {

// Prints "Abnormal program termination" on standard error and ends with exit
// code 3 at once (fatal_exit_at_once, fatal.h): no end of session, no at-exit
// work. The terminal is put back first.
[[noreturn]] void abnormal_termination();

}  // namespace mervask
