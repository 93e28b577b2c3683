// DUPES.CV: the dupe base, the keys of recently tossed and exported echomail,
// in the message-base directory. A record-manager file, so its writes join the
// transaction of the packet or area that made them and commit after the
// message base's own files: a crash can lose a key, never a message.
//
// dupe_rec, 108 bytes, little-endian:
//   offset  size  field
//        0     4  dp_serial   order of recording, 1 up
//        4     4  dp_time     when recorded, seconds since 1970 UTC
//        8   100  dp_key      the dupe key, NUL-terminated; the only key
//                             (unique)
// The key alone and one index: each tossed message costs one short insert.
// The record with the empty key holds the file's ends: dp_serial the last
// serial given out, dp_time the serial of the oldest record kept. Serials grow
// by one per record and the oldest go first, so the record count is last -
// oldest + 1 (less after a taken-back transaction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr const char* kDupeBaseName = "DUPES.CV";

#pragma pack(push, 1)
struct dupe_rec {
  uint32_t dp_serial;
  uint32_t dp_time;
  char dp_key[100];
};
#pragma pack(pop)

static_assert(sizeof(dupe_rec) == 108);
static_assert(offsetof(dupe_rec, dp_serial) == 0);
static_assert(offsetof(dupe_rec, dp_time) == 4);
static_assert(offsetof(dupe_rec, dp_key) == 8);

// The longest key the file holds (one byte of dp_key is the NUL).
inline constexpr std::size_t kDupeKeyMax = sizeof(dupe_rec::dp_key) - 1;

// One open of the dupe base; closed by its destructor. Every function returns
// the record-manager status.
class dupe_base {
 public:
  dupe_base() = default;
  ~dupe_base();
  dupe_base(const dupe_base&) = delete;
  dupe_base& operator=(const dupe_base&) = delete;

  // Opens path: 12 missing, 30 not a record-manager file. An open whose first
  // reads fail (a damaged file) is closed again and gives that status.
  int16_t open(const char* path);
  // Replaces path with an empty dupe base and opens it.
  int16_t create(const char* path);
  int16_t close();
  bool is_open() const { return open_; }

  // 0 when key is recorded, 4 when not (an empty key or one longer than
  // kDupeKeyMax: 4).
  int16_t find(std::string_view key);
  // Records rec (its serial is set here). 5 when the key is there.
  int16_t add(dupe_rec& rec);
  // Ends a batch of adds, before the transaction holding them commits: once
  // more than limit and an eighth are held, drops the oldest until limit
  // remain (limit 0: none are dropped), in one pass over the file; then
  // writes the ends record.
  int16_t end_batch(uint32_t limit);
  // Walks the records in key order: 0 with rec filled, 9 past the last.
  int16_t first(dupe_rec& rec);
  int16_t next(dupe_rec& rec);
  // Records now held (by serials).
  uint32_t count() const { return last_ == 0 ? 0 : last_ - first_ + 1; }

 private:
  int16_t get(int op, int key_num, dupe_rec& rec, const void* key, std::size_t key_len);
  int16_t read_ends();

  unsigned char pos_[128] = {};
  bool open_ = false;
  uint32_t first_ = 0;  // serial of the oldest record kept; 0 empty
  uint32_t last_ = 0;   // highest serial given out
  bool dirty_ = false;  // added since the ends record was written
};
