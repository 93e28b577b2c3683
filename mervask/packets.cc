#include "mervask/packets.h"

#include <unistd.h>

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "mervask/mailcfg.h"
#include "platform/dos/files.h"

packet_status* pktused = nullptr;

namespace {

// 64 KiB: a forwarded copy is about 1 KB, so a smaller buffer meant one write
// call every few messages per packet. mark_packets, journal_commit and
// cut_back_packets flush or purge it before they measure or cut a packet.
constexpr std::size_t kPacketStreamBuffer = 64 * 1024;

// Stream buffers of the open packets. Never destroyed: stdio may still flush
// a stream after static destructors have run.
std::unordered_map<const packet_status*, std::unique_ptr<char[]>>& stream_buffers() {
  static auto* buffers = new std::unordered_map<const packet_status*, std::unique_ptr<char[]>>();
  return *buffers;
}

}  // namespace

void give_packet_buffer(const packet_status* p, std::FILE* f) {
  auto& buffer = stream_buffers()[p];
  buffer = std::make_unique<char[]>(kPacketStreamBuffer);
  std::setvbuf(f, buffer.get(), _IOFBF, kPacketStreamBuffer);
}

void drop_packet_buffer(const packet_status* p) {
  stream_buffers().erase(p);
}

packet_status* adopt_packet(int fd, const char* name, int16_t dest_net, int16_t dest_node,
                            long length) {
  std::FILE* f = platform::files().stream(fd, "r+b");
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (pktused == nullptr) pktused = new packet_status{};
  packet_status* p = pktused;
  while (p->stream != nullptr) p = p->next;
  give_packet_buffer(p, f);
  if (std::fseek(f, length, SEEK_SET) != 0) {
    drop_packet_buffer(p);
    std::fclose(f);
    return nullptr;
  }
  std::snprintf(p->name, sizeof p->name, "%s", name);
  p->stream = f;
  p->zone = config().mailcfg.own_zone;
  p->net = dest_net;
  p->node = dest_node;
  p->mark = length;
  p->committed = length;
  p->next = new packet_status{};
  return p;
}
