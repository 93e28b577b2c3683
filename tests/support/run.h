// Running a program from a test and capturing what it did.
#pragma once

#include <string>
#include <vector>

namespace support {

struct RunOptions {
  std::string cwd;               // "" keeps the test's directory
  std::vector<std::string> env;  // "NAME=value" sets, "NAME=" removes
  std::string input;             // standard input (empty: an empty file)
  bool merge_err = false;        // standard error into out, in order
};

struct RunResult {
  int status = -1;  // exit code; 128 + signal when killed; -1 when it could not start
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with argv. Output goes to files, so neither stream can
// fill a pipe and stall the child, and a daemon the child leaves behind does not hold the
// test up.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Runs command through /bin/sh -c.
RunResult sh(const std::string& command, const RunOptions& options = {});

// command as one word for /bin/sh.
std::string quote(const std::string& word);

}  // namespace support
