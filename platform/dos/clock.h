// The time of day as the mail processor reads it, so a test can fix it.
#pragma once

#include "platform/dos/dos.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time now (dos::now).
  virtual dos::DateTime now();
};

// The clock in use: the real one unless a test has set another.
Clock& clock();
// Makes c the clock in use (nullptr: the real one again); answers the previous.
Clock* set_clock(Clock* c);

}  // namespace platform
