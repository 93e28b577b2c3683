/*
 * Reaches FILEBASE.CV through one global position block, record buffer, key buffer and length, so
 * only one record is current and each get moves it. Every call goes through call. The area walk
 * and the name lookup use key 4, whose image in fbase_key_info passes in and out of the 255-byte
 * key buffer.
 */
#include "bfiles/fbase.h"

#include <strings.h>

#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/dberror.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char fbase_pos[128];
fbase_rec fbase_info;
char fbase_keys[255];
fbase_key fbase_key_info;
uint16_t fbase_sz;
bool fbase_open = false;

namespace {

int16_t call(int op, void* key, int key_num) {
  // The record manager sets the length to what it read, so it is reset to a whole record before
  // every call.
  fbase_sz = sizeof(fbase_rec);
  return BTRV(op, fbase_pos, &fbase_info, &fbase_sz, key, key_num);
}

int16_t stored(int16_t status) {
  dmstatus = status;
  return status;
}

// Key 4 is read and written through a 255-byte buffer holding the image.
int16_t call_key4(int op) {
  std::memset(fbase_keys, 0, sizeof fbase_keys);
  std::memcpy(fbase_keys, &fbase_key_info, sizeof fbase_key_info);
  int16_t st = call(op, fbase_keys, 4);
  // Copying back keeps the image of the key reached, and the next Get Next on key 4 starts from
  // that image.
  std::memcpy(&fbase_key_info, fbase_keys, sizeof fbase_key_info);
  return st;
}

void key_number(uint32_t n) {
  std::memset(fbase_keys, 0, sizeof fbase_keys);
  std::memcpy(fbase_keys, &n, sizeof n);
}

}  // namespace

int16_t open_fbase(const char* path) {
  if (fbase_open) return 0;
  std::memset(&fbase_key_info, 0, sizeof fbase_key_info);
  int16_t st = btrfile::open(fbase_pos, &fbase_info, sizeof(fbase_rec), path);
  fbase_sz = sizeof(fbase_rec);
  if (st == 0) fbase_open = true;
  return st;
}

int16_t close_fbase() {
  int16_t st = btrfile::close(fbase_pos);
  fbase_open = false;
  return st;
}

int16_t create_fbase(const char* path) {
  using namespace recman;
  constexpr uint16_t dup = kKeyDuplicates | kKeyModifiable | kKeyExtendedType;
  // Positions are field offsets plus one: name at 1, ext at 10, area at 14, number at 18. The last
  // three segments, the first two marked segmented, make up key 4 of area, name and ext.
  int16_t st = btrfile::create(fbase_pos, path, sizeof(fbase_rec), 2048, 5,
                               {{1, 9, dup, kTypeZstring},
                                {10, 4, dup, kTypeZstring},
                                {14, 4, dup, kTypeUnsignedBinary},
                                {18, 4, kKeyModifiable | kKeyExtendedType, kTypeUnsignedBinary},
                                {14, 4, dup | kKeySegmented, kTypeUnsignedBinary},
                                {1, 9, dup | kKeySegmented, kTypeZstring},
                                {10, 4, dup, kTypeZstring}});
  if (st != 0) {
    // The path check only prints messages, and the create status is returned unchanged.
    validate_path(path);
  } else {
    bfiles::log("fbase File: %s CREATED \n", path);
  }
  return st;
}

int16_t get_fbase_anum(uint32_t area) {
  key_number(area);
  return stored(call(recman::kGetEqual, fbase_keys, 2));
}

int16_t get_fbase_fnum(uint32_t number) {
  key_number(number);
  return stored(call(recman::kGetEqual, fbase_keys, 3));
}

int16_t get_fbase_fname(const char* name) {
  std::memset(&fbase_info, 0, sizeof fbase_info);
  std::memset(fbase_keys, 0, sizeof fbase_keys);
  // At most 8 characters go into the zeroed buffer, so the key stays terminated.
  std::strncpy(fbase_keys, name, sizeof fbase_info.fbase_name - 1);
  return stored(call(recman::kGetEqual, fbase_keys, 0));
}

int16_t get_first_fbase_in_area(uint32_t area) {
  std::memset(&fbase_key_info, 0, sizeof fbase_key_info);
  fbase_key_info.area = area;
  int16_t st = stored(call_key4(recman::kGetGreaterOrEqual));
  if (st == 0 && fbase_info.fbase_area != area) return 9;
  return st;
}

int16_t get_next_fbase_in_area() {
  uint32_t area = fbase_info.fbase_area;
  int16_t st = stored(call_key4(recman::kGetNext));
  if (st == 0 && fbase_info.fbase_area != area) return 9;
  return st;
}

int16_t get_fbase_by_name_in_area(const char* file_name, uint32_t area) {
  const char* dot = std::strchr(file_name, '.');
  size_t base_len = dot ? static_cast<size_t>(dot - file_name) : std::strlen(file_name);
  const char* ext = dot ? dot + 1 : "";
  // Names beyond the 8.3 form cannot have been stored, so they are not found
  // rather than matched by a cut-down key.
  if (base_len >= sizeof fbase_key_info.name || std::strlen(ext) >= sizeof fbase_key_info.ext) {
    return stored(recman::kKeyNotFound);
  }
  std::memset(&fbase_key_info, 0, sizeof fbase_key_info);
  fbase_key_info.area = area;
  std::memcpy(fbase_key_info.name, file_name, base_len);
  std::memcpy(fbase_key_info.ext, ext, std::strlen(ext));
  char want_name[9] = {};
  char want_ext[4] = {};
  // The wanted name and extension are copied whole, zero padded, because call_key4 overwrites
  // fbase_key_info with the key reached.
  std::memcpy(want_name, fbase_key_info.name, sizeof want_name);
  std::memcpy(want_ext, fbase_key_info.ext, sizeof want_ext);

  int16_t st = stored(call_key4(recman::kGetGreaterOrEqual));
  if (st != 0) return st;
  // Terminating each field in its last byte keeps strcasecmp inside the field, whatever bytes the
  // file holds.
  fbase_info.fbase_name[sizeof fbase_info.fbase_name - 1] = '\0';
  fbase_info.fbase_ext[sizeof fbase_info.fbase_ext - 1] = '\0';
  bool match = fbase_info.fbase_area == area && strcasecmp(fbase_info.fbase_name, want_name) == 0 &&
               strcasecmp(fbase_info.fbase_ext, want_ext) == 0;
  return match ? 0 : 9;
}

int16_t get_last_fbase(uint32_t* number) {
  std::memset(fbase_keys, 0, sizeof fbase_keys);
  int16_t st = stored(call(recman::kGetLastKeyOnly, fbase_keys, 3));
  // After a key-only read the key buffer holds the highest file number; it is copied out even when
  // the read failed.
  std::memcpy(number, fbase_keys, sizeof *number);
  return st;
}

int16_t add_fbase() {
  int16_t st = 0;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    st = stored(call(recman::kInsert, fbase_keys, 3));
    // Status 5 is a duplicate file number on the unique key 3: if number 100 is taken, the
    // attempts go on through 101 up to 104, and any other status stops at once.
    if (st != 5 || attempt == 5) break;
    ++fbase_info.fbase_number;
  }
  return st;
}

int16_t erase_fbase() {
  // Deletes whichever record the last get left current.
  return stored(call(recman::kDelete, fbase_keys, 3));
}
