// A fresh temporary directory per test, and small file helpers for fixtures.
#pragma once

#include <string>

namespace support {

// Creates a fresh directory under TMPDIR (or /tmp); removes it with its content when the
// object goes away, also when the test failed. Throws std::runtime_error when it cannot.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The directory, without a trailing "/".
  const std::string& path() const { return path_; }
  // The directory, ending in "/".
  std::string dir() const { return path_ + "/"; }
  // A name inside the directory.
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::string file(const std::string& name) const { return path(name); }
  std::string operator/(const std::string& name) const { return path(name); }

 private:
  std::string path_;
};

// Makes dir the current directory for the object's lifetime.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::string old_;
};

// Writes bytes to path, replacing it; throws std::runtime_error when it cannot.
void write_file(const std::string& path, const std::string& bytes);
// The content of path; "" when it is missing.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace support
