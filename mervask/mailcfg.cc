/*
 * A single function-local static configuration backs both the read-only and the writable accessor.
 */
#include "mervask/mailcfg.h"

namespace {
run_config& the_config() {
  static run_config cfg;
  return cfg;
}
}  // namespace

const run_config& config() {
  return the_config();
}

run_config& writable_config() {
  return the_config();
}
