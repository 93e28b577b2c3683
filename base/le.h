// Little-endian integers in byte buffers, the order of every file and packet this
// system reads or writes, whatever the host.
//
// Layer: base/ includes only the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace base {

// REQUIRES: p points at 2 (get_le16, put_le16) or 4 (get_le32, put_le32) bytes.
inline uint16_t get_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads little-endian fields from the front of a byte span. A read that would
// pass the end reads nothing, answers zero (or an empty value) and puts the
// cursor in the failed state, which it keeps: a record is decoded field by
// field and checked once with ok() at the end.
// The cursor does not own the bytes; they must outlive it.
class LeCursor {
 public:
  explicit LeCursor(std::span<const uint8_t> data) : data_(data) {}

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  // The next n bytes (empty when fewer remain).
  std::span<const uint8_t> bytes(std::size_t n);
  // A fixed text field of n bytes, as text up to its first NUL (all n when none).
  std::string fixed_text(std::size_t n);
  // Passes over n bytes.
  void skip(std::size_t n) { (void)bytes(n); }

  // true while no read has passed the end.
  bool ok() const { return !failed_; }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }

 private:
  // true, and the cursor moved past n bytes, when n bytes remain.
  bool take(std::size_t n);

  std::span<const uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace base
