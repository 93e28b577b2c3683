/*
 * Routes command runs through a replaceable Runner: runner() answers the one set_runner installed,
 * else a static real Runner that calls dos::run_command unchanged.
 */
#include "platform/dos/runner.h"

#include "platform/dos/dos.h"

namespace platform {

int Runner::run_command(const std::string& command,
                        const std::function<void(std::string_view)>& on_output) {
  return dos::run_command(command, on_output);
}

namespace {

Runner& real_runner() {
  static Runner real;
  return real;
}

Runner* current = nullptr;

}  // namespace

Runner& runner() {
  return current ? *current : real_runner();
}

Runner* set_runner(Runner* r) {
  Runner* previous = current;
  current = r;
  return previous;
}

}  // namespace platform
