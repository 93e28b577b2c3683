#include "mervask/toss.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

#include "base/fixed_text.h"
#include "bfiles/databases.h"
#include "bfiles/dberror.h"
#include "bfiles/header.h"
#include "mervask/badecho.h"
#include "mervask/counters.h"
#include "mervask/crashpoint.h"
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
#include "mervask/work.h"

uint8_t forward_only = 0;

namespace {

constexpr std::size_t kStreamBuffer = 30000;
// Fewer bytes than this after the header (or after a message) hold no message.
constexpr long kMinMessageBytes = 20;

// Area records met in the current packet, by tag (area_number 0: unknown).
// Inside the packet's transaction nobody else changes them, and the counters
// they carry are not used, so one lookup per area and packet is enough.
std::unordered_map<std::string, areas_rec> area_cache;
areas_rec netmail_cache;
bool netmail_cached = false;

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
  if (digits > 2) return static_cast<int>(year);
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
  int zone = ph.orig_zone != 0 ? ph.orig_zone : mailcfg.own_zone;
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

// Keeps bytes [from, to) of the packet beside the bad echoes and says so.
void keep_part(std::FILE* f, const char* name, const pkt_header& ph, long from, long to,
               const char* ext, bool end_mark, const char* reason) {
  using mervask::counters;
  std::string kept = set_aside_part(fileno(f), name, ph, counters.mtotal, from, to, ext, end_mark);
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
void keep_tail(std::FILE* f, const char* name, const pkt_header& ph, long from, long size) {
  if (size <= from) return;
  bool data = size - from >= kMinMessageBytes;
  unsigned char tail[kMinMessageBytes];
  const long n = size - from < kMinMessageBytes ? size - from : kMinMessageBytes;
  if (!data && ::pread(fileno(f), tail, static_cast<std::size_t>(n), from) == n) {
    for (long i = 0; i < n; ++i) data = data || tail[i] != 0;
  }
  if (!data) return;
  ++mervask::counters.mtotal;
  keep_part(f, name, ph, from, size, "cut", false,
            "cut short in its header - unread part set aside");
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

uint32_t getarea(const char* tag) {
  int16_t status = get_net_areas(tag);
  if (status == 0) {
    set_key_to_areanumber();
    forward_only = areas_info.forward_only;
    return areas_info.area_number;
  }
  if (status != 4) dmerror("Error on get net_areas", __FILE__, __LINE__, status, 0);
  return 0;
}

int16_t create_area(const char* tag) {
  uint32_t last = 0;
  int16_t status = get_last_net_areas(&last);
  dmerror("error on get last", __FILE__, __LINE__, status, 0);
  if (status != 0) last = 0;
  std::memset(&areas_info, 0, sizeof areas_info);
  areas_info.area_number = last + 1;
  copy_field(areas_info.area_name, sizeof areas_info.area_name, tag);
  copy_field(areas_info.echo_tag, sizeof areas_info.echo_tag, tag);
  areas_info.area_flags = AREA_FLAG_ECHOMAIL;
  if (std::strcmp(tag, "BINKLEY") == 0 || std::strcmp(tag, "C_ECHO") == 0) {
    areas_info.links[0] = kPresetUplinks[0];
    areas_info.links[1] = kPresetUplinks[1];
  }
  status = add_areas();
  // A tag that equals another area's name cannot be added (status 5). Ending
  // the run would stop every later run at the same packet, so only that case
  // is reported without ending it; the message then goes to the bad packet.
  dmerror("Could not add AREA", __FILE__, __LINE__, status, status == 5 ? 0 : 1);
  return status;
}

bool packet_in_progress() {
  return mervask::work_open(mervask::work_kind::inbound_packet);
}

void process_packet(const char* name) {
  using namespace mervask;
  if (bad_open) close_bad();
  _resetpktstat();

  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) {
    wprintf(12, "Unable to open %s!", name);
    alert();
    logprintf("Unable to open %s!", name);
    mervask::fatal_exit(1);
  }
  static char stream_buffer[kStreamBuffer];
  if (std::setvbuf(f, stream_buffer, _IOFBF, sizeof stream_buffer) != 0) {
    std::fclose(f);
    end_packet_fatal("Error resizing file buffer!", "Error resizing file buffer");
  }
  // glibc learns a stream's file offset from its first seek and from then on
  // counts it from the bytes it reads: without this seek every ftell below
  // asked the kernel (one lseek per message). Should it fail, ftell still
  // answers, only slower.
  static_cast<void>(std::fseek(f, 0, SEEK_SET));

  struct stat st {};
  long size = fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  pkt_header ph{};
  bool whole_header = read_pkt_header(f, &ph);
  _product(prodname(ph.product_code));

  if (whole_header) {
    std::string expected;
    if (origin_password(ph, expected) && !packet_password_matches(ph.password, expected)) {
      std::fclose(f);
      std::string target = set_aside(name);
      int zone = ph.orig_zone != 0 ? ph.orig_zone : mailcfg.own_zone;
      wprintf(12, "Packet '%s': password mismatch", name);
      alert();
      if (target.empty()) {
        logprintf("Packet '%s' from %d:%d/%d: password mismatch - could not be set aside: %s", name,
                  zone, ph.orig_net, ph.orig_node, std::strerror(errno));
      } else {
        logprintf("Packet '%s' from %d:%d/%d: password mismatch - set aside as '%s'", name, zone,
                  ph.orig_net, ph.orig_node, target.c_str());
      }
      return;
    }
  }

  long offset = whole_header ? static_cast<long>(kPktHeaderSize) : size;
  if (size - static_cast<long>(kPktHeaderSize) < kMinMessageBytes) {
    wprintf(15, "Null Packet (%s) -- Deleting.", name);
    logprintf("Packet '%s': Null Packet", name);
    std::remove(name);
  }

  reset_packet_counters();
  clear_msg_buffers();
  const std::time_t started = std::time(nullptr);

  begin_work(work_kind::inbound_packet, name);
  area_cache.clear();
  netmail_cached = false;

  char area_text[kAreaWordMax + 1];
  std::size_t text_len = 0;
  for (;;) {
    header_rec hdr{};
    // Only what the last message used needs clearing.
    std::size_t used = std::strlen(msgbuffer);
    std::memset(msgbuffer, 0, (used > text_len ? used : text_len) + 1);

    // The packed message begins here; what cannot be read whole from here on
    // is kept.
    const long msg_start = offset;
    pkt_msg_header mh{};
    if (!read_pkt_msg_header(f, &mh)) {
      keep_tail(f, name, ph, msg_start, size);
      break;
    }
    if (mh.msg_type == 0) break;
    offset += static_cast<long>(kPktMsgHeaderSize);
    counters.pktoff = static_cast<uint32_t>(offset);

    ++counters.mtotal;
    ++counters.stotal;
    _pktstatus(counters.pktoff, counters.pktbytes);
    _batchstatus(counters.bytessofar + counters.pktoff, counters.totalbytes);
    _dupe(0);
    _passthru(0);

    if (!read_pkt_string(f, timedate, kTimedateSize - 1) ||
        !read_pkt_string(f, touser, kUserNameSize - 1) ||
        !read_pkt_string(f, fromuser, kUserNameSize - 1) ||
        !read_pkt_string(f, subj, kSubjectSize - 1)) {
      keep_part(f, name, ph, msg_start, size, "cut", false,
                "cut short in its names - unread part set aside");
      break;
    }
    upper_ascii(touser);
    copy_field(hdr.to_user, sizeof hdr.to_user, touser);
    copy_field(hdr.from_user, sizeof hdr.from_user, fromuser);
    copy_field(hdr.subject, sizeof hdr.subject, subj);

    pkt_text_status text_status = read_pkt_text(f, msgbuffer, kMsgTextLimit);
    offset = std::ftell(f);
    text_len = std::strlen(msgbuffer);
    if (text_status == pkt_text_status::eof) {
      keep_part(f, name, ph, msg_start, size, "cut", false,
                "cut short in its text - unread part set aside");
      break;
    }
    if (text_status == pkt_text_status::too_long) {
      wprintf(15, "Message > 32K skipping");
      logprintf("Message > 32 K (skipping)");
      alert();
      keep_part(f, name, ph, msg_start, offset, "big", true, "over 32 K - set aside");
      continue;
    }

    const bool netmail = !read_area_tag(msgbuffer, area_text);
    if (netmail) {
      std::snprintf(area_text, sizeof area_text, "Netmail (%d/%d)", mh.orig_net, mh.orig_node);
    }
    _showarea(area_text);
    area_text[kAreaTextShown] = '\0';
    _showttlmsgs(counters.stotal);

    msg_date date;
    if (!parse_msg_date(timedate, date)) {
      wprintf(15, "Invalid date in message %d, skipping.", counters.mtotal);
      logprintf("Packet '%s': Msg #%d (%s) Invalid date  - skipping", name, counters.mtotal,
                area_text);
      continue;
    }
    hdr.msg_day = static_cast<uint8_t>(date.day);
    hdr.msg_month = static_cast<uint8_t>(date.month);
    hdr.msg_year = static_cast<uint16_t>(date.year);
    hdr.msg_hour = static_cast<uint8_t>(date.hour);
    hdr.msg_minute = static_cast<uint8_t>(date.minute);
    hdr.msg_second = static_cast<uint8_t>(date.second);

    uint32_t area = 0;
    if (netmail) {
      area = mailcfg.netmail_area;
      hdr.msg_attr |= 0x02;
      // Netmail follows its own area's pass-through flag, never an earlier
      // echomail message's.
      if (!netmail_cached) {
        netmail_cached = true;
        if (get_areas(area, 0) == 0) {
          netmail_cache = areas_info;
        } else {
          std::memset(&netmail_cache, 0, sizeof netmail_cache);
        }
      }
      if (netmail_cache.area_number == area) areas_info = netmail_cache;
      forward_only = netmail_cache.forward_only;
    } else {
      auto cached = area_cache.find(area_text);
      if (cached != area_cache.end()) {
        area = cached->second.area_number;
        if (area != 0) {
          areas_info = cached->second;
          forward_only = areas_info.forward_only;
        }
      } else {
        area = getarea(area_text);
        if (area == 0 && ok_to_create_areas == 1 && create_area(area_text) == 0) {
          area = areas_info.area_number;
          forward_only = 0;
          logprintf("AREA (%5lu) %s auto'magic'ly inserted into database",
                    static_cast<unsigned long>(areas_info.area_number), areas_info.area_name);
        }
        if (area != 0) {
          area_cache.emplace(area_text, areas_info);
        } else {
          area_cache.emplace(area_text, areas_rec{});
        }
      }
      if (area == 0) {
        _badecho(1);
        wprintf(15, "Message %5d, Area '%s' not found.", counters.mtotal, area_text);
        logprintf("Packet '%s': Msg #%d Area Not Found  - skipping (%s)", name, counters.mtotal,
                  area_text);
        ++counters.mbad;
        _showpktbad(counters.mbad);
        write_to_bad_msg(ph, mh, name);
        continue;
      }
    }
    _showpktbad(counters.mbad);

    const bool dupe = checkpath(mailcfg.own_net, mailcfg.own_node) != 0;
    if (dupe) {
      ++counters.mdupes;
    } else {
      if (writeforwardmsg(area, mh) != 0) {
        _forward(1);
        ++counters.mforward;
      } else {
        _forward(0);
      }
    }
    _showpktfwd(counters.mforward);

    if (!dupe && forward_only == 0) {
      if (store_tossed_message(area, mh.attribute, hdr, area_text, name)) {
        _showpktmsgs(static_cast<uint16_t>(hdr.msg_number));
        crash_point("toss-message");
      } else {
        keep_part(f, name, ph, msg_start, offset, "big", true, "too large to store - set aside");
      }
    }
    if (!dupe && forward_only != 0) {
      _passthru(1);
      ++counters.mpassthru;
    }
    if (dupe) _dupe(1);

    const bool last = size - offset < kMinMessageBytes;
    if (last) keep_tail(f, name, ph, offset, size);
    _showpkttoss(counters.mtoss);
    _showpktfwd(counters.mforward);
    _showpktbad(counters.mbad);
    _showpktdupe(counters.mdupes);
    if (last) break;
  }

  const std::time_t elapsed = std::time(nullptr) - started;
  if (elapsed >= 1) {
    uint32_t rate = static_cast<uint32_t>(counters.mtotal / elapsed);
    _pktmps(rate);
    _pktmpm(rate);
    _resetpktgraph();
    _pktmpsgraph(rate);
  }

  std::fclose(f);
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
