// MSGHDR.CV: one header per stored message of the whole message base.
//
// header_rec, 242 bytes, little-endian, texts NUL-terminated within their field:
//   offset  size  field
//        0     4  area_number    area of the message
//        4     4  msg_number     unique in the message base
//        8    35  to_user        upper case, at most 34 characters
//       43    35  from_user
//       78    72  subject
//      150     4  text_records   number of MSGTXT.CV records of the message
//      154     1  msg_day
//      155     1  msg_month      1..12
//      156     2  msg_year       full year
//      158     1  msg_hour
//      159     1  msg_minute
//      160     1  msg_second
//      161     1  msg_attr       0x01 private, 0x02 netmail; 0x08 or 0x20: never exported
//      162     1  msg_attr2      0x01 kill-sent, 0x04 file attached, 0x08 crash,
//                                0x10 return receipt requested, 0x20 is a return receipt
//      163    75  (unused)       zero
//      238     4  toss_time      time_t of the start of the storing run
//
// Keys: 0 area_number + msg_number (duplicates), 1 msg_number (unique),
// 2 to_user (zstring, duplicates); all modifiable.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct header_rec {
  uint32_t area_number;
  uint32_t msg_number;
  char to_user[35];
  char from_user[35];
  char subject[72];
  uint32_t text_records;
  uint8_t msg_day;
  uint8_t msg_month;
  uint16_t msg_year;
  uint8_t msg_hour;
  uint8_t msg_minute;
  uint8_t msg_second;
  uint8_t msg_attr;
  uint8_t msg_attr2;
  uint8_t unused_163[75];
  uint32_t toss_time;
};
#pragma pack(pop)

static_assert(sizeof(header_rec) == 242);
static_assert(offsetof(header_rec, area_number) == 0);
static_assert(offsetof(header_rec, msg_number) == 4);
static_assert(offsetof(header_rec, to_user) == 8);
static_assert(offsetof(header_rec, from_user) == 43);
static_assert(offsetof(header_rec, subject) == 78);
static_assert(offsetof(header_rec, text_records) == 150);
static_assert(offsetof(header_rec, msg_day) == 154);
static_assert(offsetof(header_rec, msg_month) == 155);
static_assert(offsetof(header_rec, msg_year) == 156);
static_assert(offsetof(header_rec, msg_hour) == 158);
static_assert(offsetof(header_rec, msg_minute) == 159);
static_assert(offsetof(header_rec, msg_second) == 160);
static_assert(offsetof(header_rec, msg_attr) == 161);
static_assert(offsetof(header_rec, msg_attr2) == 162);
static_assert(offsetof(header_rec, unused_163) == 163);
static_assert(offsetof(header_rec, toss_time) == 238);

// The layer's state for this file; reads fill header_info.
extern unsigned char header_pos[128];
extern header_rec header_info;
extern char header_keys[255];
extern uint16_t header_sz;  // 242 while open
extern bool header_open;

// All return the record-manager status; those marked * also store it in dmstatus.
int16_t open_header(const char* path);  // 0 at once when already open
int16_t close_header();
int16_t create_header(const char* path);       // replaces; leaves the file closed
int16_t insert_header(const header_rec& rec);  // * 5 when the number is taken
int16_t update_header(const header_rec& rec);  // * Update on key 0
// * First message of the area; 9 (dmstatus 0) when the next record is another area's.
int16_t get_first_header_in_area(uint32_t area_number);
// * Next message of the current record's area; 4 at the area boundary.
int16_t get_next_header_in_area();
int16_t get_header_num_in_area(uint32_t area_number, uint32_t msg_number);  // * Get Equal key 0
// * First message of the area numbered above msg_number; 4 when another area follows.
int16_t get_header_after_num_in_area(uint32_t area_number, uint32_t msg_number);
int16_t delete_current_header_in_area();                  // *
int16_t get_header(uint32_t msg_number, uint8_t report);  // * Get Equal key 1
int16_t get_first_header_name(const char* name);          // * Get Equal key 2 (exact case)
// * Get Next key 2; 9 when to_user differs from name.
int16_t get_next_header_name(const char* name);

// The caller's own position block (128 bytes of an open of MSGHDR.CV: the
// layer's header_pos or one the caller opened with BTRV) and key buffer
// (255 bytes); the record read lands in header_info.
int16_t get_next_header(void* pos_blk, void* key_buf);     // * Get Next key 1
int16_t get_prior_header(void* pos_blk, void* key_buf);    // * Get Previous key 1
int16_t set_header_pos(void* pos_blk, uint32_t position);  // * Get Direct, key 1
// * Get Position; *position set on success.
int16_t get_header_position(void* pos_blk, uint32_t* position);
int16_t get_first_header();  // * Get First key 1
// How many headers there are and their lowest and highest message numbers (all
// 0 when there are none): the count from Stat, the ends read by key only on
// the layer's own position. Answers
// the status of the first failing read, or 0.
int16_t header_numbers(uint32_t* count, uint32_t* low, uint32_t* high);
