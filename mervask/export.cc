#include "mervask/export.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/le.h"
#include "bfiles/areas.h"
#include "bfiles/dberror.h"
#include "mervask/fatal.h"
#include "mervask/fwd.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/operation.h"
#include "mervask/outjournal.h"
#include "mervask/pacing.h"
#include "mervask/run_summary.h"
#include "mervask/screen.h"
#include "mervask/seenby.h"
#include "platform/dos/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"

namespace {

// The links a message goes to, in links order.
constexpr int kMaxTargets = 254;
struct export_target {
  int16_t zone, net, node;
};

// The message as it goes out, built once and written to each link's packet in
// one block; only the destination in its header differs between links. Kept
// between messages so its room is reused.
std::string outgoing;
std::string outgoing_text;

void build_outgoing(const current_message& msg, const pkt_msg_header& mh) {
  // Most texts have no LF at all; those go out without a copy.
  std::string_view sent(msg.text);
  if (sent.find('\n') != std::string_view::npos) {
    outgoing_text.clear();
    append_outbound_text(outgoing_text, sent);
    sent = outgoing_text;
  }
  outgoing.clear();
  append_pkt_message(outgoing, mh, msg.timedate, msg.to_user, msg.from_user, msg.subject, sent);
}

std::string outbound_file(const char* name) {
  return std::string(config().mailcfg.outbound_path) + name;
}

[[noreturn]] void packet_write_failed(const packet_status* p) {
  std::string path = outbound_file(p->name);
  int err = errno;
  mervask::wprintf(12, "Error writing outbound packet '%s'", path.c_str());
  alert();
  logprintf("Error writing outbound packet '%s': %s", path.c_str(), std::strerror(err));
  mervask::fatal_exit(1);
}

void put16(uint8_t* p, uint16_t v) {
  base::put_le16(p, v);
}

// Next hundredth of a second, carried into the larger units.
void advance(dos::DateTime& t) {
  if (++t.hundredths < 100) return;
  t.hundredths = 0;
  if (++t.second < 60) return;
  t.second = 0;
  if (++t.minute < 60) return;
  t.minute = 0;
  t.hour = (t.hour + 1) % 24;
}

void open_packet(packet_status& p, int16_t dest_zone, int16_t dest_net, int16_t dest_node) {
  // Only a watched run waits: the wait kept names apart, the free-name search
  // below does that now.
  mervask::pause_for_operator(100);
  dos::DateTime now = platform::clock().now();
  dos::DateTime t = now;
  int fd = -1;
  std::string path;
  for (int tries = 0; tries < 360000; ++tries) {
    std::snprintf(p.name, sizeof p.name, "%02x%02x%02x%02x.$$$", t.hour, t.minute, t.second,
                  t.hundredths);
    path = outbound_file(p.name);
    fd = create_working_packet(path);
    if (fd >= 0 || errno != EEXIST) break;
    advance(t);
  }
  std::FILE* f = fd >= 0 ? platform::files().stream(fd, "w+b") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) {
      platform::files().unlink(path.c_str());
      ::close(fd);
    }
    mervask::wprintf(12, "Unable to create '%s' for (%d/%d)!", path.c_str(), dest_net, dest_node);
    logprintf("Unable to create '%s' for (%d/%d)!", path.c_str(), dest_net, dest_node);
    alert();
    mervask::fatal_exit(1);
  }
  set_packet_stream(p, f);
  p.zone = dest_zone;
  p.net = dest_net;
  p.node = dest_node;
  p.mark = -1;
  p.committed = -1;
  p.synced = -1;

  forward_record rec{};
  const char* password = "";
  if (find_forward_record(kForwardFileName, config().mailcfg.own_zone, dest_net, dest_node, rec) ==
      1) {
    rec.password[sizeof rec.password - 1] = '\0';
    password = rec.password;
  }
  pkt_header h = make_outbound_header(dest_zone, dest_net, dest_node, password);
  if (!write_pkt_header(f, h)) packet_write_failed(&p);
}

}  // namespace

pkt_header make_outbound_header(int16_t dest_zone, int16_t dest_net, int16_t dest_node,
                                const char* password) {
  dos::DateTime t = platform::clock().now();
  pkt_header h{};
  h.orig_node = static_cast<uint16_t>(config().mailcfg.own_node);
  h.dest_node = static_cast<uint16_t>(dest_node);
  h.year = static_cast<uint16_t>(t.year);
  h.month = static_cast<uint16_t>(t.month - 1);
  h.day = static_cast<uint16_t>(t.day);
  h.hour = static_cast<uint16_t>(t.hour);
  h.minute = static_cast<uint16_t>(t.minute);
  h.second = static_cast<uint16_t>(t.second);
  h.baud = 0;
  h.pkt_type = 2;
  h.orig_net = static_cast<uint16_t>(config().mailcfg.own_net);
  h.dest_net = static_cast<uint16_t>(dest_net);
  h.product_code = kOwnProductCode;
  h.product_rev = 0;
  std::size_t pw = std::strlen(password);
  std::memcpy(h.password, password, pw < sizeof h.password ? pw : sizeof h.password);
  h.orig_zone = static_cast<uint16_t>(config().mailcfg.own_zone);
  h.dest_zone = static_cast<uint16_t>(dest_zone);
  // Offsets 46 and 48 of the header: the zone copies of type 2+ packets.
  put16(&h.fill[8], static_cast<uint16_t>(config().mailcfg.own_zone));
  put16(&h.fill[10], static_cast<uint16_t>(dest_zone));
  return h;
}

void append_outbound_text(std::string& out, std::string_view text) {
  if (text.empty()) return;
  // Written in place: a stored text has an LF on every line.
  const std::size_t start = out.size();
  out.resize(start + text.size());
  char* w = out.data() + start;
  std::size_t pos = 0;
  for (;;) {
    const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (found == nullptr) break;
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    // The LF of a CR LF pair stays behind; any other LF goes out.
    const bool pair = lf > 0 && text[lf - 1] == '\r';
    const std::size_t n = lf - pos + (pair ? 0 : 1);
    std::memcpy(w, text.data() + pos, n);
    w += n;
    pos = lf + 1;
  }
  std::memcpy(w, text.data() + pos, text.size() - pos);
  w += text.size() - pos;
  out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string outbound_text(const char* text) {
  std::string out;
  append_outbound_text(out, text);
  return out;
}

namespace {

constexpr std::size_t kWritebackKick = 8u << 20;

// Writes the built message (outgoing) to the packet for net/node, see
// msgtopacket.
int send_outgoing(int16_t dest_net, int16_t dest_node, int16_t dest_zone, bool keep_destination) {
  outbound_packets& list = out_packets();
  // Consecutive messages of one area mostly go to the same nodes: the list
  // walk is skipped for them.
  packet_status* p = list.last_used;
  if (p == nullptr || p->stream == nullptr || p->net != dest_net || p->node != dest_node) {
    p = nullptr;
    for (packet_status& rec : list.packets) {
      if (rec.stream != nullptr && rec.net == dest_net && rec.node == dest_node) {
        p = &rec;
        break;
      }
    }
    if (p == nullptr) {
      p = &list.packets.emplace_back();
      open_packet(*p, dest_zone, dest_net, dest_node);
    }
  }
  list.last_used = p;

  if (!keep_destination) {
    auto* head = reinterpret_cast<uint8_t*>(outgoing.data());
    put16(head + kPktMsgDestNodeAt, static_cast<uint16_t>(dest_node));
    put16(head + kPktMsgDestNetAt, static_cast<uint16_t>(dest_net));
  }
  if (std::fwrite(outgoing.data(), 1, outgoing.size(), p->stream.get()) != outgoing.size()) {
    packet_write_failed(p);
  }
  // A large toss ends in a sync of every packet (outjournal.h): the kernel is
  // asked to write them out as they grow, so that sync finds the work done
  // instead of all of it left for the end. Only a hint; errors show at the sync.
  p->unkicked += outgoing.size();
  if (p->unkicked >= kWritebackKick) {
    if (std::fflush(p->stream.get()) != 0) packet_write_failed(p);
    ::sync_file_range(platform::files().descriptor(p->stream.get()), 0, 0, SYNC_FILE_RANGE_WRITE);
    p->unkicked = 0;
  }
  return 1;
}

}  // namespace

int msgtopacket(const current_message& msg, const pkt_msg_header& mh, int16_t dest_net,
                int16_t dest_node, int16_t dest_zone, bool keep_destination) {
  build_outgoing(msg, mh);
  return send_outgoing(dest_net, dest_node, dest_zone, keep_destination);
}

int writeforwardmsg(current_message& msg, uint32_t area, const pkt_msg_header& mh) {
  std::array<export_target, kMaxTargets> target;

  if (areas_info.area_number != area || area == 0) {
    int16_t status = get_areas(area, 0);
    dmerror("Error on get area", __FILE_NAME__, __LINE__, status, 1);
  }

  msg.first_seen_by = std::strstr(msg.text, "SEEN-BY");
  if (msg.first_seen_by == nullptr) {
    std::size_t len = std::strlen(msg.text);
    char line[32];
    int n = std::snprintf(line, sizeof line, "SEEN-BY: %d/%d\r\n", config().mailcfg.own_net,
                          config().mailcfg.own_node);
    if (len + static_cast<std::size_t>(n) >= kMsgTextLimit) {
      logprintf("Msg #%d: no room for a SEEN-BY line, not forwarded", counters.mtotal);
      return 0;
    }
    std::memcpy(msg.text + len, line, static_cast<std::size_t>(n) + 1);
    msg.first_seen_by = msg.text + len;
  }

  // Kept between messages so its room is reused.
  static std::vector<seen_entry> seen;
  seenby_entries(msg, seen);
  int targets = 0;
  bool too_many = false;
  for (int i = 0; i < AREA_MAX_LINKS && areas_info.links[i].zone != 0; ++i) {
    int16_t link_net = static_cast<int16_t>(areas_info.links[i].net);
    int16_t link_node = static_cast<int16_t>(areas_info.links[i].node);
    // Net 0 is no address; such an entry cannot be a target.
    if (link_net == 0 || seen_in(seen, link_net, link_node)) continue;
    if (targets == kMaxTargets) {
      too_many = true;
      break;
    }
    target[static_cast<std::size_t>(targets)] = {static_cast<int16_t>(areas_info.links[i].zone),
                                                 link_net, link_node};
    ++targets;
  }
  if (too_many) {
    logprintf("Area %lu: more than %d nodes need msg #%d; the first %d are served",
              static_cast<unsigned long>(area), kMaxTargets, counters.mtotal, kMaxTargets);
  }

  if (run_operation().flags[SESSION_OPERATION] == OPERATION_SCAN && targets == 0) return 0;

  // A section the work areas cannot hold is neither changed nor sent on: a copy
  // without the own address in PATH could come back undetected.
  if (load_seenby_section(msg.seenby1, msg.first_seen_by) == 0) {
    logprintf("Msg #%d: SEEN-BY lines too long, not forwarded", counters.mtotal);
    return 0;
  }
  for (int i = 0; i < targets; ++i) {
    const export_target& t = target[static_cast<std::size_t>(i)];
    add_to_seenby(msg, t.net, t.node);
  }
  if (checkseenby(msg, config().mailcfg.own_net, config().mailcfg.own_node) == 0) {
    add_to_seenby(msg, config().mailcfg.own_net, config().mailcfg.own_node);
  }
  split_seenbys(msg);

  std::size_t head = static_cast<std::size_t>(msg.first_seen_by - msg.text);
  std::size_t section = std::strlen(msg.seenby1);
  if (head + section >= kMsgTextLimit) {
    logprintf("Msg #%d: no room for the SEEN-BY lines, not forwarded", counters.mtotal);
    return 0;
  }
  std::memcpy(msg.first_seen_by, msg.seenby1, section + 1);
  load_seenby_section(msg.seenby1, msg.first_seen_by);
  add_to_path(msg, config().mailcfg.own_net, config().mailcfg.own_node);

  if (targets == 0) return 0;
  build_outgoing(msg, mh);
  for (int i = 0; i < targets; ++i) {
    const export_target& t = target[static_cast<std::size_t>(i)];
    send_outgoing(t.net, t.node, t.zone, false);
  }
  mervask::run_totals.forwarded += static_cast<uint32_t>(targets);
  return targets;
}

void mark_packets() {
  for (packet_status& p : out_packets().packets) {
    if (p.stream == nullptr) continue;
    // Flushed first, so everything before the mark is in the file.
    if (std::fflush(p.stream.get()) != 0) packet_write_failed(&p);
    p.mark = std::ftell(p.stream.get());
  }
}

void cut_back_packets() {
  outbound_packets& out = out_packets();
  for (auto it = out.packets.begin(); it != out.packets.end();) {
    packet_status& p = *it;
    if (p.stream == nullptr) {
      ++it;
      continue;
    }
    __fpurge(p.stream.get());
    if (p.mark < 0) {
      p.stream.reset();
      platform::files().unlink(outbound_file(p.name).c_str());
      it = out.packets.erase(it);
      continue;
    }
    if (platform::files().ftruncate(platform::files().descriptor(p.stream.get()), p.mark) != 0 ||
        std::fseek(p.stream.get(), p.mark, SEEK_SET) != 0) {
      logprintf("Outbound packet '%s' could not be cut back: %s", p.name, std::strerror(errno));
    }
    ++it;
  }
  out.last_used = nullptr;
}

void flush_packets() {
  for (packet_status& p : out_packets().packets) {
    if (p.stream == nullptr) continue;
    if (std::fflush(p.stream.get()) != 0 || std::ferror(p.stream.get())) packet_write_failed(&p);
  }
}
