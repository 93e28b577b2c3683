/*
 * Every reader goes through take(), which checks the bound and advances pos_, then fetches its
 * bytes from just behind the new position.
 */
#include "base/le.h"

#include <cstring>

namespace base {

bool LeCursor::take(std::size_t n) {
  // Once failed, even take(0) fails, so no read after a bad one can look valid.
  if (failed_ || n > remaining()) {
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

uint8_t LeCursor::u8() {
  return take(1) ? data_[pos_ - 1] : 0;
}

uint16_t LeCursor::u16() {
  return take(2) ? get_le16(data_.data() + pos_ - 2) : 0;
}

uint32_t LeCursor::u32() {
  return take(4) ? get_le32(data_.data() + pos_ - 4) : 0;
}

std::span<const uint8_t> LeCursor::bytes(std::size_t n) {
  if (!take(n)) return {};
  return data_.subspan(pos_ - n, n);
}

std::string LeCursor::fixed_text(std::size_t n) {
  auto field = bytes(n);
  const auto* p = reinterpret_cast<const char*>(field.data());
  return std::string(p, field.empty() ? 0 : strnlen(p, field.size()));
}

}  // namespace base
