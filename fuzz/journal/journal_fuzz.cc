// Any bytes as an outbound journal: the reader stops at the first bad record,
// and what it read, written as one record again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mervask/outjournal.h"

namespace {

bool same(const journal_entry& a, const journal_entry& b) {
  return a.name == b.name && a.ino == b.ino && a.length == b.length;
}

bool same(const inbound_identity& a, const inbound_identity& b) {
  return a.path == b.path && a.ino == b.ino && a.size == b.size && a.mtime_ns == b.mtime_ns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const journal_contents c =
      read_journal(std::string_view(reinterpret_cast<const char*>(data), size));
  if (c.records < 0 || (c.records == 0 && (!c.entries.empty() || !c.inbound.empty())))
    __builtin_trap();
  if (c.entries.size() > 0xFFFF) return 0;
  const inbound_identity* inbound = c.inbound.empty() ? nullptr : &c.inbound.front();
  const journal_contents back = read_journal(encode_journal_record(inbound, c.entries));
  if (back.records != 1 || back.entries.size() != c.entries.size()) __builtin_trap();
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    if (!same(back.entries[i], c.entries[i])) __builtin_trap();
  }
  if (inbound != nullptr && (back.inbound.size() != 1 || !same(back.inbound[0], *inbound)))
    __builtin_trap();
  return 0;
}
