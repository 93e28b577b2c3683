// DUPES.CV: the dupe base, the keys of recently tossed and exported echomail,
// in the message-base directory. A record-manager file, so its writes join the
// transaction of the packet or area that made them and commit after the
// message base's own files: a crash can lose a key, never a message.
//
// Each key has a serial, its order of recording (1 up). The keys are held
// many to a record, in recording order, so a tossed message costs no row of
// its own; the open base holds a 128-bit digest of every key in memory, and
// lookups never touch the file.
//
// dupe_rec, 4,096 bytes, little-endian:
//   offset  size  field
//        0     4  dp_serial   serial of the record's first key; the only
//                             key (unique)
//        4     4  dp_time     when the record was written, seconds since
//                             1970 UTC
//        8     2  dp_count    keys held
//       10  4086  dp_keys     the keys, each followed by its NUL, one after
//                             another; key i has serial dp_serial + i
// A file whose records are not of this shape (another length, keys running
// past the record, overlapping serials) is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bfiles/digest_set.h"

inline constexpr const char* kDupeBaseName = "DUPES.CV";

#pragma pack(push, 1)
struct dupe_rec {
  uint32_t dp_serial;
  uint32_t dp_time;
  uint16_t dp_count;
  char dp_keys[4086];
};
#pragma pack(pop)

static_assert(sizeof(dupe_rec) == 4096);
static_assert(offsetof(dupe_rec, dp_serial) == 0);
static_assert(offsetof(dupe_rec, dp_time) == 4);
static_assert(offsetof(dupe_rec, dp_count) == 8);
static_assert(offsetof(dupe_rec, dp_keys) == 10);

// The longest key the file holds.
inline constexpr std::size_t kDupeKeyMax = 99;

// One key as cvtool lists it.
struct dupe_entry {
  uint32_t serial = 0;
  uint32_t time = 0;
  std::string key;
};

// One open of the dupe base; closed by its destructor. Every function that
// answers a status answers the record manager's.
class dupe_base {
 public:
  dupe_base() = default;
  ~dupe_base();
  dupe_base(const dupe_base&) = delete;
  dupe_base& operator=(const dupe_base&) = delete;

  // Opens path and reads every key: 12 missing, 30 not a record-manager file;
  // a damaged file (unreadable, or records of another shape) is closed again
  // and gives a status other than 0 and 12.
  int16_t open(const char* path);
  // Replaces path with an empty dupe base and opens it.
  int16_t create(const char* path);
  // Forgets keys not yet written and closes.
  int16_t close();
  bool is_open() const { return open_; }
  // The limit adds prune to between batches (see end_batch); 0 until set.
  void set_limit(uint32_t limit) {
    limit_ = limit;
    // Adds prune at an eighth above the limit.
    keys_.reserve(static_cast<std::size_t>(limit) + limit / 8 + 1);
  }

  // 0 when key is held (written or not), 4 when not.
  int16_t find(std::string_view key) const;
  // Records key, recorded at time: 0 done, 5 when it is held already, 29 an
  // empty key or one longer than kDupeKeyMax. Keys are written a record at a
  // time, so an add may write (and prune, as end_batch does) and answer that
  // write's status.
  int16_t add(std::string_view key, uint32_t time);
  // Ends a batch of adds, before the transaction holding them commits: writes
  // the keys not yet written; then, once more than limit and an eighth are
  // held, drops the oldest until limit remain (limit 0: none are dropped).
  // limit becomes the one adds prune to.
  int16_t end_batch(uint32_t limit);
  // Every key held, oldest first (written keys only).
  int16_t entries(std::vector<dupe_entry>& out);
  // Keys held now, written or not.
  uint32_t count() const { return held_; }

 private:
  // Two independent 64-bit hashes of a key: a key's own bytes would cost an
  // allocation and more cache misses per lookup, and two keys sharing both
  // halves are not to be met in a base of a million.
  static digest128 digest_of(std::string_view key);
  struct record_span {
    uint32_t serial;  // of its first key
    uint16_t count;
  };

  // Reads every record in serial order: visit gets it and its keys and answers
  // false for a damaged one (then 2); 28 for a record of another length.
  int16_t walk(
      const std::function<bool(const dupe_rec&, const std::vector<std::string_view>&)>& visit);
  int16_t load();
  int16_t read_record(uint32_t serial, dupe_rec& rec);
  int16_t write_pending();
  int16_t prune(uint32_t limit);

  unsigned char pos_[128] = {};
  bool open_ = false;
  uint32_t limit_ = 0;
  digest_set keys_;
  std::deque<record_span> records_;  // written, oldest first
  uint32_t held_ = 0;                // keys of records_ and pending_
  uint32_t next_serial_ = 1;
  dupe_rec pending_{};            // keys not yet written; its dp_serial is the first one's
  std::size_t pending_used_ = 0;  // bytes of pending_.dp_keys in use
};
