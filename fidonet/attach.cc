/*
 * Converts a stored-message header between its struct and the 190 bytes that begin a .MSG file.
 * Both directions place each field at the offset asserted in attach.h and write numbers through
 * the base little-endian helpers, so the bytes do not depend on host byte order.
 */
#include "fidonet/attach.h"

#include <cstring>

#include "base/le.h"

namespace {

uint16_t get16(const uint8_t* p) {
  return base::get_le16(p);
}

void put16(uint8_t* p, uint16_t v) {
  base::put_le16(p, v);
}

}  // namespace

std::array<uint8_t, kFidoMsgHeaderSize> encode_fido_msg_header(const fido_msg_header& h) {
  std::array<uint8_t, kFidoMsgHeaderSize> b{};
  // Text fields are copied in full, including whatever follows their NUL; decoding copies them
  // back as stored and adds no terminator.
  std::memcpy(&b[0], h.from_name, 36);
  std::memcpy(&b[36], h.to_name, 36);
  std::memcpy(&b[72], h.subject, 72);
  std::memcpy(&b[144], h.date, 20);
  put16(&b[164], h.times_read);
  put16(&b[166], h.dest_node);
  put16(&b[168], h.orig_node);
  put16(&b[170], h.cost);
  put16(&b[172], h.orig_net);
  put16(&b[174], h.dest_net);
  put16(&b[176], h.dest_zone);
  put16(&b[178], h.orig_zone);
  put16(&b[180], h.dest_point);
  put16(&b[182], h.orig_point);
  put16(&b[184], h.reply_to);
  put16(&b[186], h.attribute);
  put16(&b[188], h.next_reply);
  return b;
}

fido_msg_header decode_fido_msg_header(const std::array<uint8_t, kFidoMsgHeaderSize>& b) {
  fido_msg_header h{};
  std::memcpy(h.from_name, &b[0], 36);
  std::memcpy(h.to_name, &b[36], 36);
  std::memcpy(h.subject, &b[72], 72);
  std::memcpy(h.date, &b[144], 20);
  h.times_read = get16(&b[164]);
  h.dest_node = get16(&b[166]);
  h.orig_node = get16(&b[168]);
  h.cost = get16(&b[170]);
  h.orig_net = get16(&b[172]);
  h.dest_net = get16(&b[174]);
  h.dest_zone = get16(&b[176]);
  h.orig_zone = get16(&b[178]);
  h.dest_point = get16(&b[180]);
  h.orig_point = get16(&b[182]);
  h.reply_to = get16(&b[184]);
  h.attribute = get16(&b[186]);
  h.next_reply = get16(&b[188]);
  return h;
}
