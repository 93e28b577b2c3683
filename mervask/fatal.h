// The one way a run of mervask ends before its end.
//
// A fatal path reports what went wrong (screen, log, alert) and then calls
// fatal_exit, which never returns: it throws fatal_end, and main alone catches
// it. main then takes back the open unit of work (work.h) and runs the end of
// the session when the session had started, and returns the code. A fatal path
// met while the end of the session runs ends it there: the end is not started
// again and exit is never called from inside it.
//
// fatal_exit_at_once ends the process on the spot: no end of session, no
// at-exit routine, no stream flushed.
//
// Nothing but main catches fatal_end; code between a fatal path and main must
// not swallow exceptions. Tests run a step in-process with fatal_code.
#pragma once

#include <cstdlib>
#include <optional>

namespace mervask {

struct fatal_end {
  int code;  // the exit code of the run
};

[[noreturn]] inline void fatal_exit(int code) {
  throw fatal_end{code};
}

[[noreturn]] inline void fatal_exit_at_once(int code) {
  std::_Exit(code);
}

// Runs step; the exit code a fatal path in it ended the run with, nullopt when
// it returned.
template <class Step>
std::optional<int> fatal_code(Step&& step) {
  try {
    step();
  } catch (const fatal_end& end) {
    return end.code;
  }
  return std::nullopt;
}

}  // namespace mervask
