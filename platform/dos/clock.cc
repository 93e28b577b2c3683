/*
 * clock() answers the Clock a test installed with set_clock, else a static real one whose now
 * reads dos::now.
 */
#include "platform/dos/clock.h"

namespace platform {

dos::DateTime Clock::now() {
  return dos::now();
}

namespace {

Clock& real_clock() {
  static Clock real;
  return real;
}

Clock* current = nullptr;

}  // namespace

Clock& clock() {
  return current ? *current : real_clock();
}

Clock* set_clock(Clock* c) {
  Clock* previous = current;
  current = c;
  return previous;
}

}  // namespace platform
