/*
 * Scans the forward-node file one fixed-size record at a time, decoding each and stopping at the
 * first whose zone, net and node all match. get_forward_rec resolves the file name case-blind and
 * turns a file that will not open into the fatal path.
 */
#include "mervask/fwd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fdio.h"
#include "mervask/fatal.h"
#include "mervask/log.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

namespace {

// Reads exactly n bytes; false at the end of the file (a short last piece
// included) or on an error.
bool read_full(int fd, unsigned char* buf, std::size_t n) {
  return base::read_full(fd, buf, n) == n;
}

}  // namespace

int find_forward_record(const std::string& path, int zone, int net, int node, forward_record& out) {
  int fd = dos::share_open(path, O_RDONLY, dos::Share::kDenyNone);
  if (fd < 0) return -1;
  unsigned char buf[kForwardRecordSize];
  int found = 0;
  // A trailing piece shorter than kForwardRecordSize ends the scan like the end of the file, so it
  // is never decoded.
  while (read_full(fd, buf, sizeof buf)) {
    // out is overwritten by every record read, so after a 0 result it holds the last whole record.
    out = decode_forward_record(buf);
    if (out.fwd_zone == zone && out.fwd_net == net && out.fwd_node == node) {
      found = 1;
      break;
    }
  }
  ::close(fd);
  return found;
}

int get_forward_rec(int16_t zone, int16_t net, int16_t node, forward_record& out) {
  std::string path = kForwardFileName;
  if (auto resolved = dos::resolve_case_blind(path)) path = *resolved;
  int found = find_forward_record(path, zone, net, node, out);
  if (found < 0) {
    mervask::wprintf(12, "Unable to open MERVASK.FWD");
    logprintf("Unable to load MERVASK.FWD");
    alert();
    mervask::fatal_exit(1);
  }
  return found;
}
