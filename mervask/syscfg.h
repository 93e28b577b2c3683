// The message-base directory of the run, from the system configuration record
// (bfiles/syscfg.h).
#pragma once

#include <string>

#include "bfiles/syscfg.h"

// Finds CVCONFIG.<node, 3 digits> in the current directory, then on PATH, then
// in the directory named by CORVANE, checks its version and returns the
// message-base directory (ending in "/", at most 79 characters).
// Ends the program on every failure with the texts on standard output (and,
// in batch mode, one line on standard error): exit code 10 when the file is
// nowhere and CORVANE is unset, else 1.
std::string get_directories(int node);
