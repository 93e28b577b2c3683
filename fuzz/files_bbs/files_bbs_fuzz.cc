// Any bytes as a FILES.BBS list: lines keep their length limit, a listed
// file's name is a plain name, and splitting it and its description stays in
// bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "kelvo/files_bbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  std::string line;
  while (read_list_line(f, line)) {
    if (line.size() > kListLineMax) __builtin_trap();
    const std::optional<list_entry> e = parse_list_line(line);
    if (!e) continue;
    if (e->name.empty() || e->name.find_first_of("/\\ ") != std::string::npos) __builtin_trap();
    std::string base, ext;
    split_dos_name(e->name, base, ext);
    (void)list_description(e->description);
  }
  std::fclose(f);
  return 0;
}
