// Running the cvtool binary from the tests, and the host routines the
// fixtures' database layer needs.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct run_result {
  int rc = -1;  // exit code; 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs cvtool with args in directory cwd; env entries "NAME=value" are added
// to (or, with an empty value, removed from) the environment.
run_result cvtool(const std::string& cwd, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});

using support::read_file;
using support::TempDir;
using support::write_file;
