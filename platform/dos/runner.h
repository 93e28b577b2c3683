// Running the configured archiver commands, so a test can make one fail.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Runner {
 public:
  virtual ~Runner() = default;
  // As dos::run_command: command through the interpreter, its output to
  // on_output; the exit status, -1 when it could not be run.
  virtual int run_command(const std::string& command,
                          const std::function<void(std::string_view)>& on_output);
};

// The runner in use: the real one unless a test has set another.
Runner& runner();
// Makes r the runner in use (nullptr: the real one again); answers the previous.
Runner* set_runner(Runner* r);

}  // namespace platform
