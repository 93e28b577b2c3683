#include "mervask/toss.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "base/fdio.h"
#include "base/fixed_text.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "mervask/badecho.h"
#include "mervask/counters.h"
#include "mervask/crashpoint.h"
#include "mervask/dupes.h"
#include "mervask/export.h"
#include "mervask/fatal.h"
#include "mervask/fwd.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/outjournal.h"
#include "mervask/run_summary.h"
#include "mervask/screen.h"
#include "mervask/seenby.h"
#include "mervask/setaside.h"
#include "mervask/store.h"
#include "mervask/toss_area.h"
#include "mervask/toss_progress.h"
#include "mervask/work.h"

namespace {

// Fewer bytes than this after the header (or after a message) hold no message.
constexpr long kMinMessageBytes = 20;

static_assert(sizeof message_progress{}.area == kAreaWordMax + 1);

struct scanned {
  int count = 0;
  long num[6] = {};
  int digits[6] = {};
  std::string_view word[6];
};

// A scanf-like reader over the date text: 's' a word, 'd' a signed number,
// ' ' any white space (also none), any other character itself. Answers how
// many items were read before the first mismatch.
int scan_date(std::string_view text, std::string_view pattern, scanned& out) {
  std::size_t i = 0;
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto skip_space = [&] {
    while (i < text.size() && is_space(text[i])) ++i;
  };
  out.count = 0;
  for (char p : pattern) {
    if (p == ' ') {
      skip_space();
    } else if (p == 's') {
      skip_space();
      std::size_t start = i;
      while (i < text.size() && !is_space(text[i])) ++i;
      if (i == start) return out.count;
      out.word[out.count++] = text.substr(start, i - start);
    } else if (p == 'd') {
      skip_space();
      bool negative = false;
      if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
      std::size_t start = i;
      long value = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (value < 100000000) value = value * 10 + (text[i] - '0');
        ++i;
      }
      if (i == start) return out.count;
      out.digits[out.count] = static_cast<int>(i - start);
      out.num[out.count++] = negative ? -value : value;
    } else {
      if (i >= text.size() || text[i] != p) return out.count;
      ++i;
    }
  }
  return out.count;
}

int full_year(long year, int digits) {
  // Three digits are years since 1900, as software with the year-2000 fault
  // writes them ("126" is 2026).
  if (digits == 3) return static_cast<int>(1900 + year);
  if (digits > 3) return static_cast<int>(year);
  if (year < 0) return -1;
  return static_cast<int>(year < 80 ? 2000 + year : 1900 + year);
}

void upper_ascii(char* s) {
  for (; *s; ++s) {
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
  }
}

void copy_field(char* dst, std::size_t size, const char* src) {
  base::copy_fixed(dst, size, src);
}

// The "PW" of the packet's origin in MERVASK.FWD, when it has one. A zoneless
// header (zone 0) is taken to come from the own zone.
bool origin_password(const pkt_header& ph, std::string& password) {
  int zone = ph.orig_zone != 0 ? ph.orig_zone : config().mailcfg.own_zone;
  forward_record rec{};
  if (find_forward_record(kForwardFileName, zone, static_cast<int16_t>(ph.orig_net),
                          static_cast<int16_t>(ph.orig_node), rec) != 1) {
    return false;
  }
  rec.password[sizeof rec.password - 1] = '\0';
  if (rec.password[0] == '\0') return false;
  password = rec.password;
  return true;
}

// Renames name to end in ".sec" (the next free "<base>.<n>.sec" when taken).
std::string set_aside(const char* name) {
  std::string base(name);
  std::size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string target = base + ".sec";
  struct stat st {};
  for (int n = 1; stat(target.c_str(), &st) == 0 && n < 1000; ++n) {
    target = base + "." + std::to_string(n) + ".sec";
  }
  if (std::rename(name, target.c_str()) != 0) return {};
  return target;
}

[[noreturn]] void end_packet_fatal(const char* screen_text, const char* log_text) {
  mervask::wprintf(12, "%s", screen_text);
  alert();
  logprintf("%s", log_text);
  mervask::fatal_exit(1);
}

// An inbound packet read whole: the tosser walks its bytes message by message.
struct inbound_packet {
  const char* name = nullptr;
  std::vector<uint8_t> bytes;
  pkt_header header{};  // all zero when the file is shorter than a header
  bool whole_header = false;

  long size() const { return static_cast<long>(bytes.size()); }
  std::span<const uint8_t> data() const { return bytes; }
};

// Reads the packet file name; a file that cannot be opened or read ends the
// run, the packet left for the next one.
inbound_packet read_packet_file(const char* name) {
  inbound_packet pkt;
  pkt.name = name;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    mervask::wprintf(12, "Unable to open %s!", name);
    alert();
    logprintf("Unable to open %s!", name);
    mervask::fatal_exit(1);
  }
  struct stat st {};
  bool read = ::fstat(fd, &st) == 0;
  if (read) {
    pkt.bytes.resize(static_cast<std::size_t>(st.st_size));
    read = base::read_full(fd, pkt.bytes.data(), pkt.bytes.size()) == pkt.bytes.size();
  }
  ::close(fd);
  if (!read) end_packet_fatal("Error reading packet file!", "Error reading packet file");
  pkt.whole_header = read_pkt_header(pkt.data(), pkt.header);
  return pkt;
}

// Keeps bytes [from, to) of the packet beside the bad echoes and says so.
void keep_part(const inbound_packet& pkt, long from, long to, const char* ext, bool end_mark,
               const char* reason) {
  using mervask::counters;
  const char* name = pkt.name;
  std::string kept =
      set_aside_part(pkt.data(), name, pkt.header, counters.mtotal, from, to, ext, end_mark);
  mervask::wprintf(15, "Packet '%s': Msg #%u %s", name, counters.mtotal, reason);
  if (kept.empty()) {
    // Nothing may go then: the packet's work is taken back on the way out and
    // the packet stays whole for the next run.
    const int err = errno;
    alert();
    logprintf("Packet '%s': Msg #%u %s - could not be set aside (%s)", name, counters.mtotal,
              reason, std::strerror(err));
    std::fprintf(stderr, "Packet '%s': Msg #%u could not be set aside (%s)\n", name,
                 counters.mtotal, std::strerror(err));
    mervask::fatal_exit(1);
  }
  logprintf("Packet '%s': Msg #%u %s - %ld bytes kept as '%s'", name, counters.mtotal, reason,
            to - from, kept.c_str());
}

// After the last whole message: a few zero bytes are a sloppy end mark, any
// other byte the beginning of a message cut short in its header.
void keep_tail(const inbound_packet& pkt, long from) {
  const long size = pkt.size();
  if (size <= from) return;
  bool data = size - from >= kMinMessageBytes;
  for (long i = from; !data && i < size; ++i) data = pkt.bytes[static_cast<std::size_t>(i)] != 0;
  if (!data) return;
  ++mervask::counters.mtotal;
  keep_part(pkt, from, size, "cut", false, "cut short in its header - unread part set aside");
}

// What the per-message steps tell the packet loop.
enum class next_step { go_on, skip, stop };

// The message being tossed: where it stands in the packet and what it says.
struct message_in_packet {
  long start = 0;  // offset of its packed-message header
  long end = 0;    // offset just past its text
  pkt_msg_header mh{};
  header_rec hdr{};
  std::size_t text_len = 0;  // length of the text in text
};

// Read step: the message at msg.start into the header and cur, the current
// message. A packet ending here stops the loop; what cannot be read whole is
// kept, and so is a text over the limit (skipped). counted tells whether a
// message header was read.
next_step read_message(current_message& cur, const inbound_packet& pkt, message_in_packet& msg,
                       bool& counted) {
  using mervask::counters;
  counted = false;
  if (pkt.size() - msg.start < static_cast<long>(kPktMsgHeaderSize)) {
    keep_tail(pkt, msg.start);
    return next_step::stop;
  }
  std::size_t pos = static_cast<std::size_t>(msg.start);
  pkt_message_view m;
  const pkt_next next = read_pkt_message(pkt.data(), pos, m);
  if (next == pkt_next::end_mark) return next_step::stop;
  msg.mh = m.header;
  counters.pktoff = static_cast<uint32_t>(msg.start + static_cast<long>(kPktMsgHeaderSize));
  ++counters.mtotal;
  ++counters.stotal;
  counted = true;

  if (next == pkt_next::cut_in_names) {
    keep_part(pkt, msg.start, pkt.size(), "cut", false,
              "cut short in its names - unread part set aside");
    return next_step::stop;
  }
  copy_pkt_string(m.date, cur.timedate, kTimedateSize - 1);
  copy_pkt_string(m.to, cur.to_user, kUserNameSize - 1);
  copy_pkt_string(m.from, cur.from_user, kUserNameSize - 1);
  copy_pkt_string(m.subject, cur.subject, kSubjectSize - 1);
  // The base keeps the name upper-cased; forwarded copies go out as received.
  copy_field(msg.hdr.to_user, sizeof msg.hdr.to_user, cur.to_user);
  upper_ascii(msg.hdr.to_user);
  copy_field(msg.hdr.from_user, sizeof msg.hdr.from_user, cur.from_user);
  copy_field(msg.hdr.subject, sizeof msg.hdr.subject, cur.subject);

  if (next == pkt_next::cut_in_text) {
    keep_part(pkt, msg.start, pkt.size(), "cut", false,
              "cut short in its text - unread part set aside");
    return next_step::stop;
  }
  msg.end = static_cast<long>(pos);
  const pkt_text_status text_status = copy_pkt_text(m.text, cur.text, kMsgTextLimit);
  msg.text_len = std::strlen(cur.text);
  if (text_status == pkt_text_status::too_long) {
    mervask::wprintf(15, "Message > 32K skipping");
    logprintf("Message > 32 K (skipping)");
    alert();
    keep_part(pkt, msg.start, msg.end, "big", true, "over 32 K - set aside");
    return next_step::skip;
  }
  return next_step::go_on;
}

// Classify step: the message's area (from its "AREA:" line, else netmail) and
// its date. An invalid date skips it; an unknown area sends it to the bad
// packet. Answers the area through area.
next_step classify_message(const current_message& cur, const inbound_packet& pkt,
                           message_in_packet& msg, message_progress& progress, toss_area& area) {
  using mervask::counters;
  char* area_text = progress.area;
  const bool netmail = !read_area_tag(cur.text, area_text);
  if (netmail) {
    std::snprintf(area_text, kAreaWordMax + 1, "Netmail (%d/%d)", msg.mh.orig_net,
                  msg.mh.orig_node);
  }
  // Everything after, the area lookup too, uses the text as the screen shows it.
  area_text[kAreaTextShown] = '\0';
  progress.classified = true;

  msg_date date;
  if (!parse_msg_date(cur.timedate, date)) {
    mervask::wprintf(15, "Invalid date in message %d, skipping.", counters.mtotal);
    logprintf("Packet '%s': Msg #%d (%s) Invalid date  - skipping", pkt.name, counters.mtotal,
              area_text);
    return next_step::skip;
  }
  header_rec& hdr = msg.hdr;
  hdr.msg_day = static_cast<uint8_t>(date.day);
  hdr.msg_month = static_cast<uint8_t>(date.month);
  hdr.msg_year = static_cast<uint16_t>(date.year);
  hdr.msg_hour = static_cast<uint8_t>(date.hour);
  hdr.msg_minute = static_cast<uint8_t>(date.minute);
  hdr.msg_second = static_cast<uint8_t>(date.second);

  if (netmail) {
    area = netmail_area(config().mailcfg.netmail_area);
    hdr.msg_attr |= 0x02;
    return next_step::go_on;
  }
  area = echo_area(area_text, config().ok_to_create_areas == 1);
  if (area.number != 0) return next_step::go_on;
  progress.bad_echo = true;
  mervask::wprintf(15, "Message %5d, Area '%s' not found.", counters.mtotal, area_text);
  logprintf("Packet '%s': Msg #%d Area Not Found  - skipping (%s)", pkt.name, counters.mtotal,
            area_text);
  ++counters.mbad;
  write_to_bad_msg(cur, pkt.header, msg.mh, pkt.name);
  return next_step::skip;
}

// Route step: a message whose PATH holds the own node is a dupe; any other is
// forwarded to the area's links and stored, or only passed through.
void route_message(current_message& cur, const inbound_packet& pkt, message_in_packet& msg,
                   const toss_area& found, message_progress& progress) {
  const uint32_t area = found.number;
  using mervask::counters;
  progress.routed = true;
  // Netmail has no SEEN-BY or PATH of its own, no links to go on to and is
  // never in the dupe base: it is stored as it came.
  const bool netmail = (msg.hdr.msg_attr & 0x02) != 0;
  progress.dupe =
      !netmail && (checkpath(cur, config().mailcfg.own_net, config().mailcfg.own_node) != 0 ||
                   mervask::seen_before(area, progress.area, pkt.header, msg.mh, pkt.name));
  if (progress.dupe) {
    ++counters.mdupes;
    return;
  }
  if (netmail && areas_info.area_number != area) {
    // A NETMAIL line that names no area ends the run, as it did when netmail
    // went through the export: mail is not stored into nowhere.
    dmerror("Error on get area", __FILE__, __LINE__, get_areas(area, 0), 1);
  }
  progress.forwarded = !netmail && writeforwardmsg(cur, area, msg.mh) != 0;
  if (progress.forwarded) ++counters.mforward;
  if (found.pass_through) {
    progress.passthru = true;
    ++counters.mpassthru;
    return;
  }
  if (store_tossed_message(cur, area, msg.mh.attribute, msg.hdr, progress.area, pkt.name)) {
    progress.stored = true;
    progress.stored_number = msg.hdr.msg_number;
    crash_point("toss-message");
  } else {
    keep_part(pkt, msg.start, msg.end, "big", true, "too large to store - set aside");
  }
}

// The packet's header password against the "PW" its origin has in
// MERVASK.FWD: a mismatch renames the packet aside (true), nothing tossed.
bool password_rejected(const inbound_packet& pkt) {
  const pkt_header& ph = pkt.header;
  std::string expected;
  if (!origin_password(ph, expected) || packet_password_matches(ph.password, expected)) {
    return false;
  }
  const char* name = pkt.name;
  std::string target = set_aside(name);
  int zone = ph.orig_zone != 0 ? ph.orig_zone : config().mailcfg.own_zone;
  mervask::wprintf(12, "Packet '%s': password mismatch", name);
  alert();
  if (target.empty()) {
    logprintf("Packet '%s' from %d:%d/%d: password mismatch - could not be set aside: %s", name,
              zone, ph.orig_net, ph.orig_node, std::strerror(errno));
  } else {
    logprintf("Packet '%s' from %d:%d/%d: password mismatch - set aside as '%s'", name, zone,
              ph.orig_net, ph.orig_node, target.c_str());
  }
  return true;
}

// The rate of the packet on the Efficiencies panel, when it took a second or more.
void show_packet_rate(std::time_t started) {
  using namespace mervask;
  const std::time_t elapsed = std::time(nullptr) - started;
  if (elapsed < 1) return;
  uint32_t rate = static_cast<uint32_t>(counters.mtotal / elapsed);
  _pktmps(rate);
  _pktmpm(rate);
  _resetpktgraph();
  _pktmpsgraph(rate);
}

}  // namespace

int month_number(std::string_view word) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (word.size() != 3) return 0;
  for (int m = 0; m < 12; ++m) {
    bool same = true;
    for (int k = 0; k < 3; ++k) {
      if (std::tolower(static_cast<unsigned char>(word[k])) !=
          std::tolower(static_cast<unsigned char>(kMonths[m][k]))) {
        same = false;
      }
    }
    if (same) return m + 1;
  }
  return 0;
}

bool parse_msg_date(std::string_view text, msg_date& out) {
  scanned s;
  // Pattern 1 has a weekday word first; the rest share day, month, year first.
  if (scan_date(text, "s d s d d:d", s) == 6) {
    out = {static_cast<int>(s.num[1] & 0xFF), month_number(s.word[2]),
           full_year(s.num[3], s.digits[3]),  static_cast<int>(s.num[4] & 0xFF),
           static_cast<int>(s.num[5] & 0xFF), 0};
  } else if (scan_date(text, "d s d  d:d:d", s) == 6 || scan_date(text, "d s d d:d:d", s) == 6) {
    out = {static_cast<int>(s.num[0] & 0xFF), month_number(s.word[1]),
           full_year(s.num[2], s.digits[2]),  static_cast<int>(s.num[3] & 0xFF),
           static_cast<int>(s.num[4] & 0xFF), static_cast<int>(s.num[5] & 0xFF)};
  } else if (scan_date(text, "d s d d:d", s) == 5) {
    out = {static_cast<int>(s.num[0] & 0xFF), month_number(s.word[1]),
           full_year(s.num[2], s.digits[2]),  static_cast<int>(s.num[3] & 0xFF),
           static_cast<int>(s.num[4] & 0xFF), 0};
  } else {
    return false;
  }
  return out.month != 0 && out.year >= 1992 && out.year <= 65535;
}

bool read_area_tag(const char* text, char* tag) {
  const char* p = text;
  if (*p == '\x01') ++p;
  if (std::strncmp(p, "AREA:", 5) != 0) return false;
  p += 5;
  while (*p == ' ' || *p == '\t') ++p;
  std::size_t n = 0;
  while (p[n] != '\0' && !std::isspace(static_cast<unsigned char>(p[n]))) ++n;
  if (n == 0) return false;
  if (n > kAreaWordMax) n = kAreaWordMax;
  std::memcpy(tag, p, n);
  tag[n] = '\0';
  return true;
}

bool packet_password_matches(const char (&password)[8], std::string_view expected) {
  std::size_t have = 0;
  while (have < 8 && password[have] != '\0') ++have;
  std::size_t want = expected.size() < 8 ? expected.size() : 8;
  if (have != want) return false;
  for (std::size_t i = 0; i < have; ++i) {
    if (std::toupper(static_cast<unsigned char>(password[i])) !=
        std::toupper(static_cast<unsigned char>(expected[i]))) {
      return false;
    }
  }
  return true;
}

bool packet_in_progress() {
  return mervask::work_open(mervask::work_kind::inbound_packet);
}

void process_packet(const char* name, packet_source source) {
  using namespace mervask;
  close_bad();
  _resetpktstat();

  const inbound_packet pkt = read_packet_file(name);
  _product(prodname(pkt.header.product_code));
  if (source == packet_source::inbound && pkt.whole_header && password_rejected(pkt)) return;

  if (pkt.size() - static_cast<long>(kPktHeaderSize) < kMinMessageBytes) {
    wprintf(15, "Null Packet (%s) -- Deleting.", name);
    logprintf("Packet '%s': Null Packet", name);
    std::remove(name);
  }

  reset_packet_counters();
  clear_msg_buffers();
  current_message& cur = current_msg();
  const std::time_t started = std::time(nullptr);

  begin_work(work_kind::inbound_packet, name);
  forget_packet_areas();

  long offset = pkt.whole_header ? static_cast<long>(kPktHeaderSize) : pkt.size();
  std::size_t text_len = 0;
  for (;;) {
    // Only what the last message used needs clearing.
    std::size_t used = std::strlen(cur.text);
    std::memset(cur.text, 0, (used > text_len ? used : text_len) + 1);

    message_in_packet msg;
    msg.start = offset;
    message_progress progress;
    bool counted = false;
    next_step step = read_message(cur, pkt, msg, counted);
    if (step != next_step::stop) {
      offset = msg.end;
      text_len = msg.text_len;
    }
    toss_area area;
    if (step == next_step::go_on) step = classify_message(cur, pkt, msg, progress, area);
    bool last = false;
    if (step == next_step::go_on) {
      route_message(cur, pkt, msg, area, progress);
      last = pkt.size() - offset < kMinMessageBytes;
      if (last) keep_tail(pkt, offset);
    }
    if (counted) show_message_progress(progress);
    if (step == next_step::stop || last) break;
  }
  show_packet_rate(started);

  wprintf(15, "Packet '%s': Tossed %u of %u messages.", name, counters.mtoss, counters.mtotal);
  logprintf("Packet '%s': Tossed %u of %u messages.", name, counters.mtoss, counters.mtotal);
  add_packet_totals(counters.mtotal, counters.mtoss, counters.mdupes, counters.mbad,
                    counters.mpassthru);

  // Everything the packet produced is safely written before its transaction
  // ends; only then may the packet go.
  commit_proof proof;
  if (last_batch_number() != 0) proof = {proof_kind::message, last_batch_number(), 0};
  commit_work(proof);
  if (std::remove(name) != 0 && errno != ENOENT) {
    wprintf(12, "Unable to delete %s!", name);
    alert();
    logprintf("Packet '%s': could not be deleted (%s); it will be tossed again", name,
              std::strerror(errno));
  }
}
