/*
 * Each helper cuts its texts to their first 299 characters with bounded, does the work on a
 * std::string, and copies the result back with its NUL.
 */
#include "mervask/str.h"

#include <cstring>
#include <string>

namespace {

// The helpers' 300-byte work buffers bound every text they see.
constexpr std::size_t kWorkMax = 299;

std::string bounded(const char* text) {
  return std::string(text, strnlen(text, kWorkMax));
}

}  // namespace

int s_pos(const char* text, const char* search) {
  const std::string t = bounded(text);
  const std::size_t at = t.find(bounded(search));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void s_delete(char* text, int pos, int count) {
  std::string t = bounded(text);
  // With "ABC", pos 1 and count 5, only "A" is left, because erase stops at the end.
  if (pos < 0 || static_cast<std::size_t>(pos) >= t.size() || count <= 0) return;
  t.erase(static_cast<std::size_t>(pos), static_cast<std::size_t>(count));
  std::memcpy(text, t.c_str(), t.size() + 1);
}

void s_insert(char* text, const char* ins, int pos, int max_len) {
  std::string t = bounded(text);
  if (pos < 0 || static_cast<std::size_t>(pos) > t.size() || max_len < 0) return;
  t.insert(static_cast<std::size_t>(pos), bounded(ins));
  // The cut is at max_len or 299, whichever is smaller. Inserting "XYZ" into "AB" at 1 with
  // max_len 3 gives "AXY".
  const std::size_t cap = std::min<std::size_t>(static_cast<std::size_t>(max_len), kWorkMax);
  if (t.size() > cap) t.resize(cap);
  std::memcpy(text, t.c_str(), t.size() + 1);
}
