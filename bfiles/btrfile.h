// Open, Close and Create as every data-file module issues them.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace btrfile {

// One key segment of a Create block.
struct key_segment {
  uint16_t position;  // counting from 1
  uint16_t length;
  uint16_t flags;
  uint8_t type;
};

// Zeroes pos and issues Create (an existing file is replaced) with the file
// specification and segments; the file is left closed. A path that does not
// fit the 255-byte key buffer gives 11.
int16_t create(void* pos, const char* path, uint16_t record_length, uint16_t page_size,
               uint16_t keys, std::initializer_list<key_segment> segments);

// Zeroes pos and the record buffer rec (record_length bytes), then Open with
// ACCESS_MODE. A path that does not fit the key buffer gives 11.
int16_t open(void* pos, void* rec, uint16_t record_length, const char* path);

// Close of the open in pos.
int16_t close(void* pos);

}  // namespace btrfile
