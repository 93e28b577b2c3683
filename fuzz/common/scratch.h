// What the fuzz targets share: a scratch directory of their own, files written
// from the input, and a stay in the scratch directory that always ends back
// where libFuzzer started (its corpus and artifact paths may be relative).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

// A new directory under /tmp, its path ending in "/", removed with all it
// holds when the fuzzer ends normally (a crash leaves it to look at). Aborts
// on failure.
inline std::string make_scratch_dir(const char* prefix) {
  static std::vector<std::string> made;
  std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  if (made.empty()) {
    std::atexit([] {
      std::error_code ec;
      for (const std::string& d : made) std::filesystem::remove_all(d, ec);
    });
  }
  made.push_back(tmpl);
  return tmpl + "/";
}

// Writes size bytes to path, replacing it. Aborts on failure.
inline void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// Removes every file of dir (a path ending in "/"), subdirectories left alone.
inline void clear_dir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") std::remove((dir + name).c_str());
  }
  ::closedir(d);
}

// The names in dir other than "." and "..".
inline std::size_t count_entries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  std::size_t n = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ++n;
  }
  ::closedir(d);
  return n;
}

// Changes into dir for its lifetime and back to the previous directory after.
class InDir {
 public:
  explicit InDir(const std::string& dir) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || ::chdir(dir.c_str()) != 0) std::abort();
  }
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;
  ~InDir() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }

 private:
  int back_;
};

}  // namespace fuzz
