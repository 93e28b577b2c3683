// Any bytes as FILES.RA: whole records only, and no decoded text longer than
// its field allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kelvo/ra_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (f == nullptr) return 0;
  ra_record rec;
  std::size_t records = 0;
  while (read_ra_record(f, rec)) {
    ++records;
    const ra_area a = decode_ra_record(rec);
    if (a.name.size() > kRaNameField - 1 || a.path.size() > kRaPathField - 1) __builtin_trap();
    const std::string trimmed = trim_blanks(a.name);
    if (trimmed.size() > a.name.size() || strip_blanks(a.path) > a.path.size()) __builtin_trap();
  }
  std::fclose(f);
  if (records != size / kRaRecordSize) __builtin_trap();
  return 0;
}
