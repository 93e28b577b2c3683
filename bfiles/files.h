// FILES.CV: the file areas of the BBS, one record per area.
//
// files_rec, 419 bytes, little-endian, texts NUL-terminated within their field.
// The bbs_* fields belong to the BBS; the converter gives them only these values:
//   offset  size  field
//        0     4  files_number  unsigned 32-bit; key 0 (unique)
//        4    40  files_name    key 1 (zstring, unique)
//       44    80  files_path    key 2 (zstring, duplicates); ends in "/" when handed out
//      124     2  bbs_124       u16: FILES.RA value at its offset 114
//      126     4  bbs_126       FILES.RA bytes 116..119
//      130    80  bbs_130       text, left empty
//      210     2  bbs_210       u16: the same FILES.RA value as bbs_124
//      212    84  bbs_212       zero
//      296     2  bbs_296       u16: 64000
//      298     4  bbs_298       four switches, each 1
//      302   117  bbs_302       zero
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct files_rec {
  uint32_t files_number;
  char files_name[40];
  char files_path[80];
  uint16_t bbs_124;
  uint8_t bbs_126[4];
  char bbs_130[80];
  uint16_t bbs_210;
  uint8_t bbs_212[84];
  uint16_t bbs_296;
  uint8_t bbs_298[4];
  uint8_t bbs_302[117];
};
#pragma pack(pop)

static_assert(sizeof(files_rec) == 419);
static_assert(offsetof(files_rec, files_number) == 0);
static_assert(offsetof(files_rec, files_name) == 4);
static_assert(offsetof(files_rec, files_path) == 44);
static_assert(offsetof(files_rec, bbs_124) == 124);
static_assert(offsetof(files_rec, bbs_126) == 126);
static_assert(offsetof(files_rec, bbs_130) == 130);
static_assert(offsetof(files_rec, bbs_210) == 210);
static_assert(offsetof(files_rec, bbs_212) == 212);
static_assert(offsetof(files_rec, bbs_296) == 296);
static_assert(offsetof(files_rec, bbs_298) == 298);
static_assert(offsetof(files_rec, bbs_302) == 302);

extern unsigned char files_pos[128];
extern files_rec files_info;
extern char files_keys[255];
extern uint16_t files_sz;  // 419 while open
extern bool files_open;

// All return the record-manager status; those marked * also store it in dmstatus;
// those marked + pass files_info.files_path to the host's fix_path after a
// successful read.
int16_t open_files(const char* path);  // 0 at once when already open
int16_t close_files();
// Creates (replacing), opens and seeds the file with area 1 "NEWUPLOADS" in
// "C:\"; the file stays open. A failed open is a fatal dmerror ("Open Files").
// Returns the Create status when it fails, else the open status.
int16_t create_files(const char* path);
int16_t load_files();      // seed record into files_info, then load_files_rec
int16_t insert_files();    // Insert of files_info (5: number or name taken)
int16_t load_files_rec();  // Insert, reported through dmerror (not fatal), "■ ... Loaded"
int16_t get_files_num(uint32_t files_number);  // *+ Get Equal key 0
int16_t get_first_files_fnum();                // *+ Get First key 0
int16_t get_last_files_fnum();                 // *+ Get Last key 0
int16_t get_next_files_fnum();                 // *+ Get Next key 0
int16_t get_files_name(const char* name);      // *+ Get Equal key 1 (exact case)
