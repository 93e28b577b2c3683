#include "bfiles/dupebase.h"

#include <cstring>
#include <string>
#include <vector>

#include "bfiles/btrfile.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

namespace {

constexpr int kKeyText = 0;

}  // namespace

dupe_base::~dupe_base() {
  close();
}

int16_t dupe_base::get(int op, int key_num, dupe_rec& rec, const void* key, std::size_t key_len) {
  char key_buf[recman::kKeyBufferSize] = {};
  if (key_len > sizeof key_buf) return recman::kKeyNotFound;
  if (key_len > 0) std::memcpy(key_buf, key, key_len);
  uint16_t len = sizeof rec;
  return BTRV(op, pos_, &rec, &len, key_buf, key_num);
}

int16_t dupe_base::read_ends() {
  first_ = last_ = 0;
  dupe_rec rec{};
  int16_t st = get(recman::kGetEqual, kKeyText, rec, "", 0);
  if (st == recman::kOk) {
    last_ = rec.dp_serial;
    first_ = rec.dp_time;
    if (first_ > last_ || (first_ == 0) != (last_ == 0)) first_ = last_ == 0 ? 0 : 1;
  } else if (st != recman::kKeyNotFound) {
    return st;
  }
  // The index must answer past the ends record too.
  st = get(recman::kGetLast, kKeyText, rec, nullptr, 0);
  return st == recman::kEndOfFile ? int16_t{recman::kOk} : st;
}

int16_t dupe_base::open(const char* path) {
  close();
  dupe_rec rec{};
  int16_t st = btrfile::open(pos_, &rec, sizeof rec, path);
  if (st != recman::kOk) return st;
  open_ = true;
  st = read_ends();
  if (st != recman::kOk) close();
  return st;
}

int16_t dupe_base::create(const char* path) {
  close();
  using namespace recman;
  int16_t st = btrfile::create(pos_, path, sizeof(dupe_rec), 4096, 1,
                               {{9, sizeof(dupe_rec::dp_key), kKeyExtendedType, kTypeZstring}});
  if (st != kOk) return st;
  return open(path);
}

int16_t dupe_base::close() {
  if (!open_) return recman::kOk;
  open_ = false;
  first_ = last_ = 0;
  dirty_ = false;
  return btrfile::close(pos_);
}

int16_t dupe_base::find(std::string_view key) {
  if (key.empty() || key.size() > kDupeKeyMax) return recman::kKeyNotFound;
  dupe_rec rec{};
  // Key only: nothing of the record is wanted.
  return get(recman::kGetEqual + recman::kKeyOnlyBias, kKeyText, rec, key.data(), key.size());
}

int16_t dupe_base::add(dupe_rec& rec) {
  rec.dp_key[sizeof rec.dp_key - 1] = '\0';
  if (rec.dp_key[0] == '\0') return recman::kDuplicateKey;  // the ends record's key
  rec.dp_serial = last_ + 1;
  uint16_t len = sizeof rec;
  char key_buf[recman::kKeyBufferSize] = {};
  int16_t st = BTRV(recman::kInsert, pos_, &rec, &len, key_buf, kKeyText);
  if (st != recman::kOk) return st;
  last_ = rec.dp_serial;
  if (first_ == 0) first_ = last_;
  dirty_ = true;
  return recman::kOk;
}

int16_t dupe_base::end_batch(uint32_t limit) {
  // Pruning walks the whole file, so it waits for an eighth more than the
  // limit: a pass per limit/8 new keys, not per packet.
  if (limit != 0 && count() > limit + limit / 8) {
    const uint32_t keep_from = last_ - limit + 1;
    std::vector<std::string> old;
    dupe_rec rec{};
    int16_t st = get(recman::kGetFirst, kKeyText, rec, nullptr, 0);
    for (; st == recman::kOk; st = get(recman::kGetNext, kKeyText, rec, nullptr, 0)) {
      if (rec.dp_key[0] != '\0' && rec.dp_serial < keep_from) old.emplace_back(rec.dp_key);
    }
    if (st != recman::kEndOfFile) return st;
    for (const std::string& key : old) {
      st = get(recman::kGetEqual, kKeyText, rec, key.data(), key.size());
      if (st != recman::kOk) return st;
      uint16_t len = sizeof rec;
      char key_buf[recman::kKeyBufferSize] = {};
      st = BTRV(recman::kDelete, pos_, &rec, &len, key_buf, kKeyText);
      if (st != recman::kOk) return st;
    }
    first_ = keep_from;
    dirty_ = true;
  }
  if (!dirty_) return recman::kOk;
  dupe_rec ends{};
  int16_t st = get(recman::kGetEqual, kKeyText, ends, "", 0);
  ends.dp_serial = last_;
  ends.dp_time = first_;
  uint16_t len = sizeof ends;
  char key_buf[recman::kKeyBufferSize] = {};
  if (st == recman::kKeyNotFound) {
    st = BTRV(recman::kInsert, pos_, &ends, &len, key_buf, kKeyText);
  } else if (st == recman::kOk) {
    st = BTRV(recman::kUpdate, pos_, &ends, &len, key_buf, kKeyText);
  }
  if (st == recman::kOk) dirty_ = false;
  return st;
}

int16_t dupe_base::first(dupe_rec& rec) {
  int16_t st = get(recman::kGetFirst, kKeyText, rec, nullptr, 0);
  // The ends record sorts first (empty key).
  if (st == recman::kOk && rec.dp_key[0] == '\0') st = next(rec);
  return st;
}

int16_t dupe_base::next(dupe_rec& rec) {
  return get(recman::kGetNext, kKeyText, rec, nullptr, 0);
}
