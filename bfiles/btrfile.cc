/*
 * Builds the parameter blocks for Create, Open and Close and issues them through BTRV. Create and
 * Open carry the file path in the 255-byte key buffer.
 */
#include "bfiles/btrfile.h"

#include <cstring>

#include "base/le.h"
#include "bfiles/dberror.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

namespace btrfile {
namespace {

void put16(unsigned char* p, uint16_t v) {
  base::put_le16(p, v);
}

bool path_to_key(char (&key)[255], const char* path) {
  size_t n = std::strlen(path);
  // A path needs room for its NUL, so 254 bytes fit and 255 give kInvalidFileName.
  if (n >= sizeof key) return false;
  std::memset(key, 0, sizeof key);
  std::memcpy(key, path, n);
  return true;
}

}  // namespace

int16_t create(void* pos, const char* path, uint16_t record_length, uint16_t page_size,
               uint16_t keys, std::initializer_list<key_segment> segments) {
  std::memset(pos, 0, recman::kPositionBlockSize);
  char key[255];
  if (!path_to_key(key, path)) return recman::kInvalidFileName;
  // The block holds a 16-byte file spec (record length, page size, key count, file flags at 10),
  // then 16-byte segments: room for 12.
  unsigned char spec[208] = {};
  put16(spec + 0, record_length);
  put16(spec + 2, page_size);
  put16(spec + 4, keys);
  put16(spec + 10, recman::kFileCompressed);
  unsigned char* seg = spec + 16;
  for (const key_segment& s : segments) {
    put16(seg + 0, s.position);
    put16(seg + 2, s.length);
    put16(seg + 4, s.flags);
    seg[10] = s.type;
    seg += 16;
  }
  uint16_t len = sizeof spec;
  return BTRV(recman::kCreate, pos, spec, &len, key, 0);
}

int16_t open(void* pos, void* rec, uint16_t record_length, const char* path) {
  std::memset(pos, 0, recman::kPositionBlockSize);
  std::memset(rec, 0, record_length);
  char key[255];
  if (!path_to_key(key, path)) return recman::kInvalidFileName;
  uint16_t len = 0;
  // ACCESS_MODE goes in the key-number argument, with a data length of 0.
  return BTRV(recman::kOpen, pos, rec, &len, key, ACCESS_MODE);
}

int16_t close(void* pos) {
  char key[255] = {};
  unsigned char dummy[1] = {};
  uint16_t len = 0;
  return BTRV(recman::kClose, pos, dummy, &len, key, 0);
}

}  // namespace btrfile
