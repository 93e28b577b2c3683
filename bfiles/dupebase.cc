/*
 * Holds the dupe base as records of packed keys on disk. While it is open, it also holds a
 * digest_set of every key, a deque of the written records' serial spans, and one record being
 * filled in memory. open rebuilds these through walk and load. add fills pending_ and writes it
 * through write_pending once a key would not fit, and end_batch writes the rest. prune deletes the
 * oldest whole records and writes back a shortened record when only part of one must go.
 */
#include "bfiles/dupebase.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "bfiles/btrfile.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

namespace {

constexpr int kKeySerial = 0;

// The keys of rec, in order; false when they run past the record or one is
// empty or too long (a damaged record).
bool keys_of(const dupe_rec& rec, std::vector<std::string_view>& out) {
  out.clear();
  const std::string_view all(rec.dp_keys, sizeof rec.dp_keys);
  std::size_t at = 0;
  for (uint16_t i = 0; i < rec.dp_count; ++i) {
    const std::size_t nul = all.find('\0', at);
    if (nul == std::string_view::npos) return false;
    const std::string_view key = all.substr(at, nul - at);
    // add never writes an empty key (two NULs in a row) or one over kDupeKeyMax, so either one
    // marks damage.
    if (key.empty() || key.size() > kDupeKeyMax) return false;
    out.push_back(key);
    at = nul + 1;
  }
  return true;
}

}  // namespace

digest128 dupe_base::digest_of(std::string_view key) {
  // FNV-1a beside the library's own string hash.
  uint64_t b = 0xcbf29ce484222325ULL;
  for (unsigned char c : key) b = (b ^ c) * 0x100000001b3ULL;
  return {std::hash<std::string_view>{}(key), b};
}

dupe_base::~dupe_base() {
  close();
}

int16_t dupe_base::read_record(uint32_t serial, dupe_rec& rec) {
  char key_buf[recman::kKeyBufferSize] = {};
  std::memcpy(key_buf, &serial, sizeof serial);
  uint16_t len = sizeof rec;
  // Get Equal on key 0 takes the serial's bytes from the key buffer. A record of any other length
  // counts as an invalid length even when the read succeeds.
  const int16_t st = BTRV(recman::kGetEqual, pos_, &rec, &len, key_buf, kKeySerial);
  if (st == recman::kOk && len != sizeof rec) return recman::kInvalidRecordLength;
  return st;
}

int16_t dupe_base::walk(
    const std::function<bool(const dupe_rec&, const std::vector<std::string_view>&)>& visit) {
  dupe_rec rec{};
  std::vector<std::string_view> keys;
  char key_buf[recman::kKeyBufferSize] = {};
  uint16_t len = sizeof rec;
  int16_t st = BTRV(recman::kGetFirst, pos_, &rec, &len, key_buf, kKeySerial);
  for (; st == recman::kOk; st = BTRV(recman::kGetNext, pos_, &rec, &len, key_buf, kKeySerial)) {
    if (len != sizeof rec) return recman::kInvalidRecordLength;
    if (!keys_of(rec, keys) || !visit(rec, keys)) return recman::kIoError;
    // Each read sets len to the length of the record it read, so len is reset before the next Get
    // Next.
    len = sizeof rec;
  }
  // Running past the last record is the normal end of the walk.
  return st == recman::kEndOfFile ? int16_t{recman::kOk} : st;
}

int16_t dupe_base::load() {
  return walk([this](const dupe_rec& rec, const std::vector<std::string_view>& keys) {
    // Serials grow from record to record; a record of no keys is never written.
    if (rec.dp_count == 0 || rec.dp_serial < next_serial_) return false;
    for (std::string_view k : keys) keys_.insert(digest_of(k));
    records_.push_back({rec.dp_serial, rec.dp_count});
    held_ += rec.dp_count;
    // Key i takes serial dp_serial + i, so the next record must start at dp_serial + dp_count or
    // later. A smaller serial means overlapping records and fails the walk.
    next_serial_ = rec.dp_serial + rec.dp_count;
    return true;
  });
}

int16_t dupe_base::open(const char* path) {
  close();
  dupe_rec rec{};
  int16_t st = btrfile::open(pos_, &rec, sizeof rec, path);
  if (st != recman::kOk) return st;
  open_ = true;
  st = load();
  // A failed load leaves some digests and spans behind, and close clears them together with the
  // file.
  if (st != recman::kOk) close();
  return st;
}

int16_t dupe_base::create(const char* path) {
  close();
  using namespace recman;
  const int16_t st =
      btrfile::create(pos_, path, sizeof(dupe_rec), 4096, 1,
                      {{1, sizeof(dupe_rec::dp_serial), kKeyExtendedType, kTypeUnsignedBinary}});
  if (st != kOk) return st;
  return open(path);
}

int16_t dupe_base::close() {
  keys_.clear();
  records_.clear();
  held_ = 0;
  next_serial_ = 1;
  // pending_ is zeroed, so the NUL after each key that add copies in is already in place.
  pending_ = dupe_rec{};
  pending_used_ = 0;
  if (!open_) return recman::kOk;
  open_ = false;
  return btrfile::close(pos_);
}

int16_t dupe_base::find(std::string_view key) const {
  return keys_.contains(digest_of(key)) ? int16_t{recman::kOk} : int16_t{recman::kKeyNotFound};
}

int16_t dupe_base::add(std::string_view key, uint32_t time) {
  if (key.empty() || key.size() > kDupeKeyMax) return recman::kInvalidKeyLength;
  // A full record is written first, whatever this key turns out to be: the
  // next add would write it anyway, and the key is then looked up only once.
  if (pending_used_ + key.size() + 1 > sizeof pending_.dp_keys) {
    int16_t st = write_pending();
    // Pruning starts only above limit plus an eighth: with limit 8000, that is when more than 9000
    // keys are held, and prune brings them back to 8000.
    if (st == recman::kOk && limit_ != 0 && held_ > limit_ + limit_ / 8) st = prune(limit_);
    if (st != recman::kOk) return st;
  }
  // A duplicate gets status 5 here, after any write above, and leaves pending_ and the counts
  // unchanged.
  if (!keys_.insert(digest_of(key))) return recman::kDuplicateKey;
  if (pending_used_ == 0) pending_.dp_serial = next_serial_;
  std::memcpy(pending_.dp_keys + pending_used_, key.data(), key.size());
  pending_used_ += key.size() + 1;  // the NUL is there already
  ++pending_.dp_count;
  pending_.dp_time = time;
  ++next_serial_;
  ++held_;
  return recman::kOk;
}

int16_t dupe_base::write_pending() {
  if (pending_used_ == 0) return recman::kOk;
  uint16_t len = sizeof pending_;
  char key_buf[recman::kKeyBufferSize] = {};
  const int16_t st = BTRV(recman::kInsert, pos_, &pending_, &len, key_buf, kKeySerial);
  // When the insert fails, pending_ keeps its keys, so a later call tries the same record again.
  if (st != recman::kOk) return st;
  records_.push_back({pending_.dp_serial, pending_.dp_count});
  pending_ = dupe_rec{};
  pending_used_ = 0;
  return recman::kOk;
}

int16_t dupe_base::prune(uint32_t limit) {
  // prune drops written records only. pending_ is empty whenever prune runs, because both callers
  // write it first.
  uint32_t drop = held_ > limit ? held_ - limit : 0;
  dupe_rec rec{};
  std::vector<std::string_view> keys;
  while (drop > 0 && !records_.empty()) {
    const record_span oldest = records_.front();
    int16_t st = read_record(oldest.serial, rec);
    if (st != recman::kOk) return st;
    // The record read must match the span kept for it; otherwise the base counts as damaged.
    if (rec.dp_count != oldest.count || !keys_of(rec, keys)) return recman::kIoError;
    const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(drop, oldest.count));
    for (uint16_t i = 0; i < n; ++i) {
      keys_.erase(digest_of(keys[i]));
    }
    uint16_t len = sizeof rec;
    char key_buf[recman::kKeyBufferSize] = {};
    // Delete acts on the record that read_record's Get Equal just reached.
    st = BTRV(recman::kDelete, pos_, &rec, &len, key_buf, kKeySerial);
    if (st != recman::kOk) return st;
    records_.pop_front();
    if (n < oldest.count) {
      // The record's newer keys stay, under the serial of the first of them.
      dupe_rec rest{};
      rest.dp_serial = oldest.serial + n;
      rest.dp_time = rec.dp_time;
      rest.dp_count = static_cast<uint16_t>(oldest.count - n);
      // Example: from a record of serials 101 to 150 with 20 to drop, keys 101 to 120 go. The rest
      // is inserted with serial 121 and count 30, copying dp_keys from key 20's offset to the end,
      // trailing zeros included.
      const std::size_t from = static_cast<std::size_t>(keys[n].data() - rec.dp_keys);
      std::memcpy(rest.dp_keys, rec.dp_keys + from, sizeof rec.dp_keys - from);
      len = sizeof rest;
      st = BTRV(recman::kInsert, pos_, &rest, &len, key_buf, kKeySerial);
      if (st != recman::kOk) return st;
      records_.push_front({rest.dp_serial, rest.dp_count});
    }
    held_ -= n;
    drop -= n;
  }
  return recman::kOk;
}

int16_t dupe_base::end_batch(uint32_t limit) {
  limit_ = limit;
  int16_t st = write_pending();
  if (st == recman::kOk && limit != 0 && held_ > limit + limit / 8) st = prune(limit);
  return st;
}

int16_t dupe_base::entries(std::vector<dupe_entry>& out) {
  out.clear();
  return walk([&out](const dupe_rec& rec, const std::vector<std::string_view>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Each key of a record is listed with the record's single dp_time.
      out.push_back({rec.dp_serial + static_cast<uint32_t>(i), rec.dp_time, std::string(keys[i])});
    }
    return true;
  });
}
