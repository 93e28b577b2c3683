// The forward-node file MERVASK.FWD: how each node's outbound mail is packed.
//
// Layer: fidonet/ includes base/ only.
#pragma once

#include <cstddef>
#include <cstdint>

// One record of MERVASK.FWD, 133 bytes, little-endian, no header or trailer.
// Written from a cleared record, so unused bytes are zero.
//
//   offset  size  field
//   0       2     fwd_net       net number, signed
//   2       2     fwd_node      node number, signed
//   4       2     fwd_zone      zone number, signed
//   6       2     binkley_type  0 NORMAL or no "BT"; 1 HOLD, CRASH, DIRECT
//   8       1     archiver      archive code 0..7 (7 NONE: not archived)
//   9       124   password      "PW" value, NUL-terminated, zero-filled
//
// A record for 0:0/0 is the default for nodes without a record of their own.
#pragma pack(push, 1)
struct forward_record {
  int16_t fwd_net;
  int16_t fwd_node;
  int16_t fwd_zone;
  int16_t binkley_type;
  uint8_t archiver;
  char password[124];
};
#pragma pack(pop)
static_assert(sizeof(forward_record) == 133);
static_assert(offsetof(forward_record, fwd_net) == 0);
static_assert(offsetof(forward_record, fwd_node) == 2);
static_assert(offsetof(forward_record, fwd_zone) == 4);
static_assert(offsetof(forward_record, binkley_type) == 6);
static_assert(offsetof(forward_record, archiver) == 8);
static_assert(offsetof(forward_record, password) == 9);

inline constexpr std::size_t kForwardRecordSize = 133;
inline constexpr const char* kForwardFileName = "MERVASK.FWD";

// The 133 bytes of rec as stored in the file, and back.
void encode_forward_record(const forward_record& rec, unsigned char out[kForwardRecordSize]);
forward_record decode_forward_record(const unsigned char in[kForwardRecordSize]);
