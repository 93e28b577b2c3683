#include "platform/recman/packing.h"

#include <algorithm>
#include <cstring>

namespace recman {
namespace {

constexpr uint8_t kPlain = 0x00;
constexpr uint8_t kZeroRuns = 0x01;

std::size_t without_trailing_zeros(const uint8_t* rec, std::size_t n) {
  // Mostly zeros behind a short text (a text piece is 3.5 KB, most messages
  // fill a third of it): skip them 64 bytes at a time, then 8.
  while (n >= 64) {
    uint64_t w[8];
    std::memcpy(w, rec + n - 64, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) != 0) break;
    n -= 64;
  }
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
  const std::size_t n = without_trailing_zeros(rec, len);
  if (n == 0) {
    out->clear();
    return;
  }
  // Written in place: the runs form is kept only while it stays within the
  // plain form's n + 1 bytes, so that is all the room either needs.
  out->resize(n + 1);
  auto* o = reinterpret_cast<uint8_t*>(out->data());
  const std::size_t room = n + 1;
  std::size_t w = 0;
  o[w++] = kZeroRuns;
  std::size_t at = 0;
  while (at < n) {
    if (rec[at] != 0) {
      const void* zero = std::memchr(rec + at, 0, n - at);
      const std::size_t end = zero == nullptr ? n : static_cast<const uint8_t*>(zero) - rec;
      if (w + (end - at) > room) break;
      std::memcpy(o + w, rec + at, end - at);
      w += end - at;
      at = end;
      continue;
    }
    // Zero-padded name fields: their runs are found 8 bytes at a time.
    const std::size_t limit = std::min(n, at + 255);
    std::size_t end = at + 1;
    for (uint64_t word; end + 8 <= limit; end += 8) {
      std::memcpy(&word, rec + end, sizeof word);
      if (word != 0) break;
    }
    while (end < limit && rec[end] == 0) ++end;
    const std::size_t run = end - at;
    // Runs cost more than they save (single zeros in binary fields): give up.
    if (w + 2 > room) break;
    o[w++] = 0;
    o[w++] = static_cast<uint8_t>(run);
    at += run;
  }
  if (at < n) {
    o[0] = kPlain;
    std::memcpy(o + 1, rec, n);
    w = n + 1;
  }
  out->resize(w);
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
