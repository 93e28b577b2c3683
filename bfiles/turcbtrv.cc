/*
 * Passes every record-manager call unchanged to recman::call and returns its status.
 */
#include "bfiles/turcbtrv.h"

#include "platform/recman/recman.h"

int16_t BTRV(int op, void* pos_blk, void* data_buf, uint16_t* data_len, void* key_buf,
             int key_num) {
  return recman::call(op, pos_blk, data_buf, data_len, key_buf, key_num);
}
