/*
 * Each Files method forwards to the system call of its name and returns its answer unchanged;
 * files() answers the set a test installed with set_files, else a static real set, and set_files
 * answers the previous one so it can be put back.
 */
#include "platform/dos/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

int Files::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t Files::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

ssize_t Files::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int Files::ftruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}

int Files::fsync(int fd) {
  return ::fsync(fd);
}

// RENAME_NOREPLACE makes the existence check and the rename one step, so a file appearing in
// between is not overwritten.
int Files::rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int Files::unlink(const char* path) {
  return ::unlink(path);
}

std::FILE* Files::stream(int fd, const char* mode) {
  return ::fdopen(fd, mode);
}

int Files::descriptor(std::FILE* stream) {
  return ::fileno(stream);
}

namespace {

Files& real_files() {
  static Files real;
  return real;
}

Files* current = nullptr;

}  // namespace

Files& files() {
  return current ? *current : real_files();
}

Files* set_files(Files* f) {
  Files* previous = current;
  current = f;
  return previous;
}

}  // namespace platform
