// Any bytes as a packet: the parser and the message reader must stay in bounds,
// and a packet the parser reads whole must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fidonet/pkt.h"

namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// The tosser's reading loop: message by message, the names cut to their
// fields, the text to its limit.
void read_like_the_tosser(std::span<const uint8_t> data) {
  pkt_header h{};
  if (!read_pkt_header(data, h)) return;
  (void)prodname(h.product_code);
  (void)pkt_password(h);
  static std::vector<char> text(33280);
  char date[50], to[35], from[35], subject[72];
  std::size_t pos = kPktHeaderSize;
  for (;;) {
    const std::size_t before = pos;
    pkt_message_view m;
    const pkt_next next = read_pkt_message(data, pos, m);
    if (pos > data.size() || pos < before) __builtin_trap();
    if (next != pkt_next::message) return;
    copy_pkt_string(m.date, date, 49);
    copy_pkt_string(m.to, to, 34);
    copy_pkt_string(m.from, from, 34);
    copy_pkt_string(m.subject, subject, 71);
    // A small limit as well, so the too-long path is reached often.
    const std::size_t limit = (m.header.cost & 1) != 0 ? 64 : 33279;
    (void)copy_pkt_text(m.text, text.data(), limit);
    if (std::strlen(text.data()) >= limit) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const pkt_contents c = parse_packet(std::span(data, size));
  if (c.end_offset > size) __builtin_trap();
  if (c.status == pkt_parse_status::ok) {
    File f(std::tmpfile());
    write_pkt_header(f.get(), c.header);
    for (const pkt_message& m : c.messages) {
      write_pkt_message(f.get(), m.header, m.date.c_str(), m.to.c_str(), m.from.c_str(),
                        m.subject.c_str(), m.text.c_str());
    }
    write_pkt_end(f.get());
    std::fflush(f.get());
    std::string back(static_cast<std::size_t>(std::ftell(f.get())), '\0');
    std::rewind(f.get());
    if (std::fread(back.data(), 1, back.size(), f.get()) != back.size()) __builtin_trap();
    // The end mark may be any message type 0, i.e. bytes 00 00: equal bytes.
    if (back.size() != c.end_offset || std::memcmp(back.data(), data, back.size()) != 0)
      __builtin_trap();
  }
  read_like_the_tosser(std::span(data, size));
  return 0;
}
