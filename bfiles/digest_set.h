// A set of 128-bit digests in one flat table: open addressing, linear
// probing, deletion by moving the following entries back (no tombstones). A
// lookup costs one cache miss where a node-based set costs two or three, and
// an entry takes 16 bytes and no allocation of its own. The dupe base holds
// up to a million of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct digest128 {
  uint64_t a = 0, b = 0;
  bool operator==(const digest128&) const = default;
};

class digest_set {
 public:
  // Adds d; false when it is held already.
  bool insert(digest128 d);
  bool contains(digest128 d) const;
  // Removes d; false when it was not held.
  bool erase(digest128 d);
  void clear();  // keeps its room
  // Makes room for n digests without growing on the way.
  void reserve(std::size_t n);
  std::size_t size() const { return size_; }

 private:
  // The all-zero digest marks an empty slot; a digest that is all zero is
  // held as {0, 1}, which an independent pair of hashes meets as rarely.
  static digest128 stored(digest128 d) { return d.a == 0 && d.b == 0 ? digest128{0, 1} : d; }
  static bool empty(const digest128& d) { return d.a == 0 && d.b == 0; }
  std::size_t home(const digest128& d) const { return static_cast<std::size_t>(d.a) & mask_; }
  void grow(std::size_t slots);

  std::vector<digest128> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};
