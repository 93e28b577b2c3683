#include "platform/recman/packing.h"

#include <cstring>

namespace recman {
namespace {

constexpr uint8_t kPlain = 0x00;
constexpr uint8_t kZeroRuns = 0x01;

std::size_t without_trailing_zeros(const uint8_t* rec, std::size_t n) {
  // Mostly zeros behind a short text: skip them 8 bytes at a time.
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, rec + n - 8, sizeof w);
    if (w != 0) break;
    n -= 8;
  }
  while (n > 0 && rec[n - 1] == 0) --n;
  return n;
}

}  // namespace

void pack_record(const uint8_t* rec, std::size_t len, std::string* out) {
  out->clear();
  const std::size_t n = without_trailing_zeros(rec, len);
  if (n == 0) return;
  out->reserve(n + 1);
  out->push_back(static_cast<char>(kZeroRuns));
  std::size_t at = 0;
  while (at < n) {
    const void* zero = std::memchr(rec + at, 0, n - at);
    const std::size_t lit_end = zero == nullptr ? n : static_cast<const uint8_t*>(zero) - rec;
    out->append(reinterpret_cast<const char*>(rec + at), lit_end - at);
    at = lit_end;
    while (at < n && rec[at] == 0) {
      std::size_t run = 1;
      while (run < 255 && at + run < n && rec[at + run] == 0) ++run;
      out->push_back('\0');
      out->push_back(static_cast<char>(run));
      at += run;
    }
    // Runs cost more than they save (single zeros in binary fields): give up.
    if (out->size() > n) break;
  }
  if (at < n || out->size() > n + 1) {
    out->assign(1, static_cast<char>(kPlain));
    out->append(reinterpret_cast<const char*>(rec), n);
  }
}

bool unpack_record(const uint8_t* blob, std::size_t n, uint8_t* rec, std::size_t record_length) {
  std::memset(rec, 0, record_length);
  if (n == 0) return true;
  const uint8_t* in = blob + 1;
  const uint8_t* end = blob + n;
  if (blob[0] == kPlain) {
    if (n - 1 > record_length) return false;
    std::memcpy(rec, in, n - 1);
    return true;
  }
  if (blob[0] != kZeroRuns) return false;
  std::size_t to = 0;
  while (in < end) {
    const void* zero = std::memchr(in, 0, static_cast<std::size_t>(end - in));
    const uint8_t* lit_end = zero == nullptr ? end : static_cast<const uint8_t*>(zero);
    const std::size_t lit = static_cast<std::size_t>(lit_end - in);
    if (lit > record_length - to) break;
    std::memcpy(rec + to, in, lit);
    to += lit;
    in = lit_end;
    if (in == end) return true;
    // A zero is always followed by its run's length.
    if (end - in < 2 || in[1] == 0 || in[1] > record_length - to) break;
    to += in[1];  // already zero
    in += 2;
  }
  if (in == end) return true;
  std::memset(rec, 0, record_length);
  return false;
}

}  // namespace recman
