// BTRV: the one entry by which the database layer reaches the record manager.
#pragma once

#include <cstdint>

// Operation op on the open named by the 128-byte position block pos_blk.
// *data_len is the data buffer's size on entry and the length moved on return;
// key_buf is always 255 bytes. Returns the record-manager status (0 = success).
int16_t BTRV(int op, void* pos_blk, void* data_buf, uint16_t* data_len, void* key_buf,
             int key_num);
