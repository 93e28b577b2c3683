/*
 * Checks run_lock_wait_seconds against a table: whole numbers from 0 to 600 are used as given,
 * while unset, empty, out-of-range, negative or non-numeric values fall back to
 * kRunLockWaitSeconds.
 */
#include "mervask/runlock.h"

#include <gtest/gtest.h>

namespace {

TEST(RunLockWait, EnvironmentValueTable) {
  const struct {
    const char* value;
    int seconds;
  } cases[] = {
      {nullptr, kRunLockWaitSeconds},
      {"", kRunLockWaitSeconds},
      {"0", 0},
      {"5", 5},
      {"600", 600},
      {"601", kRunLockWaitSeconds},
      {"-1", kRunLockWaitSeconds},
      {"5s", kRunLockWaitSeconds},
      {"x", kRunLockWaitSeconds},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_lock_wait_seconds(c.value), c.seconds) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
