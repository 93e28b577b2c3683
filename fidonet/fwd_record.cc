/*
 * Converts a forward_record to and from its 133 stored bytes, field by field in little-endian
 * order, whatever the host byte order.
 */
#include "fidonet/fwd_record.h"

#include <cstring>

#include "base/le.h"

namespace {

// The record's numbers are signed 16-bit fields.
void put16(unsigned char* p, int16_t v) {
  // The cast keeps the two's-complement bits, so -1 is stored as FF FF, and get16 turns it back
  // into -1.
  base::put_le16(p, static_cast<uint16_t>(v));
}

int16_t get16(const unsigned char* p) {
  return static_cast<int16_t>(base::get_le16(p));
}

}  // namespace

void encode_forward_record(const forward_record& rec, unsigned char out[kForwardRecordSize]) {
  std::memset(out, 0, kForwardRecordSize);
  put16(out + 0, rec.fwd_net);
  put16(out + 2, rec.fwd_node);
  put16(out + 4, rec.fwd_zone);
  put16(out + 6, rec.binkley_type);
  out[8] = rec.archiver;
  std::memcpy(out + 9, rec.password, sizeof rec.password);
}

forward_record decode_forward_record(const unsigned char in[kForwardRecordSize]) {
  forward_record rec{};
  rec.fwd_net = get16(in + 0);
  rec.fwd_node = get16(in + 2);
  rec.fwd_zone = get16(in + 4);
  rec.binkley_type = get16(in + 6);
  rec.archiver = in[8];
  std::memcpy(rec.password, in + 9, sizeof rec.password);
  // The last password byte is forced to NUL, so a record holding 124 non-zero bytes yields a
  // 123-character string.
  rec.password[sizeof rec.password - 1] = '\0';
  return rec;
}
