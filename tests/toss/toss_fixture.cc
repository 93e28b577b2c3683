/*
 * Builds the raw bytes of an inbound packet addressed to our own node, for the tosser's tests. The
 * header carries the origin, our address, an eight-byte password and both zones, then is
 * zero-padded to kPktHeaderSize. Each Message follows as a type-2 message header and five
 * NUL-terminated strings, with Message::text() adding an AREA line only for echomail. A zero word
 * ends the packet. Every 16-bit value is written low byte first.
 */
#include "tests/toss/toss_fixture.h"

#include "fidonet/pkt.h"

namespace tosstest {

namespace {

// Little-endian: 0x0102 is written as 02 01.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_string(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

}  // namespace

std::string Message::text() const {
  std::string t = area.empty() ? "" : "AREA:" + area + "\r";
  return t + body + seenby + path;
}

std::vector<uint8_t> packet_bytes(const std::vector<Message>& messages, const std::string& password,
                                  uint16_t orig_net, uint16_t orig_node) {
  std::vector<uint8_t> out;
  put16(out, orig_node);
  put16(out, kOwnNode);
  for (uint16_t v : {2026, 2, 5, 8, 9, 10, 0, 2}) put16(out, v);  // date, baud, type
  put16(out, orig_net);
  put16(out, kOwnNet);
  out.push_back(0x0C);  // FrontDoor
  out.push_back(0);
  // The password fills exactly eight bytes: longer ones are cut, and "secret" becomes six letters
  // and two zeros.
  for (std::size_t i = 0; i < 8; ++i) out.push_back(i < password.size() ? password[i] : 0);
  put16(out, kOwnZone);
  put16(out, kOwnZone);
  out.resize(kPktHeaderSize, 0);
  for (const Message& m : messages) {
    put16(out, 2);
    put16(out, m.orig_node);
    put16(out, kOwnNode);
    put16(out, m.orig_net);
    put16(out, kOwnNet);
    put16(out, m.attr);
    put16(out, 0);
    put_string(out, m.date);
    put_string(out, m.to);
    put_string(out, m.from);
    put_string(out, m.subject);
    put_string(out, m.text());
  }
  // The zero word after the last message marks the end of the packet.
  put16(out, 0);
  return out;
}

}  // namespace tosstest
