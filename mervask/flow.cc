/*
 * Finds and changes a node's files in a BinkleyTerm-style outbound: it builds paths and names,
 * parses flow files and hands a finished packet over. flow_hand_over makes the zone and point
 * directories and takes the node's busy flag, which the busy_flag destructor deletes when the
 * function returns. It then either renames the packet to the plain packet name or lists it with
 * "^", or for an archived node finds or lists today's bundle and calls pack. Every flow file is
 * read and checked by usable_flow before append_line adds to it.
 */
#include "mervask/flow.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fdio.h"
#include "base/text.h"
#include "mervask/bundle_name.h"
#include "mervask/log.h"
#include "mervask/screen.h"
#include "mervask/w_arc.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"

namespace {

// flow_file_name and plain_packet_name index these letters by static_cast<int>(f); kAllFlavours
// lists the flavours in the same order.
constexpr const char kFlowLetters[4] = {'f', 'c', 'h', 'd'};
constexpr const char kPacketLetters[4] = {'o', 'c', 'h', 'd'};
constexpr flavour kAllFlavours[4] = {flavour::normal, flavour::crash, flavour::hold,
                                     flavour::direct};

// Keeps only the low 16 bits, as four lowercase hex digits: net 5020 gives "139c", -1 gives
// "ffff".
std::string hex4(int value) {
  char out[5];
  std::snprintf(out, sizeof out, "%04x", static_cast<unsigned>(value) & 0xFFFF);
  return out;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The whole file, nullopt when missing; "" with *unreadable set when it cannot be read.
std::optional<std::string> read_text(const std::string& path, bool* unreadable) {
  *unreadable = false;
  // A missing file (ENOENT) is no error: nullopt with *unreadable false. Any other open failure
  // gives nullopt with *unreadable set.
  int fd = platform::files().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) *unreadable = true;
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // EINTR retries the read; any other error sets *unreadable and ends the loop, keeping the text
    // read so far; 0 is end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *unreadable = true;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool make_dir(const std::string& dir) {
  // An existing directory counts as made, so this can run on every hand-over.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
  logprintf("Unable to make outbound directory %s: %s", dir.c_str(), std::strerror(errno));
  return false;
}

// A file a flow line names that is not there: a bundle of today in the node's
// own directory is ours, listed before its PACK command ran.
bool missing_file(const flow_line& line, const std::string& dir) {
  // A '~' line is never counted missing. A missing file whose directory part equals dir (path
  // "/out/x" with dir "/out/") and which todays_mailfile accepts is not counted either.
  if (line.prefix == '~' || exists(line.path)) return false;
  const std::size_t slash = line.path.rfind('/');
  if (line.path.compare(0, slash + 1, dir) == 0 && todays_mailfile(line.path.c_str())) return false;
  return true;
}

// The lines of the node's flow file path; nullopt (logged) when it is not
// ours or lists a missing file, so it must be left as it is.
std::optional<std::vector<flow_line>> usable_flow(const std::string& path, const std::string& dir) {
  bool unreadable = false;
  auto text = read_text(path, &unreadable);
  if (unreadable) {
    logprintf("Flow file %s cannot be read: %s; left as it is", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  // A missing flow file is an empty list, so a new one can be started by append_line.
  if (!text) return std::vector<flow_line>{};
  auto lines = parse_flow(*text);
  if (!lines) {
    logprintf("Flow file %s is not one we can add to; left as it is", path.c_str());
    return std::nullopt;
  }
  for (const flow_line& line : *lines) {
    // One missing listed file makes the whole flow file untouchable.
    if (missing_file(line, dir)) {
      logprintf("Flow file %s lists %s, which is missing; left as it is", path.c_str(),
                line.path.c_str());
      return std::nullopt;
    }
  }
  return lines;
}

bool append_line(const std::string& path, const std::string& line) {
  int fd = platform::files().open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text;
  // A last line without its end would run into ours.
  struct stat st {};
  // pread reads the last byte without moving the O_APPEND offset; when it is not '\n', one is
  // written before the line.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text += '\n';
  }
  text += line;
  text += '\n';
  bool ok = base::write_all(fd, text.data(), text.size());
  // fsync and close run even after a failed write, each result folded into ok, so the descriptor
  // is closed on every path after a successful open.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok;
}

bool lists(const std::vector<flow_line>& lines, const std::string& path) {
  for (const flow_line& line : lines) {
    // '~' lines are ignored, so a packet listed only with '~' does not count as listed.
    if (line.prefix != '~' && line.path == path) return true;
  }
  return false;
}

// Used where the packet is left for the next run, except the busy case, which only logs, and the
// stale case, which reports on its own.
void report_left(const std::string& what, const std::string& packet) {
  mervask::wprintf(12, "%s", what.c_str());
  logprintf("%s; %s kept for the next run", what.c_str(), packet.c_str());
  mervask::_error(1);
}

bool hand_over_packet(const std::string& dir, const ftn_address& to, flavour f,
                      const std::string& packet_path) {
  const std::string flo = dir + flow_file_name(to, f);
  auto lines = usable_flow(flo, dir);
  if (!lines) {
    report_left("Flow file " + flo + " left as it is", packet_path);
    return false;
  }
  // A packet already listed counts as handed over, so a second call for it adds no second line.
  if (lists(*lines, packet_path)) return true;
  const std::string plain = dir + plain_packet_name(to, f);
  // rename_noreplace will not replace an existing plain packet, such as "139c0064.out" for
  // 2:5020/100 normal. Only EEXIST falls through to listing with "^"; any other error leaves the
  // packet.
  if (platform::files().rename_noreplace(packet_path.c_str(), plain.c_str()) == 0) {
    logprintf("Packet %s is %s", packet_path.c_str(), plain.c_str());
    return true;
  }
  if (errno != EEXIST) {
    report_left("Unable to move packet to " + plain + ": " + std::strerror(errno), packet_path);
    return false;
  }
  if (!append_line(flo, "^" + packet_path)) {
    report_left("Unable to write " + flo + ": " + std::strerror(errno), packet_path);
    return false;
  }
  logprintf("Packet %s listed in %s", packet_path.c_str(), flo.c_str());
  return true;
}

bool hand_over_bundle(const std::string& dir, int own_net, int own_node, const ftn_address& to,
                      flavour f, const std::string& packet_path,
                      const std::function<bool(const std::string&)>& pack) {
  const std::string own_flo = dir + flow_file_name(to, f);
  // Today's bundle still waiting in any of the node's flow files takes the packet.
  for (flavour each : kAllFlavours) {
    const std::string flo = dir + flow_file_name(to, each);
    auto lines = usable_flow(flo, dir);
    if (!lines) {
      report_left("Flow file " + flo + " left as it is", packet_path);
      return false;
    }
    for (const flow_line& line : *lines) {
      if (line.prefix == '~') continue;
      if (line.path.compare(0, line.path.rfind('/') + 1, dir) != 0) continue;
      if (todays_mailfile(line.path.c_str())) return pack(line.path);
    }
  }
  bool all_taken = false;
  const std::string name =
      free_bundle_name(dir, static_cast<int16_t>(to.net), static_cast<int16_t>(to.node),
                       static_cast<int16_t>(own_net), static_cast<int16_t>(own_node),
                       platform::clock().now().weekday, &all_taken);
  // When every name of the day is taken, the returned name is still used and the packet goes into
  // that bundle.
  if (all_taken)
    logprintf("All bundle names for (%d/%d) taken today, adding to %s", to.net, to.node,
              name.c_str());
  const std::string bundle = dir + name;
  // Listed before packed: a bundle the mailer does not know of would never go.
  if (!append_line(own_flo, "#" + bundle)) {
    report_left("Unable to write " + own_flo + ": " + std::strerror(errno), packet_path);
    return false;
  }
  logprintf("Bundle %s listed in %s", bundle.c_str(), own_flo.c_str());
  return pack(bundle);
}

}  // namespace

std::string flow_dir(const std::string& outbound, int own_zone, const ftn_address& to) {
  std::string dir = outbound;
  // Zone 0 counts as the own zone. Outbound "/out/", own zone 2, to 1:100/5.3 gives
  // "/out.001/00640005.pnt/".
  if (to.zone != own_zone && to.zone != 0) {
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03x", static_cast<unsigned>(to.zone) & 0xFFF);
    dir += std::string(ext) + "/";
  }
  if (to.point != 0) dir += hex4(to.net) + hex4(to.node) + ".pnt/";
  return dir;
}

std::string flow_base(const ftn_address& to) {
  // A point's base is its point number: point 3 gives "00000003".
  return to.point != 0 ? "0000" + hex4(to.point) : hex4(to.net) + hex4(to.node);
}

std::string flow_file_name(const ftn_address& to, flavour f) {
  // The flavour picks the letter: crash for 2:5020/100 gives "139c0064.clo".
  return flow_base(to) + "." + kFlowLetters[static_cast<int>(f)] + "lo";
}

std::string plain_packet_name(const ftn_address& to, flavour f) {
  return flow_base(to) + "." + kPacketLetters[static_cast<int>(f)] + "ut";
}

busy_flag::~busy_flag() {
  // path_ is only set after this object created the flag, so another's flag is never deleted.
  if (!path_.empty()) platform::files().unlink(path_.c_str());
}

busy_result busy_flag::take(const std::string& dir, const ftn_address& to, std::time_t now) {
  const std::string base = dir + flow_base(to);
  // Any existing .bsy or .csy is met before creating our own. It is stale only when its mtime is
  // more than kStaleBusySeconds before now: 3601 seconds old is stale, 3600 busy.
  for (const char* ext : {".bsy", ".csy"}) {
    struct stat st {};
    if (::stat((base + ext).c_str(), &st) == 0)
      return now - st.st_mtime > kStaleBusySeconds ? busy_result::stale : busy_result::busy;
  }
  const std::string path = base + ".bsy";
  int fd = platform::files().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL fails with EEXIST when another process made the flag after the stat checks; that is
  // reported as busy.
  if (fd < 0) return errno == EEXIST ? busy_result::busy : busy_result::failed;
  // Whose flag it is, for a sysop who finds one left behind.
  const std::string owner = "mervask " + std::to_string(::getpid()) + "\n";
  // A failed owner write is ignored; the file's existence is the flag.
  static_cast<void>(base::write_all(fd, owner.data(), owner.size()));
  ::close(fd);
  path_ = path;
  return busy_result::taken;
}

std::optional<std::vector<flow_line>> parse_flow(std::string_view text) {
  std::vector<flow_line> lines;
  std::size_t pos = 0;
  while (auto next = base::next_line(text, pos)) {
    std::string_view line = *next;
    if (line.empty()) continue;
    flow_line out;
    // The prefix character is stripped; "#/out/a.pkt" gives prefix '#' and path "/out/a.pkt".
    if (std::strchr("#^~-!@", line.front()) != nullptr) {
      out.prefix = line.front();
      line.remove_prefix(1);
    }
    // One bad line rejects the whole text: "a.pkt" or a lone "#" gives nullopt.
    if (line.empty() || line.front() != '/') return std::nullopt;
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    out.path = std::string(line);
    lines.push_back(std::move(out));
  }
  return lines;
}

bool flow_hand_over(const std::string& outbound, int own_zone, int own_net, int own_node,
                    const ftn_address& to, flavour f, const std::string& packet_path,
                    const std::function<bool(const std::string& bundle)>& pack) {
  const std::string dir = flow_dir(outbound, own_zone, to);
  // flow_dir with only the zone set gives the zone's directory without the point part, made before
  // the point directory inside it.
  if (to.zone != own_zone && to.zone != 0 && !make_dir(flow_dir(outbound, own_zone, {to.zone})))
    return false;
  if (to.point != 0 && !make_dir(dir)) return false;

  // The flag is held until this function returns, covering every flow file read and the pack call.
  busy_flag flag;
  switch (flag.take(dir, to, std::time(nullptr))) {
    case busy_result::taken:
      break;
    case busy_result::busy:
      logprintf("Node %d:%d/%d.%d is busy (%s%s.bsy); %s kept for the next run", to.zone, to.net,
                to.node, to.point, dir.c_str(), flow_base(to).c_str(), packet_path.c_str());
      return false;
    // A stale flag is still respected: reported and the packet kept, never removed here.
    case busy_result::stale:
      mervask::wprintf(12, "Stale busy flag for %d:%d/%d.%d!", to.zone, to.net, to.node, to.point);
      logprintf(
          "Busy flag %s%s.bsy (or .csy) is older than %d minutes: stale? Remove it when no "
          "mailer runs; %s kept for the next run",
          dir.c_str(), flow_base(to).c_str(), static_cast<int>(kStaleBusySeconds / 60),
          packet_path.c_str());
      mervask::_error(1);
      return false;
    case busy_result::failed:
      report_left("Unable to make busy flag in " + dir + ": " + std::strerror(errno), packet_path);
      return false;
  }
  // An empty pack means a NONE node: plain-packet hand-over; otherwise the bundle path.
  if (!pack) return hand_over_packet(dir, to, f, packet_path);
  return hand_over_bundle(dir, own_net, own_node, to, f, packet_path, pack);
}
