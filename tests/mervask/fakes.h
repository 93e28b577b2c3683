// Records of what the fakes of the status screen and the data files saw, for
// the unit tests of the session, log and configuration modules.
#pragma once

#include <string>
#include <vector>

namespace fakes {

struct Record {
  std::vector<std::string> messages;  // wprintf: "<colour>|<text>"
  std::vector<std::string> calls;     // everything else, in order
  int open_status[3] = {0, 0, 0};     // what open_header/text/areas answer
  bool numbers_in_use = true;         // what message_numbers_in_use answers
};

Record& record();
void reset();

}  // namespace fakes
