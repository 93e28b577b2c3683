// Text in fixed-size character fields of records: NUL-terminated when shorter
// than the field, possibly not terminated when read from outside.
//
// Layer: base/ includes only the standard library.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace base {

// The text of a field of size bytes: up to its first NUL, or all size bytes.
inline std::string_view fixed_view(const char* field, std::size_t size) {
  return std::string_view(field, strnlen(field, size));
}
template <std::size_t N>
std::string_view fixed_view(const char (&field)[N]) {
  return fixed_view(field, N);
}

// Copies at most size - 1 characters of text into dst and ends them with a NUL;
// bytes after the NUL are left as they were.
// REQUIRES: size >= 1.
inline void copy_fixed(char* dst, std::size_t size, std::string_view text) {
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// Fills a field with text cut to N - 1 characters, the rest zero, so the stored
// bytes do not depend on what the field held before.
template <std::size_t N>
void set_fixed(char (&field)[N], std::string_view text) {
  static_assert(N >= 1);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

// Appends "/" to the NUL-terminated directory text in a field of capacity
// bytes when its last character is not one and there is room for it; an empty
// text becomes "/".
inline void append_slash(char* path, std::size_t capacity) {
  if (capacity == 0) return;
  const std::size_t len = strnlen(path, capacity);
  if (len > 0 && path[len - 1] == '/') return;
  if (len + 2 > capacity) return;
  path[len] = '/';
  path[len + 1] = '\0';
}

}  // namespace base
