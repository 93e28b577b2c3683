// The host routines the tests supply to the database layer, and what they saw.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Every line passed to logprintf, in order.
extern std::vector<std::string> g_log_lines;
// Number of calls of logoff_p.
extern int g_logoff_calls;

// A copy of a field of a packed record: assertions take their arguments by
// reference, which a packed field at an odd address must not be bound to.
template <typename T>
T val(T v) {
  return v;
}

using support::TempDir;
