#include "mervask/close.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "base/fdio.h"
#include "base/fixed_text.h"
#include "base/le.h"
#include "fidonet/date.h"
#include "mervask/crashpoint.h"
#include "mervask/export.h"
#include "mervask/fatal.h"
#include "mervask/flow.h"
#include "mervask/fwd.h"
#include "mervask/handover.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/owner_only.h"
#include "mervask/pacing.h"
#include "mervask/packets.h"
#include "mervask/run_summary.h"
#include "mervask/screen.h"
#include "mervask/unpack.h"
#include "mervask/w_arc.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"

namespace {

constexpr const char* kWindowTitle = " Archive Forward Packets ";

uint16_t get16(const uint8_t* p) {
  return base::get_le16(p);
}

template <std::size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(base::fixed_view(field));
}

// Decimal value of a name up to its point, as the mailer numbers its messages.
long long message_number(const std::string& name) {
  long long n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return INT_MAX;
  }
  return n;
}

// Reads the 190-byte header of a stored message; nullopt when the file cannot
// be opened for reading and writing (the mailer may hold it) or is too short.
std::optional<fido_msg_header> read_msg_header(const std::string& path) {
  int fd = platform::files().open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<uint8_t, kFidoMsgHeaderSize> bytes{};
  const std::size_t got = base::read_full(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (got < bytes.size()) return std::nullopt;
  return decode_fido_msg_header(bytes);
}

using base::write_all;

// Working packet names are "%02x%02x%02x%02x" of the time of day; answers the
// name a hundredth later, or nullopt when base is not of that form.
std::optional<std::string> next_time_name(const std::string& base) {
  if (base.size() != 8) return std::nullopt;
  int part[4];
  for (int i = 0; i < 4; ++i) {
    char digits[3] = {base[2 * i], base[2 * i + 1], 0};
    char* end = nullptr;
    long v = std::strtol(digits, &end, 16);
    if (end != digits + 2) return std::nullopt;
    part[i] = static_cast<int>(v);
  }
  const int limit[4] = {24, 60, 60, 100};
  for (int i = 3; i >= 0; --i) {
    if (++part[i] < limit[i]) break;
    part[i] = 0;
  }
  char out[9];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x", part[0] & 0xFF, part[1] & 0xFF, part[2] & 0xFF,
                part[3] & 0xFF);
  return std::string(out);
}

// Renames without ever replacing an existing file.
bool rename_noreplace(const std::string& from, const std::string& to) {
  if (platform::files().rename_noreplace(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  platform::files().unlink(from.c_str());
  return true;
}

// Fills the PACK template and runs it through the interpreter; its output goes
// to the window. True when the command succeeded; a refused or failing command
// leaves the packet where it is, for the next run.
bool run_pack(const char* command_template, const std::string& arcname, const std::string& packet) {
  const char* command = mkcmd(command_template, arcname.c_str(), packet.c_str());
  if (command[0] == '\0') {  // mkcmd has logged why
    mervask::_error(1);
    return false;
  }
  int status = run_hooked(command);
  // A bundle made by an older run, or by an archiver that sets its own mode.
  make_owner_only(arcname);
  if (status != 0) {
    mervask::wprintf(12, "Pack command for '%s' failed (status %d)!", packet.c_str(), status);
    logprintf("Pack command for %s failed with status %d, packet kept for the next run: %s",
              packet.c_str(), status, command);
    mervask::_error(1);
    return false;
  }
  mervask::note_bundle(arcname);
  return true;
}

// True when an attach message in dir already names path (a packet of a NONE
// node announced by a run that ended before it could take it off the list).
bool attach_names(const std::string& dir, const std::string& path) {
  for (const auto& f : dos::find_files(dir, "*.msg")) {
    auto h = read_msg_header(dir + f.name);
    if (h && (h->attribute & kMsgFileAttached) && field_text(h->subject) == path) return true;
  }
  return false;
}

// The destination of a finished packet from its header; nullopt when the
// header cannot be read.
std::optional<std::pair<int16_t, int16_t>> packet_destination(const std::string& path) {
  int fd = platform::files().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  uint8_t head[24];
  ssize_t n = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof head)) return std::nullopt;
  // Header offsets 2 (destination node) and 22 (destination net).
  return std::pair{static_cast<int16_t>(get16(&head[22])), static_cast<int16_t>(get16(&head[2]))};
}

// The end comes from inside endmervask, whose last step (putting the
// terminal back) would not run: do it here.
[[noreturn]] void closing_fatal() {
  alert();
  release_video();
  mervask::end_screen();
  mervask::fatal_exit(10);
}

}  // namespace

std::optional<fido_msg_header> make_attach_header(const std::string& subject, int16_t dest_net,
                                                  int16_t dest_node, int16_t own_zone,
                                                  int16_t own_net, int16_t own_node,
                                                  const dos::DateTime& when) {
  fido_msg_header h{};
  if (subject.size() >= sizeof h.subject) return std::nullopt;
  base::set_fixed(h.from_name, "Mervask");
  base::set_fixed(h.to_name, "Sysop");
  base::set_fixed(h.subject, subject);
  base::set_fixed(
      h.date, make_fido_date(when.day, when.month, when.year, when.hour, when.minute, when.second));
  h.dest_node = static_cast<uint16_t>(dest_node);
  h.orig_node = static_cast<uint16_t>(own_node);
  h.orig_net = static_cast<uint16_t>(own_net);
  h.dest_net = static_cast<uint16_t>(dest_net);
  h.dest_zone = static_cast<uint16_t>(own_zone);
  h.orig_zone = static_cast<uint16_t>(own_zone);
  h.attribute = kAttachAttributes;
  return h;
}

const char* mkarcname(int16_t dest_net, int16_t dest_node) {
  static std::string name;
  bool all_taken = false;
  name = free_bundle_name(config().mailcfg.outbound_path, dest_net, dest_node,
                          config().mailcfg.own_net, config().mailcfg.own_node,
                          platform::clock().now().weekday, &all_taken);
  if (all_taken)
    logprintf("All bundle names for (%d/%d) taken today, adding to %s", dest_net, dest_node,
              name.c_str());
  return name.c_str();
}

int next_msg_number(const std::string& dir) {
  long long highest = 0;
  for (const auto& f : dos::find_files(dir, "*.msg"))
    highest = std::max(highest, message_number(f.name));
  return static_cast<int>(std::min<long long>(highest + 1, INT_MAX));
}

std::optional<std::string> write_attach_message(const std::string& dir, const fido_msg_header& h,
                                                std::string* tried) {
  const auto header = encode_fido_msg_header(h);
  const uint8_t text[2] = {0, 0};
  int number = next_msg_number(dir);
  // A name that turns up between the search and the create (the mailer, or a
  // file of another case) is passed by, never written over.
  for (int attempt = 0; attempt < 100 && number < INT_MAX; ++attempt, ++number) {
    std::string path = dir + std::to_string(number) + ".MSG";
    if (tried) *tried = path;
    if (dos::exists_case_blind(path)) continue;
    int fd = platform::files().open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    bool ok = write_all(fd, header.data(), header.size()) && write_all(fd, text, sizeof text);
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
      platform::files().unlink(path.c_str());
      return std::nullopt;
    }
    return path;
  }
  return std::nullopt;
}

std::optional<std::string> find_todays_bundle(const std::string& dir, int16_t dest_net,
                                              int16_t dest_node) {
  for (const auto& f : dos::find_files(dir, "*.msg")) {
    auto h = read_msg_header(dir + f.name);
    if (!h) continue;
    if (!(h->attribute & kMsgFileAttached)) continue;
    if (h->dest_net != static_cast<uint16_t>(dest_net) ||
        h->dest_node != static_cast<uint16_t>(dest_node))
      continue;
    std::string subject = field_text(h->subject);
    std::size_t pos = 0;
    while (pos < subject.size()) {
      std::size_t start = subject.find_first_not_of(' ', pos);
      if (start == std::string::npos) break;
      std::size_t end = subject.find(' ', start);
      if (end == std::string::npos) end = subject.size();
      std::string word = subject.substr(start, end - start);
      if (todays_mailfile(word.c_str())) return word;
      pos = end;
    }
  }
  return std::nullopt;
}

std::string final_packet_name(const std::string& dir, const std::string& working,
                              const std::vector<std::string>& taken) {
  auto used = [&](const std::string& name) {
    if (dos::exists_case_blind(dir + name)) return true;
    for (const std::string& t : taken) {
      if (strcasecmp(t.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  };
  std::string base = working.size() >= 3 ? working.substr(0, working.size() - 3) : std::string();
  std::string name = base + "PKT";
  if (!used(name)) return name;
  // Strip the point to step the time-of-day part.
  std::string stem = base;
  if (!stem.empty() && stem.back() == '.') stem.pop_back();
  for (int tries = 0; tries < 24 * 60 * 60 * 100; ++tries) {
    auto next = next_time_name(stem);
    if (!next) break;
    stem = *next;
    name = stem + ".PKT";
    if (!used(name)) return name;
  }
  // Not a time-of-day name: count on from it instead.
  for (int counter = 1;; ++counter) {
    name = stem + "_" + std::to_string(counter) + ".PKT";
    if (!used(name)) return name;
  }
}

namespace {

struct finished_packet {
  std::string name;  // in outbound_path
  std::string path;  // full path
  int16_t net = 0, node = 0;
  int16_t zone = 0;  // 0: the own zone
};

// Packs and announces one finished packet; true when it is handed over. A
// node without forward record and default, or whose archiver has no PACK
// command, ends the program (exit code 10): the packet stays listed.
bool hand_over(const finished_packet& c, const std::string& outbound, const std::string& fdnet) {
  const int16_t own_zone = config().mailcfg.own_zone;
  const int16_t net = c.net;
  const int16_t node = c.node;
  forward_record rec{};
  if (!get_forward_rec(own_zone, net, node, rec) && !get_forward_rec(0, 0, 0, rec)) {
    mervask::wprintf(15, "Can not find Forward record for %d:%d/%d", own_zone, net, node);
    logprintf("Can not find Forward record for %d:%d/%d", own_zone, net, node);
    logprintf(" could not find defrault record 0:0/0");
    closing_fatal();
  }
  const int archiver = rec.archiver;
  const bool none = archiver == ARC_NONE;
  if (!none && (archiver >= kArchiveCommands || config().mailcfg.pack_cmd[archiver][0] == '\0')) {
    mervask::wprintf(15, "Archiver requested for %d;%d/%d not defined", own_zone, net, node);
    logprintf("Archiver requested for %d:%d/%d not defined", own_zone, net, node);
    closing_fatal();
  }

  if (config().binkley_outbound) {
    const ftn_address to{c.zone != 0 ? c.zone : own_zone, net, node, 0};
    const flavour f = node_flavour(to.zone, net, node, rec.binkley_type);
    std::function<bool(const std::string&)> pack;
    if (!none) {
      pack = [&](const std::string& bundle) {
        const bool packed = run_pack(config().mailcfg.pack_cmd[archiver], bundle, c.path);
        crash_point("close-pack");
        return packed;
      };
    }
    return flow_hand_over(outbound, own_zone, config().mailcfg.own_net, config().mailcfg.own_node,
                          to, f, c.path, pack);
  }
  if (!none) {
    if (auto bundle = find_todays_bundle(fdnet, net, node)) {
      const bool packed = run_pack(config().mailcfg.pack_cmd[archiver], *bundle, c.path);
      crash_point("close-pack");
      return packed;
    }
  } else if (attach_names(fdnet, c.path)) {
    return true;
  }

  std::string bundle;
  if (!none) bundle = outbound + mkarcname(net, node);
  const std::string subject = none ? c.path : bundle;
  auto header = make_attach_header(subject, net, node, own_zone, config().mailcfg.own_net,
                                   config().mailcfg.own_node, platform::clock().now());
  if (!header) {
    mervask::wprintf(12, "Path too long to attach: '%s'!", subject.c_str());
    logprintf("Path too long for a file-attach message: %s", subject.c_str());
    mervask::_error(1);
    return false;
  }
  std::string tried;
  if (!write_attach_message(fdnet, *header, &tried)) {
    // Unannounced, a bundle would never be sent: the packet waits instead.
    mervask::wprintf(12, "Unable to create '%s'!", tried.c_str());
    logprintf("Unable to create %s; %s kept for the next run", tried.c_str(), c.path.c_str());
    mervask::_error(1);
    return false;
  }
  mervask::run_totals.attaches += 1;
  crash_point("close-announce");
  const bool packed = none || run_pack(config().mailcfg.pack_cmd[archiver], bundle, c.path);
  crash_point("close-pack");
  return packed;
}

// What a killed archiver left behind would lie in the outbound for ever.
void remove_stale_archiver_files(const std::string& outbound) {
  for (const std::string& name : stale_archiver_files(outbound)) {
    const std::string path = outbound + name;
    if (platform::files().unlink(path.c_str()) == 0) {
      logprintf("Removed %s, left by an interrupted archiver", path.c_str());
    }
  }
}

// The packets an earlier run finished and could not hand over, still there.
std::vector<finished_packet> leftover_packets(const std::string& outbound,
                                              std::vector<std::string>& listed) {
  std::vector<finished_packet> found;
  std::vector<std::string> still;
  for (const std::string& name : read_handover_list(outbound)) {
    const std::string path = outbound + name;
    struct stat st {};
    // Gone: moved into its bundle by a PACK command before the list was rewritten.
    if (::stat(path.c_str(), &st) != 0) continue;
    auto dest = packet_destination(path);
    if (!dest) {
      mervask::wprintf(12, "Packet '%s' unreadable!", name.c_str());
      logprintf("Packet %s, left for hand-over, has no readable header; left alone", path.c_str());
      mervask::_error(1);
      continue;
    }
    logprintf("Packet %s to (%d/%d) left by an earlier run: handing it over", path.c_str(),
              dest->first, dest->second);
    found.push_back({name, path, dest->first, dest->second});
    still.push_back(name);
  }
  listed = still;
  return found;
}

void drop_from_list(std::vector<std::string>& listed, const std::string& name,
                    const std::string& outbound) {
  listed.erase(std::remove(listed.begin(), listed.end(), name), listed.end());
  if (!write_handover_list(outbound, listed)) {
    logprintf("Unable to rewrite %s%s: %s", outbound.c_str(), kHandoverListName,
              std::strerror(errno));
  }
}

}  // namespace

int closepackets() {
  const std::string outbound = config().mailcfg.outbound_path;
  const std::string fdnet = config().mailcfg.fdnet_path;
  bool left = false;

  remove_stale_archiver_files(outbound);
  std::vector<std::string> listed;
  std::vector<finished_packet> work = leftover_packets(outbound, listed);

  struct own_packet {
    packet_status* record;
    std::string working, final_name;
  };
  std::vector<own_packet> own;
  for (packet_status& rec : out_packets().packets) {
    if (rec.stream == nullptr) continue;
    packet_status* p = &rec;
    const std::string working = p->name;
    // The names are all chosen before any is given: each must also keep clear
    // of those chosen for the packets before it.
    std::vector<std::string> chosen;
    chosen.reserve(own.size());
    for (const own_packet& o : own) chosen.push_back(o.final_name);
    const std::string final_name = final_packet_name(outbound, working, chosen);
    mervask::wprintf(15, "Packet '%s' to (%d/%d)", final_name.c_str(), p->net, p->node);
    logprintf("Created %s to (%d/%d).", final_name.c_str(), p->net, p->node);

    const uint8_t end_mark[2] = {0, 0};
    bool ok = std::fwrite(end_mark, 1, sizeof end_mark, p->stream.get()) == sizeof end_mark;
    // Closed streams must not be walked again, also by a later exit path.
    ok = (std::fclose(p->stream.release()) == 0) && ok;
    if (!ok) {
      mervask::wprintf(12, "Error writing packet '%s'!", working.c_str());
      logprintf("Error writing packet %s%s", outbound.c_str(), working.c_str());
      mervask::_error(1);
    }
    own.push_back({p, working, final_name});
  }

  // Listed before renamed: a run ended from here on leaves every finished
  // packet to the next one.
  std::vector<std::string> with_own = listed;
  for (const own_packet& o : own) with_own.push_back(o.final_name);
  if (!own.empty() && !write_handover_list(outbound, with_own)) {
    // Under their working names the journal keeps them for the next run.
    mervask::wprintf(12, "Unable to write '%s%s'!", outbound.c_str(), kHandoverListName);
    logprintf("Unable to write %s%s: %s; this run's packets are left for the next run",
              outbound.c_str(), kHandoverListName, std::strerror(errno));
    mervask::_error(1);
    own.clear();
    left = true;
  } else {
    listed = with_own;
  }
  for (const own_packet& o : own) {
    const std::string from = outbound + o.working;
    const std::string to = outbound + o.final_name;
    if (!rename_noreplace(from, to)) {
      // The packet stays under its working name, whole; it is not packed.
      mervask::wprintf(12, "Unable to rename '%s'!", o.working.c_str());
      logprintf("Unable to rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
      mervask::_error(1);
      left = true;
      continue;
    }
    std::snprintf(o.record->name, sizeof o.record->name, "%s", to.c_str());
    work.push_back({o.final_name, to, o.record->net, o.record->node, o.record->zone});
    crash_point("close-rename");
  }
  if (work.empty()) return left ? kExitOutboundLeft : 0;

  mervask::open_dos_window(kWindowTitle);
  hook_video();
  for (const finished_packet& c : work) {
    if (hand_over(c, outbound, fdnet)) {
      drop_from_list(listed, c.name, outbound);
    } else {
      left = true;
    }
  }

  mervask::pause_for_operator(1500);
  release_video();
  mervask::close_dos_window();
  mervask::pause_for_operator(1000);
  return left ? kExitOutboundLeft : 0;
}
