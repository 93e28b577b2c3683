// Running the cvtool binary from the tests, and the host routines the
// fixtures' database layer needs.
#pragma once

#include <string>
#include <vector>

struct run_result {
  int rc = -1;  // exit code; 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs cvtool with args in directory cwd; env entries "NAME=value" are added
// to (or, with an empty value, removed from) the environment.
run_result cvtool(const std::string& cwd, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& dir() const { return dir_; }  // ends in "/"
  std::string path(const std::string& name) const { return dir_ + name; }

 private:
  std::string dir_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
