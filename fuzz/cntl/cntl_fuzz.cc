// Any bytes as MERVASK.CFG, read line by line as get_cntl_file reads it: no
// line longer than its limit, every text of the control record and of a
// forward record stays NUL-terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "mervask/cntl.h"

namespace {

template <std::size_t N>
void check_text(const char (&field)[N]) {
  if (strnlen(field, N) >= N) __builtin_trap();
}

void check_record(const mailcfg_rec& c) {
  check_text(c.system_path);
  check_text(c.msgbase_path);
  check_text(c.mail_path);
  check_text(c.outbound_path);
  check_text(c.badecho_path);
  check_text(c.fdnet_path);
  check_text(c.log_path);
  for (const auto& cmd : c.unpack_cmd) check_text(cmd);
  for (const auto& cmd : c.pack_cmd) check_text(cmd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  keyword_state st;
  bool forward = false;
  std::size_t pos = 0;
  std::string line;
  while (next_cntl_line(text, pos, line)) {
    if (line.size() > 254 || pos > size) __builtin_trap();
    if (is_skipped_line(line)) continue;
    std::optional<cntl_error> error;
    if (!forward) {
      forward = apply_keyword_line(line, st, error) == keyword_result::forward_info;
      check_record(st.mailcfg);
    } else {
      forward_record rec{};
      if (parse_forward_line(line, rec, error) == forward_result::record) {
        check_text(rec.password);
        if (rec.archiver > ARC_NONE) __builtin_trap();
      }
    }
  }
  (void)check_required(st.mailcfg);
  return 0;
}
