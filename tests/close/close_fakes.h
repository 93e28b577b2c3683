// What the fakes of the log, the status screen and the console hook saw, for
// the unit tests of the closing step.
#pragma once

#include <string>
#include <vector>

namespace close_fakes {

struct Record {
  std::vector<std::string> log;       // logprintf lines
  std::vector<std::string> messages;  // wprintf: "<colour>|<text>"
  std::vector<std::string> calls;     // window, hook, pause, alert and lamp calls in order
  std::vector<std::string> commands;  // commands run through run_hooked
  std::string window;                 // output of the commands
};

Record& record();
void reset();

}  // namespace close_fakes
