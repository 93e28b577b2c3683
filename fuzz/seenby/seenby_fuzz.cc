// Any text as a message: the SEEN-BY and PATH routines must keep every buffer
// NUL-terminated inside its size and never read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mervask/msgbuf.h"
#include "mervask/seenby.h"

void logprintf(const char*, ...) {}

namespace {

void check_terminated() {
  if (strnlen(current_msg().text, kMsgBufferSize) >= kMsgBufferSize) __builtin_trap();
  if (strnlen(current_msg().seenby1, kSeenbyAreaSize) >= kSeenbyAreaSize) __builtin_trap();
  if (strnlen(current_msg().seenby2, kSeenbyAreaSize) >= kSeenbyAreaSize) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const auto net = static_cast<int16_t>(data[0] | (data[1] << 8));
  const auto node = static_cast<int16_t>(data[2] | (data[3] << 8));
  const uint8_t ops = data[4];
  data += 5;
  size -= 5;
  if (size >= kMsgTextLimit) size = kMsgTextLimit - 1;

  clear_msg_buffers();
  clear_seenby_work_areas();
  current_msg().last_net = static_cast<int16_t>(ops);
  std::memcpy(current_msg().text, data, size);
  current_msg().first_seen_by = std::strstr(current_msg().text, "SEEN-BY");

  (void)checkpath(current_msg(), net, node);
  (void)checkseenby(current_msg(), net, node);
  if (current_msg().first_seen_by != nullptr &&
      load_seenby_section(current_msg().seenby1, current_msg().first_seen_by)) {
    (void)add_to_seenby(current_msg(), net, node);
    if (ops & 1) (void)add_to_seenby(current_msg(), static_cast<int16_t>(net + 1), node);
    (void)split_seenbys(current_msg());
    check_terminated();
    // The export's step 7: the section back into the text, then PATH.
    const std::size_t at =
        static_cast<std::size_t>(current_msg().first_seen_by - current_msg().text);
    const std::size_t len = std::strlen(current_msg().seenby1);
    if (at + len < kMsgBufferSize) {
      std::memcpy(current_msg().first_seen_by, current_msg().seenby1, len + 1);
    }
  }
  (void)add_to_path(current_msg(), net, node);
  check_terminated();
  // The storing step's hiding, over whatever the text now holds.
  const char* sb = std::strstr(current_msg().text, "SEEN-BY");
  if (sb != nullptr && load_seenby_section(current_msg().seenby2, sb))
    (void)hide_seenbys(current_msg());
  check_terminated();
  char* line = nullptr;
  (void)find_net(current_msg(), net, node, &line);
  check_terminated();
  return 0;
}
