// Helpers of the conversion tests: a temporary working directory and readers
// of FILES.CV and FILEBASE.CV.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "tests/support/temp_dir.h"

// A fresh temporary directory, made the current directory while the object lives.
class temp_cwd {
 public:
  temp_cwd();
  ~temp_cwd();
  const std::string& path() const { return path_; }

 private:
  support::TempDir dir_;
  std::string path_;
  std::string old_;
};

struct cv_area {
  uint32_t number;
  std::string name;
  std::string path;
  uint16_t v124, v210, v296;
  std::array<uint8_t, 4> b126, b298;
};
// Every record of FILES.CV in the current directory, by number (opens and closes it).
std::vector<cv_area> read_files_cv();

struct cv_file {
  std::string name, ext;
  uint32_t area, number;
  std::string date, date2, time, program, desc, extdesc;
  uint32_t size;
};
// Every record of FILEBASE.CV in the current directory, by file number.
std::vector<cv_file> read_filebase_cv();
