// Any bytes as MERVASK.FWD (after a six-byte address to look up): the search
// reads whole records only, and every record written back from its decoding
// gives its bytes again, but for the password's last byte, always NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/common/scratch.h"
#include "mervask/fwd.h"

namespace {

std::string dir;

int16_t le16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = fuzz::make_scratch_dir("fwd_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int zone = le16(data), net = le16(data + 2), node = le16(data + 4);
  data += 6;
  size -= 6;
  const std::string path = dir + kForwardFileName;
  fuzz::write_file(path, data, size);
  forward_record found{};
  const int r = find_forward_record(path, zone, net, node, found);
  if (r == 1 && (found.fwd_zone != zone || found.fwd_net != net || found.fwd_node != node))
    __builtin_trap();
  if (r == 1 && strnlen(found.password, sizeof found.password) >= sizeof found.password)
    __builtin_trap();
  if (r == 0 && size >= kForwardRecordSize && le16(data + 4) == zone && le16(data) == net &&
      le16(data + 2) == node)
    __builtin_trap();

  for (std::size_t at = 0; at + kForwardRecordSize <= size; at += kForwardRecordSize) {
    unsigned char in[kForwardRecordSize], back[kForwardRecordSize];
    std::memcpy(in, data + at, sizeof in);
    in[kForwardRecordSize - 1] = 0;
    encode_forward_record(decode_forward_record(in), back);
    if (std::memcmp(in, back, sizeof in) != 0) __builtin_trap();
  }
  return 0;
}
