#include "mervask/fwd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/fdio.h"
#include "base/le.h"
#include "mervask/log.h"
#include "mervask/screen.h"
#include "platform/dos/dos.h"

forward_record forward_rec;

namespace {

// The record's numbers are signed 16-bit fields.
void put16(unsigned char* p, int16_t v) {
  base::put_le16(p, static_cast<uint16_t>(v));
}

int16_t get16(const unsigned char* p) {
  return static_cast<int16_t>(base::get_le16(p));
}

// Reads exactly n bytes; false at the end of the file (a short last piece
// included) or on an error.
bool read_full(int fd, unsigned char* buf, std::size_t n) {
  return base::read_full(fd, buf, n) == n;
}

}  // namespace

void encode_forward_record(const forward_record& rec, unsigned char out[kForwardRecordSize]) {
  std::memset(out, 0, kForwardRecordSize);
  put16(out + 0, rec.fwd_net);
  put16(out + 2, rec.fwd_node);
  put16(out + 4, rec.fwd_zone);
  put16(out + 6, rec.binkley_type);
  out[8] = rec.archiver;
  std::memcpy(out + 9, rec.password, sizeof rec.password);
}

forward_record decode_forward_record(const unsigned char in[kForwardRecordSize]) {
  forward_record rec{};
  rec.fwd_net = get16(in + 0);
  rec.fwd_node = get16(in + 2);
  rec.fwd_zone = get16(in + 4);
  rec.binkley_type = get16(in + 6);
  rec.archiver = in[8];
  std::memcpy(rec.password, in + 9, sizeof rec.password);
  rec.password[sizeof rec.password - 1] = '\0';
  return rec;
}

int find_forward_record(const std::string& path, int zone, int net, int node, forward_record& out) {
  int fd = dos::share_open(path, O_RDONLY, dos::Share::kDenyNone);
  if (fd < 0) return -1;
  unsigned char buf[kForwardRecordSize];
  int found = 0;
  while (read_full(fd, buf, sizeof buf)) {
    out = decode_forward_record(buf);
    if (out.fwd_zone == zone && out.fwd_net == net && out.fwd_node == node) {
      found = 1;
      break;
    }
  }
  ::close(fd);
  return found;
}

int get_forward_rec(int16_t zone, int16_t net, int16_t node) {
  std::string path = kForwardFileName;
  if (auto resolved = dos::resolve_case_blind(path)) path = *resolved;
  int found = find_forward_record(path, zone, net, node, forward_rec);
  if (found < 0) {
    mervask::wprintf(12, "Unable to open MERVASK.FWD");
    logprintf("Unable to load MERVASK.FWD");
    alert();
    std::exit(1);
  }
  return found;
}
