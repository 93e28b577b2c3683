/*
 * Keeps one zero-initialized operation state per process, created on first use.
 */
#include "mervask/operation.h"

operation_state& run_operation() {
  static operation_state state;
  return state;
}
