/*
 * Both functions loop on POSIX write or read, resuming after partial transfers and retrying calls
 * interrupted by a signal (EINTR).
 */
#include "base/fdio.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace base {

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write sets no errno of its own, so ENOSPC gives the caller a reason for the
    // false.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t read_full(int fd, void* buf, std::size_t size) {
  auto* p = static_cast<uint8_t*>(buf);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace base
