/*
 * Keeps the digests in slots_, a table whose size is zero or a power of two of at least 16. home()
 * masks a digest's first half to a slot, and a probe steps forward with wrap-around until it meets
 * the digest or an empty slot. insert grows the table before it would pass half full, and grow
 * places every entry again in the new table. erase closes the gap it leaves, so an empty slot
 * still ends every probe correctly.
 */
#include "bfiles/digest_set.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kMinSlots = 16;

// Doubles from 16 until n is reached: n 2000 gives 2048, and n 5 gives 16.
std::size_t power_of_two_at_least(std::size_t n) {
  std::size_t p = kMinSlots;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

bool digest_set::insert(digest128 d) {
  d = stored(d);
  // At most half full: probes stay short.
  if ((size_ + 1) * 2 > slots_.size()) grow(std::max(kMinSlots, slots_.size() * 2));
  for (std::size_t i = home(d);; i = (i + 1) & mask_) {
    if (empty(slots_[i])) {
      slots_[i] = d;
      ++size_;
      return true;
    }
    if (slots_[i] == d) return false;
  }
}

bool digest_set::contains(digest128 d) const {
  // A set that never held anything may have no table yet, and then slots_[0] does not exist.
  if (size_ == 0) return false;
  d = stored(d);
  for (std::size_t i = home(d);; i = (i + 1) & mask_) {
    if (empty(slots_[i])) return false;
    if (slots_[i] == d) return true;
  }
}

bool digest_set::erase(digest128 d) {
  if (size_ == 0) return false;
  d = stored(d);
  std::size_t hole = home(d);
  for (;; hole = (hole + 1) & mask_) {
    if (empty(slots_[hole])) return false;
    if (slots_[hole] == d) break;
  }
  // Entries after the hole that would no longer be found past it move back
  // into it: those whose home is not between the hole and where they stand.
  for (std::size_t j = (hole + 1) & mask_; !empty(slots_[j]); j = (j + 1) & mask_) {
    const std::size_t k = home(slots_[j]);
    // An entry stays when its home k lies cyclically in (hole, j]. With hole 3 and j 5, an entry
    // homed at 4 is still found where it is, and one homed at 2 moves into slot 3.
    const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
    if (stays) continue;
    slots_[hole] = slots_[j];
    hole = j;
  }
  slots_[hole] = digest128{};
  --size_;
  return true;
}

void digest_set::clear() {
  std::fill(slots_.begin(), slots_.end(), digest128{});
  size_ = 0;
}

void digest_set::reserve(std::size_t n) {
  const std::size_t want = power_of_two_at_least(n * 2);
  if (want > slots_.size()) grow(want);
}

void digest_set::grow(std::size_t slots) {
  std::vector<digest128> old = std::exchange(slots_, std::vector<digest128>(slots));
  mask_ = slots - 1;
  for (const digest128& d : old) {
    if (empty(d)) continue;
    std::size_t i = home(d);
    while (!empty(slots_[i])) i = (i + 1) & mask_;
    slots_[i] = d;
  }
}
