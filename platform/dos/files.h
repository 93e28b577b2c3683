// The file operations that the writers of packets, journals and bad-echo
// files go through, so a test can make the disk fail at a chosen write.
// Each answers as the system call of its name: -1 with errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace platform {

class Files {
 public:
  virtual ~Files() = default;
  virtual int open(const char* path, int flags, mode_t mode = 0);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
  virtual int ftruncate(int fd, off_t length);
  virtual int fsync(int fd);
  // Renames from to to unless to exists (errno EEXIST then).
  virtual int rename_noreplace(const char* from, const char* to);
  virtual int unlink(const char* path);
  // A stdio stream over fd, which it then owns (fdopen); nullptr on failure.
  virtual std::FILE* stream(int fd, const char* mode);
  // The descriptor under a stream made by stream() (fileno).
  virtual int descriptor(std::FILE* stream);
};

// The operations in use: the real ones unless a test has set others.
Files& files();
// Makes f the operations in use (nullptr: the real ones again); answers the previous.
Files* set_files(Files* f);

}  // namespace platform
