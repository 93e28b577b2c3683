#include "mervask/packets.h"

#include <unistd.h>

#include <cstddef>
#include <utility>

#include "mervask/mailcfg.h"
#include "platform/dos/files.h"

namespace {

// 64 KiB: a forwarded copy is about 1 KB, so a smaller buffer meant one write
// call every few messages per packet. mark_packets, journal_commit and
// cut_back_packets flush or purge it before they measure or cut a packet.
constexpr std::size_t kPacketStreamBuffer = 64 * 1024;

}  // namespace

outbound_packets& out_packets() {
  // Never destroyed (see the header).
  static auto* packets = new outbound_packets();
  return *packets;
}

void set_packet_stream(packet_status& p, std::FILE* f) {
  p.stream.reset();
  p.buffer = std::make_unique<char[]>(kPacketStreamBuffer);
  std::setvbuf(f, p.buffer.get(), _IOFBF, kPacketStreamBuffer);
  p.stream.reset(f);
}

packet_status* adopt_packet(int fd, const char* name, int16_t dest_net, int16_t dest_node,
                            long length) {
  std::FILE* f = platform::files().stream(fd, "r+b");
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  packet_status p;
  set_packet_stream(p, f);
  if (std::fseek(f, length, SEEK_SET) != 0) return nullptr;
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.zone = config().mailcfg.own_zone;
  p.net = dest_net;
  p.node = dest_node;
  p.mark = length;
  p.committed = length;
  return &out_packets().packets.emplace_back(std::move(p));
}
