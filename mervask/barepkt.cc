/*
 * Moves bare "*.pkt" files from the inbound directory into the current directory so that they get
 * tossed. Each found file is first checked by name and size; a failing file is set aside instead
 * of moved. move_in picks the first name that is free under a case-blind check and renames without
 * replacing, adding "_<n>" when the plain name is taken.
 */
#include "mervask/barepkt.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "fidonet/pkt.h"
#include "mervask/log.h"
#include "mervask/screen.h"
#include "mervask/setaside.h"
#include "mervask/w_arc.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"

namespace {

bool same_directory(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Moves full to name in the current directory, or to "<stem>_<n>.pkt" when
// that is taken; never over another file.
bool move_in(const std::string& full, const std::string& name, std::string& moved_to) {
  // The name came from a "*.pkt" search, so it holds a dot; "a.b.pkt" splits into "a.b" and
  // ".pkt".
  const std::size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = name.substr(dot);
  for (int n = 0; n < 1000; ++n) {
    moved_to = n == 0 ? name : stem + "_" + std::to_string(n) + ext;
    // A name that differs only in case counts as taken, because the rename below compares exact
    // names.
    if (dos::exists_case_blind(moved_to)) continue;
    if (platform::files().rename_noreplace(full.c_str(), moved_to.c_str()) == 0) return true;
    // Only a name taken in the meantime moves on to the next number; any other error gives up with
    // errno kept.
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

int take_bare_packets(const std::string& inbound) {
  // Compared by device and inode, so a path spelled differently that points at the current
  // directory still moves nothing.
  if (same_directory(inbound.empty() ? "." : inbound, ".")) return 0;
  int moved = 0;
  for (const dos::FoundFile& entry : dos::find_files(inbound, "*.pkt")) {
    const std::string full = inbound + entry.name;
    if (!is_plain_file_name(entry.name)) {
      set_aside_inbound(full, entry.size,
                        "name holds characters other than letters, digits, '.', '_' and '-'");
      continue;
    }
    if (entry.size < kPktHeaderSize) {
      set_aside_inbound(full, entry.size, "too short for a packet header");
      continue;
    }
    std::string to;
    if (!move_in(full, entry.name, to)) {
      logprintf("Packet '%s' could not be moved in for tossing: %s", full.c_str(),
                std::strerror(errno));
      // The file stays in the inbound, an error is counted, and the search carries on with the
      // next file.
      mervask::_error(1);
      continue;
    }
    logprintf("Packet '%s' (%llu bytes) found in the inbound, tossed as %s", full.c_str(),
              static_cast<unsigned long long>(entry.size), to.c_str());
    ++moved;
  }
  return moved;
}
