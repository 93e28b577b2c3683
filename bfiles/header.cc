/*
 * Keeps the message-header file open through shared globals, the same pattern as the file-area
 * layer, with stored copying each status into dmstatus. Area walks set a composite key of area and
 * message number and then read by key 0. They detect leaving the area by comparing
 * header_info.area_number, and return their own 9 or 4 while dmstatus keeps the read's 0. The
 * pos_blk functions read through the caller's position block but still land the record in
 * header_info. header_numbers reads the count from Stat and the two ends by key-only reads.
 */
#include "bfiles/header.h"

#include <cstring>

#include "base/le.h"
#include "bfiles/btrfile.h"
#include "bfiles/console.h"
#include "bfiles/dberror.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char header_pos[128];
header_rec header_info;
char header_keys[255];
uint16_t header_sz;
bool header_open = false;

namespace {

int16_t call(int op, int key) {
  header_sz = sizeof(header_rec);
  return BTRV(op, header_pos, &header_info, &header_sz, header_keys, key);
}

int16_t stored(int16_t status) {
  dmstatus = status;
  return status;
}

// Builds the 8-byte segmented key 0: area in bytes 0..3, message in bytes 4..7, the rest zero.
// With area 3 and message 0, Get Greater lands on area 3's first record, or on a later area's
// record when area 3 has none.
void key0(uint32_t area, uint32_t msg) {
  std::memset(header_keys, 0, sizeof header_keys);
  std::memcpy(header_keys, &area, 4);
  std::memcpy(header_keys + 4, &msg, 4);
}

}  // namespace

int16_t open_header(const char* path) {
  if (header_open) return 0;
  int16_t st = btrfile::open(header_pos, &header_info, sizeof(header_rec), path);
  header_sz = sizeof(header_rec);
  if (st == 0) header_open = true;
  return st;
}

int16_t close_header() {
  int16_t st = btrfile::close(header_pos);
  header_open = false;
  return st;
}

int16_t create_header(const char* path) {
  using namespace recman;
  int16_t st = btrfile::create(
      header_pos, path, sizeof(header_rec), 1024, 3,
      {{1, 4, kKeyDuplicates | kKeyModifiable | kKeySegmented | kKeyExtendedType,
        kTypeUnsignedBinary},
       {5, 4, kKeyDuplicates | kKeyModifiable | kKeyExtendedType, kTypeUnsignedBinary},
       {5, 4, kKeyModifiable | kKeyExtendedType, kTypeUnsignedBinary},
       {9, 35, kKeyDuplicates | kKeyModifiable | kKeyExtendedType, kTypeZstring}});
  if (st != 0) {
    validate_path(path);
  } else {
    bfiles::log("header File: %s CREATED ", path);
  }
  return st;
}

int16_t insert_header(const header_rec& rec) {
  // Skips the copy when the caller passes header_info itself.
  if (&rec != &header_info) header_info = rec;
  return stored(call(recman::kInsert, 0));
}

int16_t update_header(const header_rec& rec) {
  if (&rec != &header_info) header_info = rec;
  return stored(call(recman::kUpdate, 0));
}

int16_t get_first_header_in_area(uint32_t area_number) {
  key0(area_number, 0);
  int16_t st = stored(call(recman::kGetGreater, 0));
  // Landed in another area, so the area has no messages; 9 is returned while dmstatus still holds
  // 0.
  if (st == 0 && header_info.area_number != area_number) return 9;
  return st;
}

int16_t get_next_header_in_area() {
  // Saved before the read overwrites header_info, so the boundary check can compare against it.
  uint32_t area = header_info.area_number;
  int16_t st = stored(call(recman::kGetNext, 0));
  if (st == 0 && header_info.area_number != area) return 4;
  return st;
}

int16_t get_header_num_in_area(uint32_t area_number, uint32_t msg_number) {
  key0(area_number, msg_number);
  return stored(call(recman::kGetEqual, 0));
}

int16_t get_header_after_num_in_area(uint32_t area_number, uint32_t msg_number) {
  key0(area_number, msg_number);
  int16_t st = stored(call(recman::kGetGreater, 0));
  if (st == 0 && header_info.area_number != area_number) return 4;
  return st;
}

int16_t delete_current_header_in_area() {
  return stored(call(recman::kDelete, 0));
}

int16_t get_header(uint32_t msg_number, uint8_t report) {
  std::memset(header_keys, 0, sizeof header_keys);
  std::memcpy(header_keys, &msg_number, 4);
  int16_t st = stored(call(recman::kGetEqual, 1));
  // Status 4 is never printed; other failures are printed only when report is set.
  if (report && st != 0 && st != 4) {
    console_printf("Error on get equal (%d) for Header file\n", st);
  }
  return st;
}

int16_t get_first_header_name(const char* name) {
  std::memset(header_keys, 0, sizeof header_keys);
  std::strncpy(header_keys, name, sizeof header_info.to_user - 1);
  return stored(call(recman::kGetEqual, 2));
}

int16_t get_next_header_name(const char* name) {
  int16_t st = stored(call(recman::kGetNext, 2));
  // Compares the whole 35-byte field, so a matching prefix does not count as the same name.
  if (st == 0 && std::strncmp(header_info.to_user, name, sizeof header_info.to_user) != 0) {
    return 9;
  }
  return st;
}

int16_t get_next_header(void* pos_blk, void* key_buf) {
  header_sz = sizeof(header_rec);
  return stored(BTRV(recman::kGetNext, pos_blk, &header_info, &header_sz, key_buf, 1));
}

int16_t get_prior_header(void* pos_blk, void* key_buf) {
  header_sz = sizeof(header_rec);
  return stored(BTRV(recman::kGetPrevious, pos_blk, &header_info, &header_sz, key_buf, 1));
}

int16_t set_header_pos(void* pos_blk, uint32_t position) {
  // The position is written over the first four bytes of header_info, the data buffer this read
  // takes it from.
  std::memcpy(&header_info, &position, sizeof position);
  header_sz = sizeof(header_rec);
  return stored(BTRV(recman::kGetDirect, pos_blk, &header_info, &header_sz, header_keys, 1));
}

int16_t get_header_position(void* pos_blk, uint32_t* position) {
  uint32_t p = 0;
  uint16_t len = sizeof p;
  char key[255] = {};
  // The data buffer is a 4-byte local, so this read leaves header_info as it was.
  int16_t st = stored(BTRV(recman::kGetPosition, pos_blk, &p, &len, key, 1));
  if (st == 0) *position = p;
  return st;
}

int16_t get_first_header() {
  return stored(call(recman::kGetFirst, 1));
}

int16_t header_numbers(uint32_t* count, uint32_t* low, uint32_t* high) {
  *count = *low = *high = 0;
  // The count from the file's statistics and the ends by key: walking every
  // header made each run cost in proportion to the base.
  uint8_t stat[10] = {};
  uint16_t len = sizeof stat;
  char stat_key[255] = {};
  // Stat fills a 10-byte buffer; the record count is taken little-endian from its bytes 6..9.
  int16_t status = BTRV(recman::kStat, header_pos, stat, &len, stat_key, 0);
  if (status != 0) return status;
  const uint32_t records = base::get_le32(stat + 6);
  if (records == 0) return 0;
  auto key = [] {
    uint32_t n = 0;
    std::memcpy(&n, header_keys, sizeof n);
    return n;
  };
  // Key-only read on key 1: only the key is wanted, and it arrives in header_keys, whose first
  // four bytes the lambda reads as the message number.
  status = call(recman::kGetFirst + recman::kKeyOnlyBias, 1);
  // End of file here means no headers, so the outputs stay 0 and the answer is success.
  if (status == recman::kEndOfFile) return 0;
  if (status != 0) return status;
  *low = key();
  status = call(recman::kGetLastKeyOnly, 1);
  if (status != 0) return status;
  *high = key();
  *count = records;
  return 0;
}
