// Any bytes as an inbound archive: the first byte gives the length of a file
// name taken from the bytes after it, the rest is the archive's content. The
// name test, the type detection and the ARJ header scan stay in bounds; the
// type is one of the known names; an expanded command keeps its length limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/common/scratch.h"
#include "mervask/w_arc.h"

namespace {

std::string dir;

bool known_type(const std::string& t) {
  for (const char* k : {"", "ZIP", "ZOO", "PAK", "ARC", "LZH", "ARJ", "EXE"}) {
    if (t == k) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dir = fuzz::make_scratch_dir("ark_fuzz");
  set_arc_console([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t name_len = std::min<std::size_t>(data[0], size - 1);
  const std::string name(reinterpret_cast<const char*>(data) + 1, name_len);
  data += 1 + name_len;
  size -= 1 + name_len;

  (void)mailfile(name.c_str(), 0);
  const char* cmd = mkcmd("unpack $ARCNAME $FILENAME", name.c_str(), "*.PKT");
  if (std::strlen(cmd) > static_cast<std::size_t>(kCommandMax)) __builtin_trap();

  const std::string path = dir + "00000001.SU0";
  fuzz::write_file(path, data, size);
  std::string type;
  const int r = ark(path.c_str(), type);
  if (!known_type(type) || (r != 0 && !type.empty())) __builtin_trap();
  if (size < 10 && r == 0) __builtin_trap();
  (void)test_arj(path.c_str());
  return 0;
}
