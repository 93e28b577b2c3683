// The forward-node file MERVASK.FWD: how each node's outbound mail is packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The one forward record the program works with: filled for each forward-node
// line, and holding the record get_forward_rec found.
extern forward_record forward_rec;

// The 133 bytes of rec as stored in the file, and back.
void encode_forward_record(const forward_record& rec, unsigned char out[kForwardRecordSize]);
forward_record decode_forward_record(const unsigned char in[kForwardRecordSize]);

// Searches the file at path for the first record with that address.
// 1 found (the record is in out), 0 none, -1 the file cannot be opened.
int find_forward_record(const std::string& path, int zone, int net, int node, forward_record& out);

// Looks the address up in MERVASK.FWD of the current directory. Returns 1 with
// the record in forward_rec, or 0 (forward_rec then of no use). When the file
// cannot be opened: "Unable to open MERVASK.FWD" on the message line, "Unable to
// load MERVASK.FWD" in the log, alert(), exit code 1.
int get_forward_rec(int16_t zone, int16_t net, int16_t node);
