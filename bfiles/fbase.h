// FILEBASE.CV: one record per downloadable file of the BBS.
//
// fbase_rec, 1264 bytes, little-endian, texts NUL-terminated within their field.
// The bbs_* fields belong to the BBS; the converter gives them only these values:
//   offset  size  field
//        0     9  fbase_name     base name, at most 8 characters; key 0
//        9     4  fbase_ext      extension without the dot, at most 3; key 1
//       13     4  fbase_area     file-area number (files_number); key 2
//       17     4  fbase_number   unique file number; key 3
//       21    12  bbs_21         three u32, written 0
//       33    11  fbase_date     "%02u-%02u-%u" month, day, year
//       44    11  bbs_44         second date text, written as fbase_date
//       55     9  fbase_time     "%02u:%02u:%02u"
//       64    36  bbs_64         "Corvane-Vyk v1.00"
//      100    42  bbs_100        zero
//      142    81  fbase_desc     one-line description, at most 80 characters
//      223  1024  fbase_extdesc  extended description
//     1247     2  bbs_1247       u16, written 0
//     1249     4  fbase_size     file size in bytes
//     1253    11  bbs_1253       zero
//
// Keys, all modifiable: 0 fbase_name (zstring, dup), 1 fbase_ext (zstring, dup),
// 2 fbase_area (dup), 3 fbase_number (unique), 4 fbase_area + fbase_name +
// fbase_ext (dup).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct fbase_rec {
  char fbase_name[9];
  char fbase_ext[4];
  uint32_t fbase_area;
  uint32_t fbase_number;
  uint32_t bbs_21[3];
  char fbase_date[11];
  char bbs_44[11];
  char fbase_time[9];
  char bbs_64[36];
  uint8_t bbs_100[42];
  char fbase_desc[81];
  char fbase_extdesc[1024];
  uint16_t bbs_1247;
  uint32_t fbase_size;
  uint8_t bbs_1253[11];
};

// The image of key 4.
struct fbase_key {
  uint32_t area;
  char name[9];
  char ext[4];
};
#pragma pack(pop)

static_assert(sizeof(fbase_rec) == 1264);
static_assert(offsetof(fbase_rec, fbase_name) == 0);
static_assert(offsetof(fbase_rec, fbase_ext) == 9);
static_assert(offsetof(fbase_rec, fbase_area) == 13);
static_assert(offsetof(fbase_rec, fbase_number) == 17);
static_assert(offsetof(fbase_rec, bbs_21) == 21);
static_assert(offsetof(fbase_rec, fbase_date) == 33);
static_assert(offsetof(fbase_rec, bbs_44) == 44);
static_assert(offsetof(fbase_rec, fbase_time) == 55);
static_assert(offsetof(fbase_rec, bbs_64) == 64);
static_assert(offsetof(fbase_rec, bbs_100) == 100);
static_assert(offsetof(fbase_rec, fbase_desc) == 142);
static_assert(offsetof(fbase_rec, fbase_extdesc) == 223);
static_assert(offsetof(fbase_rec, bbs_1247) == 1247);
static_assert(offsetof(fbase_rec, fbase_size) == 1249);
static_assert(offsetof(fbase_rec, bbs_1253) == 1253);
static_assert(sizeof(fbase_key) == 17);
static_assert(offsetof(fbase_key, name) == 4);
static_assert(offsetof(fbase_key, ext) == 13);

extern unsigned char fbase_pos[128];
extern fbase_rec fbase_info;
extern char fbase_keys[255];
extern fbase_key fbase_key_info;
extern uint16_t fbase_sz;  // 1264 while open
extern bool fbase_open;

// All return the record-manager status and store it in dmstatus.
int16_t open_fbase(const char* path);       // 0 at once when already open (no dmstatus)
int16_t close_fbase();                      // (no dmstatus)
int16_t create_fbase(const char* path);     // replaces; leaves the file closed (no dmstatus)
int16_t get_fbase_anum(uint32_t area);      // Get Equal key 2
int16_t get_fbase_fnum(uint32_t number);    // Get Equal key 3
int16_t get_fbase_fname(const char* name);  // Get Equal key 0 on the base name
// First file of the area on key 4; 9 (dmstatus 0) when the area has none.
int16_t get_first_fbase_in_area(uint32_t area);
int16_t get_next_fbase_in_area();  // Get Next key 4; 9 at the area's end
// The file "NAME.EXT" (or "NAME") of the area, name and extension compared
// ignoring case after positioning by the exact characters: 0 found, else 9 or the
// positioning status. A base name over 8 or an extension over 3 characters
// cannot be in the filebase: 4.
int16_t get_fbase_by_name_in_area(const char* file_name, uint32_t area);
// Get Last key-only on key 3; *number = the key read whatever the status.
int16_t get_last_fbase(uint32_t* number);
// Inserts fbase_info; on 5 adds 1 to fbase_number and tries again, 5 attempts in all.
int16_t add_fbase();
int16_t erase_fbase();  // Delete of the current record
