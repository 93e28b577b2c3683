// Any bytes as a .MSG file in the netmail directory (after a four-byte net
// and node to look for): the search for today's bundle and the numbering of
// new messages read whole headers only, and a bundle it answers is a word of
// that message's subject.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/common/scratch.h"
#include "mervask/close.h"

namespace {

std::string dir;

int16_t le16(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = fuzz::make_scratch_dir("attach_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int16_t net = le16(data), node = le16(data + 2);
  data += 4;
  size -= 4;
  fuzz::write_file(dir + "7.MSG", data, size);
  const std::optional<std::string> bundle = find_todays_bundle(dir, net, node);
  if (bundle) {
    if (size < kFidoMsgHeaderSize || bundle->empty()) __builtin_trap();
    const char* subject = reinterpret_cast<const char*>(data) + 72;
    if (bundle->size() > 72 || memmem(subject, 72, bundle->data(), bundle->size()) == nullptr)
      __builtin_trap();
  }
  if (next_msg_number(dir) != 8) __builtin_trap();
  fuzz::clear_dir(dir);
  return 0;
}
