#include "bfiles/dupebase.h"

#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

namespace {

constexpr int kKeyText = 0;
constexpr int kKeySerial = 1;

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
  dupe_rec rec{};
  int16_t st = get(recman::kGetLast, kKeySerial, rec, nullptr, 0);
  if (st == recman::kEndOfFile) {
    first_ = last_ = 0;
    // An empty serial key says nothing about the other key: read it too.
    st = get(recman::kGetFirst, kKeyText, rec, nullptr, 0);
    return st == recman::kEndOfFile ? int16_t{recman::kOk} : st;
  }
  if (st != recman::kOk) return st;
  last_ = rec.dp_serial;
  st = get(recman::kGetFirst, kKeySerial, rec, nullptr, 0);
  if (st != recman::kOk) return st;
  first_ = rec.dp_serial;
  // The other key's index must answer too.
  return get(recman::kGetFirst, kKeyText, rec, nullptr, 0);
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
  int16_t st = btrfile::create(pos_, path, sizeof(dupe_rec), 4096, 2,
                               {{9, sizeof(dupe_rec::dp_key), kKeyExtendedType, kTypeZstring},
                                {1, 4, kKeyExtendedType, kTypeUnsignedBinary}});
  if (st != kOk) return st;
  return open(path);
}

int16_t dupe_base::close() {
  if (!open_) return recman::kOk;
  open_ = false;
  first_ = last_ = 0;
  return btrfile::close(pos_);
}

int16_t dupe_base::find(std::string_view key) {
  if (key.size() > kDupeKeyMax) return recman::kKeyNotFound;
  dupe_rec rec{};
  // Key only: nothing of the record is wanted.
  return get(recman::kGetEqual + recman::kKeyOnlyBias, kKeyText, rec, key.data(), key.size());
}

int16_t dupe_base::add(dupe_rec& rec, uint32_t limit) {
  rec.dp_key[sizeof rec.dp_key - 1] = '\0';
  rec.dp_serial = last_ + 1;
  uint16_t len = sizeof rec;
  char key_buf[recman::kKeyBufferSize] = {};
  int16_t st = BTRV(recman::kInsert, pos_, &rec, &len, key_buf, kKeyText);
  if (st != recman::kOk) return st;
  last_ = rec.dp_serial;
  if (first_ == 0) first_ = last_;
  while (limit != 0 && count() > limit) {
    // The oldest as the file has it: a taken-back transaction leaves a gap.
    dupe_rec oldest{};
    st = get(recman::kGetFirst, kKeySerial, oldest, nullptr, 0);
    if (st != recman::kOk) return st;
    first_ = oldest.dp_serial;
    if (count() <= limit) break;
    len = sizeof oldest;
    st = BTRV(recman::kDelete, pos_, &oldest, &len, key_buf, kKeySerial);
    if (st != recman::kOk) return st;
    ++first_;
  }
  return recman::kOk;
}

int16_t dupe_base::first(dupe_rec& rec) {
  return get(recman::kGetFirst, kKeySerial, rec, nullptr, 0);
}

int16_t dupe_base::next(dupe_rec& rec) {
  return get(recman::kGetNext, kKeySerial, rec, nullptr, 0);
}
