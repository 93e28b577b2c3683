#include "mervask/dupes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "bfiles/dupebase.h"
#include "mervask/badecho.h"
#include "mervask/counters.h"
#include "mervask/log.h"
#include "mervask/mailcfg.h"
#include "mervask/msgbuf.h"
#include "mervask/screen.h"

namespace mervask {
namespace {

__extension__ typedef unsigned __int128 hash128;

// FNV-1a, 128 bits: offset basis and prime of the published parameters.
constexpr hash128 kFnvBasis =
    (static_cast<hash128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
constexpr hash128 kFnvPrime = (static_cast<hash128>(0x0000000001000000ULL) << 64) | 0x13bULL;

struct hasher {
  hash128 h = kFnvBasis;
  void add(std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= kFnvPrime;
    }
  }
  // A separator no field contains, so "ab"+"c" and "a"+"bc" differ.
  void end_field() { add(std::string_view("\0", 1)); }
};

bool is_hex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The line of text starting at pos, without CR/LF; pos moves past it.
std::string_view next_line(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find('\r', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end + 1;
  while (!line.empty() && line.front() == '\n') line.remove_prefix(1);
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

// Only lines the message's author wrote count: no AREA line, no kludge
// (PATH, MSGID ...), no SEEN-BY, which each link sets its own way.
bool counts_for_hash(std::string_view line, bool first) {
  if (line.empty()) return false;
  if (line.front() == '\x01') return false;
  if (first && line.substr(0, 5) == "AREA:") return false;
  return line.substr(0, 8) != "SEEN-BY:";
}

std::string hex(hash128 h) {
  std::string out(32, '0');
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 31; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[static_cast<unsigned>(h & 0xF)];
    h >>= 4;
  }
  return out;
}

// The state of the run: one open of DUPES.CV, or none.
dupe_base& the_base() {
  static dupe_base b;
  return b;
}
std::string g_path;

void stop_checks(const char* what, int16_t status) {
  wprintf(12, "Dupe base %s: %s failed (status %d) - no dupe checks this run", g_path.c_str(), what,
          status);
  alert();
  logprintf("Dupe base %s: %s failed (status %d) - no dupe checks this run", g_path.c_str(), what,
            status);
  the_base().close();
}

std::string current_key(uint32_t area) {
  current_message& cur = current_msg();
  std::string upper_to(cur.to_user);
  for (char& c : upper_to) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  dupe_fields m;
  m.area = area;
  m.date = cur.timedate;
  m.to = upper_to;
  m.from = cur.from_user;
  m.subject = cur.subject;
  m.text = cur.text;
  return dupe_key(m);
}

int16_t record(const std::string& key) {
  return the_base().add(key, static_cast<uint32_t>(std::time(nullptr)));
}

}  // namespace

std::optional<std::string> msgid_of(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string_view line = next_line(text, pos);
    if (line.substr(0, 7) != "\x01MSGID:") continue;
    std::string_view v = line.substr(7);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (v.empty() || v.size() > kMsgidMax) return std::nullopt;
    for (char c : v) {
      if (c < 0x21 && c != ' ') return std::nullopt;
      if (static_cast<unsigned char>(c) > 0x7E) return std::nullopt;
    }
    std::size_t blank = v.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
    std::string_view serial = v.substr(blank + 1);
    if (serial.size() != 8) return std::nullopt;
    for (char c : serial) {
      if (!is_hex(c)) return std::nullopt;
    }
    return std::string(v);
  }
  return std::nullopt;
}

std::string dupe_key(const dupe_fields& m) {
  std::string key = std::to_string(m.area);
  if (auto id = msgid_of(m.text)) return key + " M " + *id;
  hasher h;
  for (std::string_view field : {m.date, m.to, m.from, m.subject}) {
    h.add(field);
    h.end_field();
  }
  std::size_t pos = 0;
  bool first = true;
  while (pos < m.text.size()) {
    std::string_view line = next_line(m.text, pos);
    if (counts_for_hash(line, first)) {
      h.add(line);
      h.add("\r");
    }
    if (!line.empty()) first = false;
  }
  return key + " H " + hex(h.h);
}

void open_dupe_base() {
  static bool opened = false;
  if (opened) return;
  opened = true;
  the_base().close();
  if (config().dupe_limit == 0) return;
  g_path = std::string(config().mailcfg.msgbase_path) + kDupeBaseName;
  // Set first: the keys are read into room made for the limit.
  the_base().set_limit(config().dupe_limit);
  int16_t st = the_base().open(g_path.c_str());
  if (st == 0) return;
  if (st != 12) {
    wprintf(12, "Dupe base %s damaged (status %d) - rebuilt empty", g_path.c_str(), st);
    alert();
    logprintf("Dupe base %s damaged (status %d) - rebuilt empty", g_path.c_str(), st);
  }
  st = the_base().create(g_path.c_str());
  if (st != 0) stop_checks("create", st);
}

bool seen_before(uint32_t area, const char* area_text, const pkt_header& ph,
                 const pkt_msg_header& mh, const char* pkt_name) {
  if (!the_base().is_open()) return false;
  // One insert is both the lookup and the recording: a unique key refuses a
  // duplicate (status 5).
  const int16_t st = record(current_key(area));
  if (st == 0) return false;
  if (st != 5) {
    stop_checks("record", st);
    return false;
  }
  wprintf(15, "Message %5d, Area '%s': duplicate", counters.mtotal, area_text);
  logprintf("Packet '%s': Msg #%d (%s) Duplicate from %s: %s - skipping", pkt_name, counters.mtotal,
            area_text, current_msg().from_user, current_msg().subject);
  if (config().keep_dupes != 0) write_to_bad_msg(current_msg(), ph, mh, pkt_name);
  return true;
}

void end_dupe_batch() {
  if (!the_base().is_open()) return;
  const int16_t st = the_base().end_batch(config().dupe_limit);
  if (st != 0) stop_checks("prune", st);
}

void forget_dupe_batch() {
  // The abort took back what was written; what was only held is dropped
  // with the rest of the open base.
  the_base().close();
}

void record_export(uint32_t area) {
  if (!the_base().is_open()) return;
  const int16_t st = record(current_key(area));
  if (st != 0 && st != 5) stop_checks("record", st);
}

}  // namespace mervask
