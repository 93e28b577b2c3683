/*
 * Keeps the last-read file open through one position block and shared buffers, and wraps each
 * record operation around them. Every read or write goes through call on key 0 with last_read_info
 * as the record buffer. get_last_read positions on a record that update_last_read then rewrites,
 * so a Get comes first.
 */
#include "bfiles/lastread.h"

#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/dberror.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char last_read_pos[128];
last_read_rec last_read_info;
char last_read_keys[255];
last_read_key last_read_key_info;
uint16_t last_read_key_sz;
uint16_t last_read_sz;
bool last_read_open = false;

namespace {

int16_t call(int op) {
  // BTRV leaves the moved length here, so it is reset to the full 12 before every call.
  last_read_sz = sizeof(last_read_rec);
  int16_t st = BTRV(op, last_read_pos, &last_read_info, &last_read_sz, last_read_keys, 0);
  dmstatus = st;
  return st;
}

void fill(uint32_t key1, uint32_t key2, uint32_t value) {
  last_read_info.lr_key1 = key1;
  last_read_info.lr_key2 = key2;
  last_read_info.lr_value = value;
}

}  // namespace

int16_t open_last_read(const char* path) {
  // An open file is left as it is: the key buffer and sizes are reset only on a real open.
  if (last_read_open) return 0;
  std::memset(&last_read_key_info, 0, sizeof last_read_key_info);
  last_read_key_sz = sizeof last_read_key_info;
  int16_t st = btrfile::open(last_read_pos, &last_read_info, sizeof(last_read_rec), path);
  last_read_sz = sizeof(last_read_rec);
  if (st == 0) last_read_open = true;
  return st;
}

int16_t close_last_read() {
  int16_t st = btrfile::close(last_read_pos);
  // The flag drops even when the close fails, so the next open_last_read tries again.
  last_read_open = false;
  return st;
}

int16_t create_last_read(const char* path) {
  using namespace recman;
  int16_t st = btrfile::create(
      last_read_pos, path, sizeof(last_read_rec), 1024, 1,
      {{1, 4, kKeyDuplicates | kKeyModifiable | kKeySegmented | kKeyExtendedType,
        kTypeUnsignedBinary},
       {5, 4, kKeyDuplicates | kKeyModifiable | kKeyExtendedType, kTypeUnsignedBinary}});
  if (st != 0) {
    validate_path(path);
  } else {
    bfiles::log("last_read File: %s CREATED \n", path);
  }
  return st;
}

int16_t get_last_read(uint32_t key1, uint32_t key2) {
  last_read_key_info.lr_key1 = key1;
  last_read_key_info.lr_key2 = key2;
  std::memset(last_read_keys, 0, sizeof last_read_keys);
  // The 8-byte pair goes to the front of a zeroed 255-byte key buffer, where Get Equal on key 0
  // reads it.
  std::memcpy(last_read_keys, &last_read_key_info, sizeof last_read_key_info);
  return call(recman::kGetEqual);
}

int16_t update_last_read(uint32_t key1, uint32_t key2, uint32_t value) {
  fill(key1, key2, value);
  return call(recman::kUpdate);
}

int16_t insert_last_read(uint32_t key1, uint32_t key2, uint32_t value) {
  fill(key1, key2, value);
  return call(recman::kInsert);
}

int16_t get_last_last_read() {
  // Zeroing first means an empty file (status 9) leaves an all-zero record rather than the
  // previous one.
  std::memset(&last_read_info, 0, sizeof last_read_info);
  return call(recman::kGetLast);
}
