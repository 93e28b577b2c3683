/*
 * Tightens or checks the permission bits of files that carry link passwords. Both functions stat
 * the file first, so a missing file gives false or no log line.
 */
#include "mervask/owner_only.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "mervask/log.h"

bool make_owner_only(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Only the permission bits are compared, so a file already at 0600 skips chmod, while any setuid
  // or group bit forces it.
  if ((st.st_mode & 07777) == kOwnerOnlyMode) return true;
  if (::chmod(path.c_str(), kOwnerOnlyMode) != 0) {
    logprintf("Unable to make %s readable by its owner only: %s", path.c_str(),
              std::strerror(errno));
    return false;
  }
  return true;
}

void warn_if_others_can_read(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  if (st.st_mode & S_IROTH) {
    logprintf("Warning: %s holds link passwords and is readable by other users (chmod 600 it)",
              path.c_str());
  }
}
