// What the database-layer tests share: the stand-in host, temporary
// directories, and copies of packed fields.
#pragma once

#include "tests/support/fake_host.h"
#include "tests/support/temp_dir.h"

// A copy of a field of a packed record: assertions take their arguments by
// reference, which a packed field at an odd address must not be bound to.
template <typename T>
T val(T v) {
  return v;
}

using support::FakeHost;
using support::TempDir;
