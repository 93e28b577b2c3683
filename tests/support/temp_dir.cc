/*
 * Test helpers for a unique temporary directory that removes itself, a guard that changes the
 * working directory and restores it, and whole-file read, write and existence checks. TempDir
 * takes its directory from mkdtemp and deletes it recursively on destruction; ChangeDir saves the
 * current directory before changing and returns to it when it ends.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X characters with a
  // unique suffix.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/corvane_test.XXXXXX";
  // mkdtemp rewrites its argument in place, so it needs a writable buffer ending in NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + tmpl);
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload does not throw, so a destructor running while a test unwinds cannot
  // end the program; a removal that fails is ignored.
  std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& dir) : old_(std::filesystem::current_path()) {
  // When dir cannot be entered this throws, the object is never built and its destructor does not
  // run.
  std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() {
  std::error_code ec;
  // Non-throwing for the same reason as in TempDir's destructor; a failure leaves the directory as
  // it is.
  std::filesystem::current_path(old_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after writing, so both a failed open and a short write throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file leaves the stream failed, and the iterators then yield an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace support
