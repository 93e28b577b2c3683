// Host routines and status-screen calls for the FidoNet unit tests, recording
// what the modules under test log and show.
#pragma once

#include <string>
#include <vector>

namespace fake {

struct ScreenLine {
  int colour;
  std::string text;
};

extern std::vector<std::string> log_lines;
extern std::vector<ScreenLine> screen_lines;
extern std::string console_text;

void reset();

}  // namespace fake
