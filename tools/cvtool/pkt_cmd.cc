// cvtool pkt: look inside a FidoNet packet, or make one for tests and demos.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bfiles/console.h"
#include "fidonet/pkt.h"
#include "tools/cvtool/cli.h"
#include "tools/cvtool/commands.h"

namespace {

// zone stays 0 when the text gives none.
struct Address {
  uint16_t zone = 0, net = 0, node = 0;
};

// Allowing at most ten digits keeps v within 64 bits, and the value is compared with max before it
// is narrowed. For example, "70000" with max 0xFFFF is rejected.
bool parse_number(const std::string& s, uint32_t max, uint32_t& out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool parse_number(const std::string& s, uint16_t& out) {
  uint32_t v = 0;
  if (!parse_number(s, 0xFFFF, v)) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

// Packets for speed runs hold up to a million messages; the serial of each
// MSGID packs the seed above the message number, so packets made with
// different seeds never carry the same MSGID (seeds below 4096).
constexpr uint32_t kMaxMessages = 1000000;
// The message number fills the low 20 bits and the seed the 12 bits above. Seed bits beyond those
// 12 are shifted out of the 32-bit word, which is why distinct serials need seeds below 4096.
static_assert(kMaxMessages < (1u << 20));

// A bijection on 32 bits: distinct seed/number pairs give distinct serials
// that do not read as a plain counter.
uint32_t msgid_serial(uint16_t seed, uint32_t number) {
  // x is distinct for each pair while the seed is below 4096 and the number below 2^20. Each
  // following xor-shift and multiplication by an odd constant can be undone, so distinct x give
  // distinct serials.
  uint32_t x = (static_cast<uint32_t>(seed) << 20) | number;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// "ZONE:NET/NODE" or "NET/NODE" (zone 0).
std::optional<Address> parse_address(const std::string& s) {
  Address a;
  std::string rest = s;
  // The zone part is optional. "2:250/1" gives zone 2, net 250, node 1; "250/1" keeps zone 0; text
  // without a slash is rejected.
  const auto colon = rest.find(':');
  if (colon != std::string::npos) {
    if (!parse_number(rest.substr(0, colon), a.zone)) return std::nullopt;
    rest = rest.substr(colon + 1);
  }
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  if (!parse_number(rest.substr(0, slash), a.net) || !parse_number(rest.substr(slash + 1), a.node))
    return std::nullopt;
  return a;
}

std::string address_text(uint16_t zone, uint16_t net, uint16_t node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

// Control bytes as \xNN, the backslash doubled, CR as a line end (LF kept
// visible as \x0A so CR LF lines can be told from CR lines); code page 437
// shown as UTF-8.
std::string printable(std::string_view s, const std::string& cr_as) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      // cr_as lets header fields show CR as a visible "\r", while message text turns it into a
      // line break plus indent.
      out += cr_as;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  // The escapes are plain ASCII, so the code-page conversion afterwards leaves them unchanged.
  return cp437_to_utf8(out);
}

int pkt_dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path + ": " + std::strerror(errno));
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // parse_packet returns whatever it could read, together with a status; messages before a fault
  // are still listed.
  const pkt_contents c = parse_packet(data);

  std::printf("Packet %s: %zu bytes\n", path.c_str(), data.size());
  // With the header cut short, nothing else can be shown.
  if (c.status == pkt_parse_status::short_header) {
    std::printf("Packet cut short at offset %zu: %s\n", data.size(),
                pkt_parse_status_text(c.status));
    return fail(path + ": " + pkt_parse_status_text(c.status));
  }
  const pkt_header& h = c.header;
  std::printf("  From:     %s\n", address_text(h.orig_zone, h.orig_net, h.orig_node).c_str());
  std::printf("  To:       %s\n", address_text(h.dest_zone, h.dest_net, h.dest_node).c_str());
  // The month is stored from 0, so one is added for display.
  std::printf("  Date:     %04u-%02u-%02u %02u:%02u:%02u\n", h.year, h.month + 1u, h.day, h.hour,
              h.minute, h.second);
  std::printf("  Product:  %u %s, revision %u\n", h.product_code, prodname(h.product_code),
              h.product_rev);
  std::printf("  Type:     %u\n", h.pkt_type);
  std::printf("  Baud:     %u\n", h.baud);
  // A packet password is a secret: only whether there is one is shown.
  std::printf("  Password: %s\n", pkt_password(h).empty() ? "(none)" : "***");

  int number = 0;
  for (const pkt_message& m : c.messages) {
    ++number;
    const pkt_msg_header& mh = m.header;
    std::printf("Message %d at offset %zu\n", number, m.offset);
    std::printf("  Type:     %u\n", mh.msg_type);
    std::printf("  Origin:   %u/%u\n", mh.orig_net, mh.orig_node);
    std::printf("  Dest:     %u/%u\n", mh.dest_net, mh.dest_node);
    std::printf("  Attr:     0x%04X\n", mh.attribute);
    std::printf("  Cost:     %u\n", mh.cost);
    std::printf("  Date:     %s\n", printable(m.date, "\\r").c_str());
    std::printf("  To:       %s\n", printable(m.to, "\\r").c_str());
    std::printf("  From:     %s\n", printable(m.from, "\\r").c_str());
    std::printf("  Subject:  %s\n", printable(m.subject, "\\r").c_str());
    std::printf("  Text:     %zu bytes\n", m.text.size());
    std::string text = printable(m.text, "\n    ");
    // Text ending in CR would leave a dangling indent, which is removed. For example, "Hi\r"
    // becomes "Hi\n    " and then "Hi".
    if (text.size() >= 5 && text.compare(text.size() - 5, 5, "\n    ") == 0)
      text.resize(text.size() - 5);
    if (!text.empty()) std::printf("    %s\n", text.c_str());
  }

  // Messages read before the fault have already been printed when the failure is reported.
  if (c.status != pkt_parse_status::ok) {
    std::printf("Packet cut short at offset %zu: %s\n", c.end_offset,
                pkt_parse_status_text(c.status));
    return fail(path + ": " + pkt_parse_status_text(c.status));
  }
  // end_offset lies past the 2-byte end mark, so end_offset - 2 is where the mark starts.
  std::printf("End of packet at offset %zu: %d message%s\n", c.end_offset - 2, number,
              number == 1 ? "" : "s");
  if (c.end_offset < data.size()) {
    std::printf("  %zu bytes follow the end mark\n", data.size() - c.end_offset);
  }
  return 0;
}

// A small deterministic generator, so that a seed always makes the same packet.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    // The state is the full 32-bit value; each draw drops its low 8 bits and returns the upper 24.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

constexpr const char* kWords[] = {
    "echo",   "mail",   "node", "net",     "packet", "message", "sysop",  "point",
    "area",   "toss",   "scan", "bundle",  "modem",  "baud",    "zone",   "origin",
    "region", "upload", "file", "request", "poll",   "crash",   "hold",   "direct",
    "hub",    "host",   "link", "reply",   "quote",  "thread",  "origin", "tearline"};

// count characters of text in lines of at most 60 characters, each ending in CR.
std::string make_body(Lcg& rng, std::size_t count) {
  // Words are added to the current line until the next one would push it past 60 characters; the
  // line is then flushed with a CR. After the loop the body is cut to exactly count bytes and its
  // last byte forced to CR. For example, a count of 1 gives "\r", and a count of 0 stays empty.
  std::string body, line;
  while (body.size() + line.size() < count) {
    std::string word = kWords[rng.next() % std::size(kWords)];
    if (!line.empty() && line.size() + 1 + word.size() > 60) {
      body += line + "\r";
      line.clear();
      continue;
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  body += line;
  body.resize(count);
  if (!body.empty()) body.back() = '\r';
  return body;
}

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  // Empty items are dropped, so "a,,b," gives {a, b} and an empty string gives no items.
  while (from <= s.size()) {
    const auto comma = s.find(',', from);
    const std::string item =
        s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool fits(const std::string& s, std::size_t keep) {
  return s.size() <= keep;
}

int pkt_make(const cli_args& args) {
  // value returns the option's text, or def when the option was not given.
  const auto value = [&](const char* name, const char* def) {
    const auto it = args.values.find(name);
    return it == args.values.end() ? std::string(def) : it->second;
  };
  const std::string out_path = value("--out", "");
  if (out_path.empty()) return fail("pkt make needs --out FILE");
  const auto from = parse_address(value("--from", "2:250/1"));
  const auto to = parse_address(value("--to", "2:250/2"));
  if (!from) return fail("--from takes ZONE:NET/NODE");
  if (!to) return fail("--to takes ZONE:NET/NODE");
  uint32_t count = 0;
  uint16_t seed = 0, attr = 0, product = 0;
  uint16_t body_size = 0;
  // A count of 0 is accepted and makes a packet holding only the header and the end mark.
  if (!parse_number(value("--count", "1"), kMaxMessages, count))
    return fail("--count takes a number up to " + std::to_string(kMaxMessages));
  if (!parse_number(value("--seed", "1"), seed)) return fail("--seed takes a number");
  if (!parse_number(value("--body-size", "200"), body_size) || body_size > 30000)
    return fail("--body-size takes a number up to 30000");
  if (!parse_number(value("--attr", "0"), attr)) return fail("--attr takes a number");
  // The product code is stored in one byte, hence the limit of 255.
  if (!parse_number(value("--product", "98"), product) || product > 255)
    return fail("--product takes a number up to 255");
  const std::string password = value("--password", "");
  // h is zero-initialised, so a password shorter than eight characters is padded with zero bytes.
  if (password.size() > 8) return fail("--password holds at most 8 characters");
  const std::string date = value("--date", "12 Jan 26  10:20:30");
  const std::string to_name = value("--to-name", "All");
  const std::string from_name = value("--from-name", "Test User");
  const std::string subject = value("--subject", "Test message %d");
  if (!fits(date, 49) || !fits(to_name, 34) || !fits(from_name, 34) || !fits(subject, 60))
    return fail("--date, --to-name, --from-name or --subject is too long for its field");
  const std::vector<std::string> areas = split_list(value("--areas", ""));
  // By default, SEEN-BY and PATH both carry the own net/node, which is "250/1" for the default
  // --from.
  const std::string own = std::to_string(from->net) + "/" + std::to_string(from->node);
  const std::string seen_by = value("--seen-by", own.c_str());
  const std::string path = value("--path", own.c_str());

  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(out_path.c_str(), "wb"));
  if (!f) return fail("cannot create " + out_path + ": " + std::strerror(errno));

  pkt_header h{};
  h.orig_node = from->node;
  h.dest_node = to->node;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month_word[4] = {};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // At least five fields must parse, so the seconds are optional. An unknown month leaves month 0.
  // If parsing fails, the header's date fields stay zero, while the date text still goes into
  // every message.
  if (std::sscanf(date.c_str(), "%d %3s %d %d:%d:%d", &day, month_word, &year, &hour, &minute,
                  &second) >= 5) {
    for (int m = 0; m < 12; ++m) {
      if (std::strcmp(month_word, kMonths[m]) == 0) h.month = static_cast<uint16_t>(m);
    }
    // Two-digit years below 80 fall in the 2000s and the others in the 1900s. For example, "26"
    // gives 2026 and "95" gives 1995.
    h.year = static_cast<uint16_t>(year < 100 ? (year < 80 ? 2000 + year : 1900 + year) : year);
    h.day = static_cast<uint16_t>(day);
    h.hour = static_cast<uint16_t>(hour);
    h.minute = static_cast<uint16_t>(minute);
    h.second = static_cast<uint16_t>(second);
  }
  h.pkt_type = 2;
  h.orig_net = from->net;
  h.dest_net = to->net;
  h.product_code = static_cast<uint8_t>(product);
  std::memcpy(h.password, password.data(), password.size());
  h.orig_zone = from->zone;
  h.dest_zone = to->zone;
  // ok collects failures. Writing goes on after an error, and the failure is reported once at the
  // end.
  bool ok = write_pkt_header(f.get(), h);

  Lcg rng{seed};
  for (uint32_t i = 1; i <= count; ++i) {
    const pkt_msg_header m{2, from->node, to->node, from->net, to->net, attr, 0};
    std::string subj_text = subject;
    // Only the first "%d" is replaced by the message number; "Test message %d" becomes "Test
    // message 3".
    if (const auto at = subj_text.find("%d"); at != std::string::npos)
      subj_text.replace(at, 2, std::to_string(i));
    std::string text;
    const std::string area =
        areas.empty() ? "" : areas[static_cast<std::size_t>(i - 1) % areas.size()];
    if (!area.empty()) text += "AREA:" + area + "\r";
    char msgid[64];
    // The MSGID uses the --from address; a missing zone is printed as 0.
    std::snprintf(msgid, sizeof msgid, "\x01MSGID: %u:%u/%u %08x\r", from->zone, from->net,
                  from->node, msgid_serial(seed, i));
    text += msgid;
    text += make_body(rng, body_size);
    if (!area.empty()) {
      text += "--- cvtool\r * Origin: Corvane test system (" +
              address_text(from->zone, from->net, from->node) + ")\r";
      if (!seen_by.empty()) text += "SEEN-BY: " + seen_by + "\r";
      if (!path.empty()) text += "\x01PATH: " + path + "\r";
    }
    // The write comes before "&& ok", so every message is written even after an earlier failure.
    ok = write_pkt_message(f.get(), m, date.c_str(), to_name.c_str(), from_name.c_str(),
                           subj_text.c_str(), text.c_str()) &&
         ok;
  }
  ok = write_pkt_end(f.get()) && ok;
  // release hands the FILE to fclose directly, so its result is counted and the deleter does not
  // close it a second time.
  ok = std::fclose(f.release()) == 0 && ok;
  if (!ok) return fail("write error on " + out_path);
  return 0;
}

}  // namespace

// Every option of both subcommands takes a value. A positional word then selects dump or make.
int cvtool_pkt(int argc, char** argv) {
  cli_args args;
  std::string error;
  if (!parse_args(argc, argv,
                  {"--out", "--from", "--to", "--count", "--areas", "--body-size", "--seed",
                   "--password", "--date", "--to-name", "--from-name", "--subject", "--seen-by",
                   "--path", "--attr", "--product"},
                  {}, args, error)) {
    return fail(error);
  }
  if (args.positional.empty()) return fail("pkt needs 'dump FILE' or 'make --out FILE ...'");
  const std::string& sub = args.positional[0];
  if (sub == "dump") {
    if (args.positional.size() != 2) return fail("usage: pkt dump FILE");
    return pkt_dump(args.positional[1]);
  }
  if (sub == "make") {
    // make accepts no positional argument beyond the word "make" itself.
    if (args.positional.size() != 1) return fail("pkt make takes options only");
    return pkt_make(args);
  }
  return fail("unknown pkt command '" + sub + "'");
}
