#include "mervask/runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

namespace {

// Held until the process ends; never closed, so the lock is never let go early.
int lock_fd = -1;

int open_lock_file(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// True when path still names the file open as fd: a run that ended removes
// its lock file, and a lock on the removed file guards nothing.
bool still_named(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Locks path (reopening it when it was removed under us); false when another
// run holds it.
bool lock_path(int& fd, const std::string& path) {
  for (;;) {
    if (!try_lock(fd)) return false;
    if (still_named(fd, path)) return true;
    ::close(fd);
    fd = open_lock_file(path);
    if (fd < 0) return false;
  }
}

std::string lock_path_name;

}  // namespace

int run_lock_wait_seconds(const char* value) {
  if (value == nullptr || *value == '\0') return kRunLockWaitSeconds;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(value, &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > kRunLockWaitMax) return kRunLockWaitSeconds;
  return static_cast<int>(v);
}

void take_run_lock() {
  if (lock_fd >= 0) return;
  std::string path = std::string(config().mailcfg.outbound_path) + kRunLockName;
  int fd = open_lock_file(path);
  if (fd < 0) {
    const std::string fallback = kRunLockName;
    logprintf("Unable to create lock file '%s' (%s); locking '%s' instead", path.c_str(),
              std::strerror(errno), fallback.c_str());
    path = fallback;
    fd = open_lock_file(path);
  }
  if (fd < 0) {
    const int err = errno;
    mervask::wprintf(12, "Unable to create lock file '%s'!", path.c_str());
    logprintf("Unable to create lock file '%s': %s", path.c_str(), std::strerror(err));
    std::fprintf(stderr, "mervask: unable to create lock file '%s': %s\n", path.c_str(),
                 std::strerror(err));
    alert();
    mervask::fatal_exit(1);
  }
  if (!lock_path(fd, path)) {
    const int wait = run_lock_wait_seconds(std::getenv("MERVASK_LOCK_WAIT"));
    mervask::wprintf(15, "Another run holds the system, waiting up to %d seconds", wait);
    logprintf("Another run holds %s; waiting up to %d seconds", path.c_str(), wait);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
    bool locked = false;
    while (!(locked = fd >= 0 && lock_path(fd, path)) &&
           std::chrono::steady_clock::now() < deadline) {
      dos::sleep_ms(200);
      if (fd < 0) fd = open_lock_file(path);
    }
    if (!locked) {
      mervask::wprintf(12, "Another run holds the system!");
      logprintf("Another run holds the system (lock %s); this run ends", path.c_str());
      std::fprintf(stderr, "mervask: another run holds the system (lock %s); this run ends\n",
                   path.c_str());
      alert();
      mervask::fatal_exit(kExitRunBusy);
    }
    logprintf("Lock %s taken after waiting", path.c_str());
  }
  lock_fd = fd;
  lock_path_name = path;
}

void release_run_lock() {
  // Removed while still locked: a run waiting for it then finds it gone and
  // takes a new one (lock_path).
  if (lock_fd >= 0) ::unlink(lock_path_name.c_str());
}
