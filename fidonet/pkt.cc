/*
 * Converts type 2 packet headers and packed-message headers between structs and bytes at explicit
 * little-endian offsets, writes packets to a FILE, and reads them back from a byte span. The
 * writers and append_pkt_message share one encoder, so a message written directly and one built
 * once and copied into several packets have the same bytes. On the read side, read_pkt_message
 * takes one item at a time and advances a caller-held position. parse_packet repeats that walk
 * until the end mark or a cut and turns each view into owned strings. prodname looks a header's
 * product code up in two parallel tables.
 */
#include "fidonet/pkt.h"

#include <algorithm>
#include <cstring>

#include "base/le.h"

namespace {

// The FTSC product-code list, codes 0 .. 138, kept as the two parallel arrays
// the table has always been: codes and names.
constexpr uint16_t kProductCodes[kProductCount] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
    18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,
    36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,
    54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,
    72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,
    90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125,
    126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138};

constexpr const char* kProductNames[kProductCount] = {
    "Fido",      "Rover",     "SEAdog",    "Undefined",   "Slick",     "Opus",
    "Dutchie",   "Undefined", "Tabby",     "Undefined",   "Wolf",      "QMM",
    "FrontDoor", "Undefined", "Undefined", "Undefined",   "Undefined", "MailMan",
    "OOPS",      "GS",        "BGMail",    "Undefined",   "Undefined", "Undefined",
    "Undefined", "BinkScan",  "Unknown",   "BinkleyTerm", "Yankee",    "Undefined",
    "Daisy",     "Polar",     "Unknown",   "STARgate",    "TMail",     "TCOMMail",
    "Bananna",   "RBBSMail",  "Apple",     "Chameleon",   "Majik",     "QMail",
    "Point",     "Aurora",    "FourDog",   "MSG",         "AMAX",      "Domain",
    "LesRobot",  "Rose",      "Paragon",   "BinkleyTerm", "StarNet",   "ZzyZx",
    "QEcho",     "BOOM",      "PBBS",      "TrapDoor",    "Welmat",    "NetGate",
    "Odie",      "Quick",     "dbLink",    "TosScan",     "Beagle",    "Igor",
    "TIMS",      "Isis",      "AirMail",   "XRS",         "Juliet",    "Jabberwocky",
    "XST",       "MailStorm", "BIX",       "IMAIL",       "FTNGate",   "RealMail",
    "Lora",      "TDCS",      "InterMail", "RFD",         "Yuppie!",   "EMMA",
    "QBoxMail",  "Number",    "Number",    "GSBBS",       "Merlin",    "TPCS",
    "Raid",      "Outpost",   "Nizze",     "Armadillo",   "rfmail",    "Msgtoss",
    "InfoTex",   "GEcho",     "Mervask",   "Pktize",      "PC",        "Truffle",
    "Foozle",    "White",     "GateWorks", "Portal",      "MacWoof",   "Mosaic",
    "TPBEcho",   "HandyMail", "EchoSmith", "FileHost",    "SFScan",    "Benjamin",
    "RiBBS",     "MP",        "Ping",      "Door2Europe", "SWIFT",     "WMAIL",
    "RATS",      "Harry",     "Maximus",   "SwifEcho",    "GCChost",   "RPX",
    "Tosser",    "TCL",       "MsgTrack",  "FMail",       "Scantoss",  "Point",
    "Swifecho",  "Simplex",   "UMTP",      "Indaba",      "Echomail",  "FMAIL",
    "Prox"};

static_assert(sizeof kProductNames / sizeof kProductNames[0] == kProductCount);

}  // namespace

// Linear search for code. The chosen name is copied into a 16-byte static buffer, so the pointer
// stays valid only until the next call, and snprintf cuts any name longer than 15 characters.
const char* prodname(int code) {
  static char name[16];
  const char* found = "Unknown";
  for (int i = 0; i < kProductCount; ++i) {
    if (kProductCodes[i] == code) {
      found = kProductNames[i];
      break;
    }
  }
  std::snprintf(name, sizeof name, "%s", found);
  return name;
}

// The cursor advances with each read, so these reads must follow the 58-byte layout in pkt.h field
// by field. Nothing here depends on how the struct is packed in memory.
pkt_header decode_pkt_header(const std::array<uint8_t, kPktHeaderSize>& b) {
  base::LeCursor in(b);
  pkt_header h{};
  h.orig_node = in.u16();
  h.dest_node = in.u16();
  h.year = in.u16();
  h.month = in.u16();
  h.day = in.u16();
  h.hour = in.u16();
  h.minute = in.u16();
  h.second = in.u16();
  h.baud = in.u16();
  h.pkt_type = in.u16();
  h.orig_net = in.u16();
  h.dest_net = in.u16();
  h.product_code = in.u8();
  h.product_rev = in.u8();
  std::memcpy(h.password, in.bytes(sizeof h.password).data(), sizeof h.password);
  h.orig_zone = in.u16();
  h.dest_zone = in.u16();
  std::memcpy(h.fill, in.bytes(sizeof h.fill).data(), sizeof h.fill);
  return h;
}

// Every byte from 0 to 57 is written: twelve 16-bit fields fill 0..23, the product bytes fill
// 24..25, the password 26..33, the zones 34..37 and fill 38..57.
std::array<uint8_t, kPktHeaderSize> encode_pkt_header(const pkt_header& h) {
  std::array<uint8_t, kPktHeaderSize> b{};
  uint8_t* p = b.data();
  base::put_le16(p + 0, h.orig_node);
  base::put_le16(p + 2, h.dest_node);
  base::put_le16(p + 4, h.year);
  base::put_le16(p + 6, h.month);
  base::put_le16(p + 8, h.day);
  base::put_le16(p + 10, h.hour);
  base::put_le16(p + 12, h.minute);
  base::put_le16(p + 14, h.second);
  base::put_le16(p + 16, h.baud);
  base::put_le16(p + 18, h.pkt_type);
  base::put_le16(p + 20, h.orig_net);
  base::put_le16(p + 22, h.dest_net);
  p[24] = h.product_code;
  p[25] = h.product_rev;
  std::memcpy(p + 26, h.password, sizeof h.password);
  base::put_le16(p + 34, h.orig_zone);
  base::put_le16(p + 36, h.dest_zone);
  std::memcpy(p + 38, h.fill, sizeof h.fill);
  return b;
}

// Reads the seven 16-bit fields in their byte order, as decode_pkt_header does for the packet
// header.
pkt_msg_header decode_pkt_msg_header(const std::array<uint8_t, kPktMsgHeaderSize>& b) {
  base::LeCursor in(b);
  pkt_msg_header h{};
  h.msg_type = in.u16();
  h.orig_node = in.u16();
  h.dest_node = in.u16();
  h.orig_net = in.u16();
  h.dest_net = in.u16();
  h.attribute = in.u16();
  h.cost = in.u16();
  return h;
}

std::array<uint8_t, kPktMsgHeaderSize> encode_pkt_msg_header(const pkt_msg_header& h) {
  std::array<uint8_t, kPktMsgHeaderSize> b{};
  uint8_t* p = b.data();
  base::put_le16(p + 0, h.msg_type);
  base::put_le16(p + 2, h.orig_node);
  base::put_le16(p + 4, h.dest_node);
  base::put_le16(p + 6, h.orig_net);
  base::put_le16(p + 8, h.dest_net);
  base::put_le16(p + 10, h.attribute);
  base::put_le16(p + 12, h.cost);
  return b;
}

// strnlen keeps the copy within the 8-byte field, because a password that fills all 8 bytes has no
// NUL.
std::string pkt_password(const pkt_header& h) {
  return std::string(h.password, strnlen(h.password, sizeof h.password));
}

// Returns true only when all bytes were written. A short write returns false, but some bytes may
// already be in the file.
bool write_pkt_header(std::FILE* f, const pkt_header& h) {
  const auto b = encode_pkt_header(h);
  return std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

bool write_pkt_msg_header(std::FILE* f, const pkt_msg_header& h) {
  const auto b = encode_pkt_msg_header(h);
  return std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

// Writes the terminating NUL as well, as n = strlen + 1; an empty string writes one zero byte.
bool write_pkt_string(std::FILE* f, const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  return std::fwrite(s, 1, n, f) == n;
}

// Builds the bytes with append_pkt_message and writes them in one fwrite, so both forms produce
// the same output. Each const char* becomes a string_view that ends at its first NUL.
bool write_pkt_message(std::FILE* f, const pkt_msg_header& h, const char* date, const char* to,
                       const char* from, const char* subject, const char* text) {
  std::string bytes;
  append_pkt_message(bytes, h, date, to, from, subject, text);
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

void append_pkt_message(std::string& out, const pkt_msg_header& h, std::string_view date,
                        std::string_view to, std::string_view from, std::string_view subject,
                        std::string_view text) {
  const auto head = encode_pkt_msg_header(h);
  // The 5 extra bytes are the NULs that end the five strings.
  out.reserve(out.size() + head.size() + date.size() + to.size() + from.size() + subject.size() +
              text.size() + 5);
  out.append(reinterpret_cast<const char*>(head.data()), head.size());
  for (std::string_view s : {date, to, from, subject, text}) {
    out.append(s);
    out.push_back('\0');
  }
}

// Two zero bytes, which a reader sees as msg_type 0 and takes as the end of the packet.
bool write_pkt_end(std::FILE* f) {
  const uint8_t zero[2] = {0, 0};
  return std::fwrite(zero, 1, 2, f) == 2;
}

// Bytes after the first 58 are ignored. On failure h is not touched.
bool read_pkt_header(std::span<const uint8_t> data, pkt_header& h) {
  if (data.size() < kPktHeaderSize) return false;
  std::array<uint8_t, kPktHeaderSize> b{};
  std::memcpy(b.data(), data.data(), b.size());
  h = decode_pkt_header(b);
  return true;
}

namespace {

// The text at pos up to its NUL, pos then past the NUL; false (and pos at the
// end, out the rest) when the data ends first.
bool take_string(std::span<const uint8_t> data, std::size_t& pos, std::string_view& out) {
  // Requires pos at most data.size(); with pos at the end, rest is 0 and memchr finds nothing.
  const char* start = reinterpret_cast<const char*>(data.data()) + pos;
  const std::size_t rest = data.size() - pos;
  const void* nul = std::memchr(start, 0, rest);
  if (nul == nullptr) {
    out = std::string_view(start, rest);
    pos = data.size();
    return false;
  }
  out = std::string_view(start, static_cast<std::size_t>(static_cast<const char*>(nul) - start));
  pos += out.size() + 1;
  return true;
}

}  // namespace

pkt_next read_pkt_message(std::span<const uint8_t> data, std::size_t& pos, pkt_message_view& m) {
  // The view is reset first, so on a cut every string after the cut stays empty. The offset is
  // recorded before any check.
  m = pkt_message_view{};
  m.offset = pos;
  if (pos >= data.size()) return pkt_next::end_of_data;
  const std::size_t rest = data.size() - pos;
  if (rest < 2) return pkt_next::cut_in_msg_header;
  // The zero type is tested before the 14-byte length check, so a packet whose last two bytes are
  // the end mark is complete.
  if (data[pos] == 0 && data[pos + 1] == 0) {
    pos += 2;
    return pkt_next::end_mark;
  }
  // A non-zero type with fewer than 14 bytes left returns here with pos unchanged; for example, 10
  // bytes left gives cut_in_msg_header.
  if (rest < kPktMsgHeaderSize) return pkt_next::cut_in_msg_header;
  std::array<uint8_t, kPktMsgHeaderSize> b{};
  std::memcpy(b.data(), data.data() + pos, b.size());
  m.header = decode_pkt_msg_header(b);
  pos += kPktMsgHeaderSize;
  for (std::string_view* name : {&m.date, &m.to, &m.from, &m.subject}) {
    // A cut string leaves pos at the end of the data and keeps the strings read before it.
    if (!take_string(data, pos, *name)) return pkt_next::cut_in_names;
  }
  if (!take_string(data, pos, m.text)) return pkt_next::cut_in_text;
  return pkt_next::message;
}

void copy_pkt_string(std::string_view s, char* dst, std::size_t keep) {
  const std::size_t n = std::min(s.size(), keep);
  std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
}

// Copies each run of bytes between 0x1A marks. The text is too long as soon as n + run reaches
// limit, since the NUL needs one byte. With limit 5, "ab\x1Acd" stores "abcd" and returns ok.
// "ab\x1Acde" stores the first 2 bytes of "cde", giving "abcd", and returns too_long.
pkt_text_status copy_pkt_text(std::string_view text, char* dst, std::size_t limit) {
  // n characters kept so far; the NUL counts as one, so a text of exactly
  // `limit` characters is too long.
  std::size_t n = 0;
  while (!text.empty()) {
    const std::size_t mark = text.find('\x1A');
    // When there is no mark, find returns npos, so min gives the rest of the text as the last run.
    const std::size_t run = std::min(mark, text.size());
    if (n + run >= limit) {
      std::memcpy(dst + n, text.data(), limit - 1 - n);
      dst[limit - 1] = '\0';
      return pkt_text_status::too_long;
    }
    std::memcpy(dst + n, text.data(), run);
    n += run;
    // Skips the 0x1A after the run as well, so the mark is never copied.
    text.remove_prefix(mark == std::string_view::npos ? run : run + 1);
  }
  dst[n] = '\0';
  return pkt_text_status::ok;
}

pkt_contents parse_packet(std::span<const uint8_t> data) {
  pkt_contents c;
  // A short header sets end_offset to the whole size and leaves the header zeroed.
  if (!read_pkt_header(data, c.header)) {
    c.status = pkt_parse_status::short_header;
    c.end_offset = data.size();
    return c;
  }
  std::size_t pos = kPktHeaderSize;
  for (;;) {
    pkt_message_view v;
    const pkt_next next = read_pkt_message(data, pos, v);
    // A message cut inside a string is kept with what could be read. A cut inside a message header
    // adds nothing.
    if (next == pkt_next::message || next == pkt_next::cut_in_names ||
        next == pkt_next::cut_in_text) {
      c.messages.push_back(pkt_message{v.offset, v.header, std::string(v.date), std::string(v.to),
                                       std::string(v.from), std::string(v.subject),
                                       std::string(v.text)});
    }
    if (next == pkt_next::message) continue;
    switch (next) {
      case pkt_next::end_mark:
        c.status = pkt_parse_status::ok;
        break;
      case pkt_next::end_of_data:
        c.status = pkt_parse_status::no_end_mark;
        break;
      case pkt_next::cut_in_msg_header:
        c.status = pkt_parse_status::cut_in_msg_header;
        break;
      // Covers cut_in_names and cut_in_text, which both become cut_in_string.
      default:
        c.status = pkt_parse_status::cut_in_string;
        break;
    }
    break;
  }
  // Past the end mark for ok, at the end of the data for a cut string, and at the start of the
  // partial header for cut_in_msg_header.
  c.end_offset = pos;
  return c;
}

const char* pkt_parse_status_text(pkt_parse_status status) {
  switch (status) {
    case pkt_parse_status::ok:
      return "complete";
    case pkt_parse_status::no_end_mark:
      return "cut short: no end mark after the last message";
    case pkt_parse_status::short_header:
      return "cut short inside the 58-byte packet header";
    case pkt_parse_status::cut_in_msg_header:
      return "cut short inside a packed-message header";
    case pkt_parse_status::cut_in_string:
      return "cut short inside a message (a string has no NUL)";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "unknown";
}
