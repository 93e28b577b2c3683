// The last-read file: one 32-bit mark per pair of 32-bit numbers.
//
// last_read_rec, 12 bytes, unsigned 32-bit little-endian each:
//   offset  size  field
//        0     4  lr_key1   first number of the pair; key 0 segment 1
//        4     4  lr_key2   second number of the pair; key 0 segment 2
//        8     4  lr_value  the mark
// Key 0: lr_key1 + lr_key2, duplicates allowed, modifiable.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct last_read_rec {
  uint32_t lr_key1;
  uint32_t lr_key2;
  uint32_t lr_value;
};

struct last_read_key {
  uint32_t lr_key1;
  uint32_t lr_key2;
};
#pragma pack(pop)

static_assert(sizeof(last_read_rec) == 12);
static_assert(offsetof(last_read_rec, lr_key1) == 0);
static_assert(offsetof(last_read_rec, lr_key2) == 4);
static_assert(offsetof(last_read_rec, lr_value) == 8);
static_assert(sizeof(last_read_key) == 8);

extern unsigned char last_read_pos[128];
extern last_read_rec last_read_info;
extern char last_read_keys[255];
extern last_read_key last_read_key_info;
extern uint16_t last_read_key_sz;  // 8
extern uint16_t last_read_sz;      // 12 while open
extern bool last_read_open;

// All return the record-manager status; those marked * also store it in dmstatus.
int16_t open_last_read(const char* path);  // 0 at once when already open
int16_t close_last_read();
int16_t create_last_read(const char* path);           // replaces; leaves the file closed
int16_t get_last_read(uint32_t key1, uint32_t key2);  // * 4: never inserted
int16_t update_last_read(uint32_t key1, uint32_t key2, uint32_t value);  // * current record
int16_t insert_last_read(uint32_t key1, uint32_t key2, uint32_t value);  // *
int16_t get_last_last_read();  // * Get Last; 9 on an empty file, buffer left zero
