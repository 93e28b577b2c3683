/*
 * Fakes for the platform seams that install themselves process-wide in their constructor and put
 * back the previous seam in their destructor, so nested fakes of one kind must end in reverse
 * order. FaultyFiles counts every write made through write, pwrite and the streams it builds with
 * fopencookie, whose write callback goes back through FaultyFiles::write, and fails them from a
 * chosen count on. Each stream's cookie owns its descriptor and is freed when the stream closes;
 * descriptors_ maps such streams back to their descriptors, as fileno has none to give for a
 * cookie stream. FixedClock answers one time, and FailingRunner records commands without running
 * them.
 */
#include "tests/support/seam_fakes.h"

#include <unistd.h>

#include <cstdio>
#include <set>

namespace support {

namespace {

// Ties a cookie stream to the fake that counts its writes and to the descriptor it reads, writes
// and seeks on.
struct Cookie {
  FaultyFiles* files;
  int fd;
};

// Cookies of streams still open. A death-test child ends with exit() and never
// closes its packet streams; held from here, their cookies are not leaks.
std::set<Cookie*>& live_cookies() {
  // Never destroyed: the leak check runs after static destructors.
  static auto* live = new std::set<Cookie*>;
  return *live;
}

// Reads go straight to the descriptor and are not counted; only writes can be made to fail.
ssize_t cookie_read(void* c, char* buf, std::size_t size) {
  return ::read(static_cast<Cookie*>(c)->fd, buf, size);
}

ssize_t cookie_write(void* c, const char* buf, std::size_t size) {
  auto* cookie = static_cast<Cookie*>(c);
  return cookie->files->write(cookie->fd, buf, size);
}

// fopencookie's seek callback must store the new position back through offset and answer 0, or -1
// on failure.
int cookie_seek(void* c, off64_t* offset, int whence) {
  off64_t at = ::lseek64(static_cast<Cookie*>(c)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int cookie_close(void* c) {
  auto* cookie = static_cast<Cookie*>(c);
  // The cookie is freed here only, after it leaves the set of live cookies.
  int rc = ::close(cookie->fd);
  live_cookies().erase(cookie);
  delete cookie;
  return rc;
}

}  // namespace

// set_files answers the seam that was in place, kept so the destructor can restore it.
FaultyFiles::FaultyFiles() : previous_(platform::set_files(this)) {}

FaultyFiles::~FaultyFiles() {
  platform::set_files(previous_);
}

bool FaultyFiles::next_write_fails() {
  ++writes_;
  // Every try is counted, failing or not. Example: with fail_from_write 3, writes 1 and 2 go
  // through and every write from the third on fails; 0 or below never fails.
  if (fail_from_write <= 0 || writes_ < fail_from_write) return false;
  ++failed_;
  // errno is set as a real failed write would set it, so callers report the chosen error, ENOSPC
  // unless changed.
  errno = write_errno;
  return true;
}

ssize_t FaultyFiles::write(int fd, const void* data, std::size_t size) {
  if (next_write_fails()) return -1;
  return platform::Files::write(fd, data, size);
}

ssize_t FaultyFiles::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  if (next_write_fails()) return -1;
  return platform::Files::pwrite(fd, data, size, offset);
}

int FaultyFiles::rename_noreplace(const char* from, const char* to) {
  // While rename_errno is nonzero, every rename fails without touching the disk.
  if (rename_errno != 0) {
    rename_failed_ = true;
    errno = rename_errno;
    return -1;
  }
  return platform::Files::rename_noreplace(from, to);
}

std::FILE* FaultyFiles::stream(int fd, const char* mode) {
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  // The stream owns the cookie from here on; it is freed by cookie_close, or right here when
  // fopencookie fails.
  auto* cookie = new Cookie{this, fd};
  std::FILE* f = ::fopencookie(cookie, mode, io);
  if (f == nullptr) {
    delete cookie;
    return nullptr;
  }
  live_cookies().insert(cookie);
  // Kept so descriptor() can answer for this stream.
  descriptors_[f] = fd;
  return f;
}

int FaultyFiles::descriptor(std::FILE* stream) {
  auto it = descriptors_.find(stream);
  // Streams not made by stream() fall back to fileno.
  return it != descriptors_.end() ? it->second : ::fileno(stream);
}

FixedClock::FixedClock(const dos::DateTime& when)
    : when_(when), previous_(platform::set_clock(this)) {}

FixedClock::~FixedClock() {
  platform::set_clock(previous_);
}

FailingRunner::FailingRunner(int status) : status_(status), previous_(platform::set_runner(this)) {}

FailingRunner::~FailingRunner() {
  platform::set_runner(previous_);
}

// Nothing is run, so on_output is never called; the commands are kept in call order.
int FailingRunner::run_command(const std::string& command,
                               const std::function<void(std::string_view)>&) {
  commands_.push_back(command);
  return status_;
}

}  // namespace support
