// Whole reads and writes over file descriptors, across short transfers and EINTR.
//
// Layer: base/ includes only the standard library and POSIX.
#pragma once

#include <cstddef>

namespace base {

// Writes all size bytes. false on an error (errno tells which; a write that
// makes no progress counts as ENOSPC); some bytes may then have been written.
bool write_all(int fd, const void* data, std::size_t size);

// Reads until size bytes arrived, the file ended or an error came; answers how
// many bytes were read (size iff all of them).
std::size_t read_full(int fd, void* buf, std::size_t size);

}  // namespace base
