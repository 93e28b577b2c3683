/*
 * Wraps the record manager for the area file. Every call passes the same position block, the one
 * areas_info record buffer and the areas_keys key buffer, so each read leaves its record in
 * areas_info and each write sends whatever is there. Lookups either build a key first (a number on
 * key 0, a tag on key 2) or go on from the current position. Most calls also copy their status
 * into dmstatus.
 */
#include "bfiles/areas.h"

#include <cstdio>
#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/console.h"
#include "bfiles/dberror.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char areas_pos[128];
areas_rec areas_info;
char areas_keys[255];
uint16_t areas_sz;
bool areas_open = false;

namespace {

// The length goes by pointer, so it is set back to the whole 2004-byte record before every call.
int16_t call(int op, int key) {
  areas_sz = sizeof(areas_rec);
  return BTRV(op, areas_pos, &areas_info, &areas_sz, areas_keys, key);
}

int16_t stored(int16_t status) {
  dmstatus = status;
  return status;
}

// Zero-fills the key buffer, then puts the 4-byte number at its start, in native byte order, for
// the unsigned binary key 0.
void key_number(uint32_t n) {
  std::memset(areas_keys, 0, sizeof areas_keys);
  std::memcpy(areas_keys, &n, sizeof n);
}

}  // namespace

int16_t open_areas(const char* path) {
  if (areas_open) return 0;
  int16_t st = btrfile::open(areas_pos, &areas_info, sizeof(areas_rec), path);
  areas_sz = sizeof(areas_rec);
  if (st == 0) areas_open = true;
  return st;
}

int16_t close_areas() {
  int16_t st = btrfile::close(areas_pos);
  areas_open = false;
  return st;
}

int16_t create_areas(const char* path) {
  using recman::kKeyExtendedType;
  using recman::kKeyModifiable;
  constexpr uint16_t f = kKeyModifiable | kKeyExtendedType;
  // Segment positions count from 1. Bytes 1–4, 5–54 and 55–84 are area_number, area_name and
  // echo_tag at offsets 0, 4 and 54; the page size is 2048 and there are three keys.
  int16_t st = btrfile::create(areas_pos, path, sizeof(areas_rec), 2048, 3,
                               {{1, 4, f, recman::kTypeUnsignedBinary},
                                {5, 50, f, recman::kTypeZstring},
                                {55, 30, f, recman::kTypeZstring}});
  if (st != 0) {
    validate_path(path);
  } else {
    bfiles::log("Area File %s created", path);
  }
  close_areas();
  open_areas(path);

  // The seed record starts zeroed, so its links, counters and high_water are all 0.
  std::memset(&areas_info, 0, sizeof areas_info);
  areas_info.area_number = 1;
  std::strcpy(areas_info.area_name, "Local Messages");
  std::strcpy(areas_info.echo_tag, "     ");
  std::strcpy(areas_info.area_text, " ");
  areas_info.area_flags = AREA_FLAG_LOCAL;
  st = call(recman::kInsert, 0);
  if (st == 0) console_printf("\xFE %s Loaded in Area  1\n", areas_info.area_name);
  dmerror("Get Area", __FILE_NAME__, __LINE__, st, 0);

  close_areas();
  st = open_areas(path);
  dmerror("Open area", __FILE_NAME__, __LINE__, st, 1);
  return st;
}

int16_t get_areas(uint32_t area_number, uint8_t report) {
  key_number(area_number);
  int16_t st = stored(call(recman::kGetEqual, 0));
  // Status 4, key not found, is an expected answer and is not reported.
  if (report && st != 0 && st != 4) {
    console_printf("Error on get equal (%d) for  area file\n", st);
  }
  return st;
}

int16_t get_first_areas() {
  return stored(call(recman::kGetFirst, 0));
}

int16_t get_next_areas(uint32_t area_number) {
  key_number(area_number);
  return stored(call(recman::kGetGreater, 0));
}

int16_t get_previous_areas(uint32_t area_number) {
  key_number(area_number);
  return stored(call(recman::kGetLessThan, 0));
}

int16_t get_net_areas(const char* echo_tag) {
  std::memset(areas_keys, 0, sizeof areas_keys);
  // A tag longer than the field cannot be stored, so it is cut like the key is.
  std::strncpy(areas_keys, echo_tag, sizeof areas_info.echo_tag - 1);
  // For example, a 35-character tag is cut to its first 29, which leaves the field's last byte
  // NUL.
  return stored(call(recman::kGetEqual, 2));
}

int16_t get_first_net_areas() {
  return stored(call(recman::kGetFirst, 2));
}

// Goes on from the position of an earlier key-2 read, unlike get_next_areas, which searches from a
// number.
int16_t get_next_net_areas() {
  return stored(call(recman::kGetNext, 2));
}

int16_t get_last_net_areas(uint32_t* area_number) {
  int16_t st = stored(call(recman::kGetLast, 0));
  *area_number = areas_info.area_number;
  return st;
}

int16_t update_net_areas() {
  return stored(call(recman::kUpdate, 2));
}

int16_t add_areas() {
  return stored(call(recman::kInsert, 0));
}

int16_t set_key_to_areanumber() {
  uint32_t position = 0;
  uint16_t len = sizeof position;
  // Get Position gives the record's 4-byte position. Get Direct takes it at the start of the data
  // buffer, so it is copied into areas_info before the read that makes key 0 the current path.
  int16_t st = BTRV(recman::kGetPosition, areas_pos, &position, &len, areas_keys, 0);
  if (st != 0) return stored(st);
  std::memcpy(&areas_info, &position, sizeof position);
  return stored(call(recman::kGetDirect, 0));
}

int16_t update_areas(const areas_rec& rec) {
  if (&rec != &areas_info) areas_info = rec;
  return stored(call(recman::kUpdate, 0));
}
