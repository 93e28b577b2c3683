// File-attach messages as the mailer reads them.
//
// An attach message is a stored FidoNet message "<n>.MSG": the 190-byte header
// below, then the text, here two zero bytes. 16-bit fields little-endian;
// texts NUL-terminated, the rest of each field zero.
//
//   offset size field        value written
//    0     36   from_name    "Mervask"
//   36     36   to_name      "Sysop"
//   72     72   subject      full path of the bundle (of the packet for NONE)
//  144     20   date         make_fido_date of now
//  164      2   times_read   0
//  166      2   dest_node    the packet's node
//  168      2   orig_node    own node
//  170      2   cost         0
//  172      2   orig_net     own net
//  174      2   dest_net     the packet's net
//  176      2   dest_zone    own zone
//  178      2   orig_zone    own zone
//  180      2   dest_point   0
//  182      2   orig_point   0
//  184      2   reply_to     0
//  186      2   attribute    0x0091: private, file attached, kill when sent
//  188      2   next_reply   0
//
// Layer: fidonet/ includes base/ only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct fido_msg_header {
  char from_name[36];
  char to_name[36];
  char subject[72];
  char date[20];
  uint16_t times_read;
  uint16_t dest_node;
  uint16_t orig_node;
  uint16_t cost;
  uint16_t orig_net;
  uint16_t dest_net;
  uint16_t dest_zone;
  uint16_t orig_zone;
  uint16_t dest_point;
  uint16_t orig_point;
  uint16_t reply_to;
  uint16_t attribute;
  uint16_t next_reply;
};
#pragma pack(pop)

inline constexpr std::size_t kFidoMsgHeaderSize = 190;
static_assert(sizeof(fido_msg_header) == kFidoMsgHeaderSize);
static_assert(offsetof(fido_msg_header, from_name) == 0);
static_assert(offsetof(fido_msg_header, to_name) == 36);
static_assert(offsetof(fido_msg_header, subject) == 72);
static_assert(offsetof(fido_msg_header, date) == 144);
static_assert(offsetof(fido_msg_header, times_read) == 164);
static_assert(offsetof(fido_msg_header, dest_node) == 166);
static_assert(offsetof(fido_msg_header, orig_node) == 168);
static_assert(offsetof(fido_msg_header, cost) == 170);
static_assert(offsetof(fido_msg_header, orig_net) == 172);
static_assert(offsetof(fido_msg_header, dest_net) == 174);
static_assert(offsetof(fido_msg_header, dest_zone) == 176);
static_assert(offsetof(fido_msg_header, orig_zone) == 178);
static_assert(offsetof(fido_msg_header, dest_point) == 180);
static_assert(offsetof(fido_msg_header, orig_point) == 182);
static_assert(offsetof(fido_msg_header, reply_to) == 184);
static_assert(offsetof(fido_msg_header, attribute) == 186);
static_assert(offsetof(fido_msg_header, next_reply) == 188);

inline constexpr uint16_t kMsgPrivate = 0x0001;
inline constexpr uint16_t kMsgFileAttached = 0x0010;
inline constexpr uint16_t kMsgKillSent = 0x0080;
inline constexpr uint16_t kAttachAttributes = kMsgPrivate | kMsgFileAttached | kMsgKillSent;

// The 190 header bytes, and back (explicit little-endian).
std::array<uint8_t, kFidoMsgHeaderSize> encode_fido_msg_header(const fido_msg_header& h);
fido_msg_header decode_fido_msg_header(const std::array<uint8_t, kFidoMsgHeaderSize>& bytes);
