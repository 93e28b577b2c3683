// Any bytes as CVCONFIG.000: only a file of the one known size gives a
// directory, and that directory ends in "/" and is no longer than its field
// (80 bytes, NUL-terminated) plus the "/".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mervask/syscfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::optional<std::string> dir =
      msgbase_dir_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (dir.has_value() != (size == sizeof(syscfg))) __builtin_trap();
  if (dir && (dir->empty() || dir->back() != '/' || dir->size() > 81)) __builtin_trap();
  if (dir && dir->find('\0') != std::string::npos) __builtin_trap();
  return 0;
}
