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

uint16_t get16(const uint8_t* p) {
  return base::get_le16(p);
}

void put16(uint8_t* p, uint16_t v) {
  base::put_le16(p, v);
}

}  // namespace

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

pkt_header decode_pkt_header(const std::array<uint8_t, kPktHeaderSize>& b) {
  pkt_header h{};
  const uint8_t* p = b.data();
  h.orig_node = get16(p + 0);
  h.dest_node = get16(p + 2);
  h.year = get16(p + 4);
  h.month = get16(p + 6);
  h.day = get16(p + 8);
  h.hour = get16(p + 10);
  h.minute = get16(p + 12);
  h.second = get16(p + 14);
  h.baud = get16(p + 16);
  h.pkt_type = get16(p + 18);
  h.orig_net = get16(p + 20);
  h.dest_net = get16(p + 22);
  h.product_code = p[24];
  h.product_rev = p[25];
  std::memcpy(h.password, p + 26, sizeof h.password);
  h.orig_zone = get16(p + 34);
  h.dest_zone = get16(p + 36);
  std::memcpy(h.fill, p + 38, sizeof h.fill);
  return h;
}

std::array<uint8_t, kPktHeaderSize> encode_pkt_header(const pkt_header& h) {
  std::array<uint8_t, kPktHeaderSize> b{};
  uint8_t* p = b.data();
  put16(p + 0, h.orig_node);
  put16(p + 2, h.dest_node);
  put16(p + 4, h.year);
  put16(p + 6, h.month);
  put16(p + 8, h.day);
  put16(p + 10, h.hour);
  put16(p + 12, h.minute);
  put16(p + 14, h.second);
  put16(p + 16, h.baud);
  put16(p + 18, h.pkt_type);
  put16(p + 20, h.orig_net);
  put16(p + 22, h.dest_net);
  p[24] = h.product_code;
  p[25] = h.product_rev;
  std::memcpy(p + 26, h.password, sizeof h.password);
  put16(p + 34, h.orig_zone);
  put16(p + 36, h.dest_zone);
  std::memcpy(p + 38, h.fill, sizeof h.fill);
  return b;
}

pkt_msg_header decode_pkt_msg_header(const std::array<uint8_t, kPktMsgHeaderSize>& b) {
  pkt_msg_header h{};
  const uint8_t* p = b.data();
  h.msg_type = get16(p + 0);
  h.orig_node = get16(p + 2);
  h.dest_node = get16(p + 4);
  h.orig_net = get16(p + 6);
  h.dest_net = get16(p + 8);
  h.attribute = get16(p + 10);
  h.cost = get16(p + 12);
  return h;
}

std::array<uint8_t, kPktMsgHeaderSize> encode_pkt_msg_header(const pkt_msg_header& h) {
  std::array<uint8_t, kPktMsgHeaderSize> b{};
  uint8_t* p = b.data();
  put16(p + 0, h.msg_type);
  put16(p + 2, h.orig_node);
  put16(p + 4, h.dest_node);
  put16(p + 6, h.orig_net);
  put16(p + 8, h.dest_net);
  put16(p + 10, h.attribute);
  put16(p + 12, h.cost);
  return b;
}

std::string pkt_password(const pkt_header& h) {
  return std::string(h.password, strnlen(h.password, sizeof h.password));
}

bool read_pkt_header(std::FILE* f, pkt_header* h) {
  std::array<uint8_t, kPktHeaderSize> b{};
  if (std::fread(b.data(), 1, b.size(), f) != b.size()) return false;
  *h = decode_pkt_header(b);
  return true;
}

bool read_pkt_msg_header(std::FILE* f, pkt_msg_header* h) {
  std::array<uint8_t, kPktMsgHeaderSize> b{};
  if (std::fread(b.data(), 1, b.size(), f) != b.size()) return false;
  *h = decode_pkt_msg_header(b);
  return true;
}

namespace {

// The bytes a stream holds read ahead but not yet handed out, taken in place
// rather than one getc at a time: what getc_unlocked does byte by byte, done
// with memchr and memcpy. glibc keeps them between _IO_read_ptr and
// _IO_read_end; elsewhere the stream is read one byte at a time.
class stream_chunks {
 public:
  explicit stream_chunks(std::FILE* f) : f_(f) { flockfile(f_); }
  ~stream_chunks() { funlockfile(f_); }
  stream_chunks(const stream_chunks&) = delete;
  stream_chunks& operator=(const stream_chunks&) = delete;

  // The next bytes of the stream (empty at end of file or on an error); they
  // stay unread until consume() says how many were used.
  std::span<const char> peek() {
    if (held_) return {&byte_, 1};
#if defined(__GLIBC__)
    if (f_->_IO_read_ptr < f_->_IO_read_end) {
      return {f_->_IO_read_ptr, static_cast<std::size_t>(f_->_IO_read_end - f_->_IO_read_ptr)};
    }
#endif
    // Refills the buffer (or, elsewhere, reads the one byte).
    const int c = getc_unlocked(f_);
    if (c == EOF) return {};
    byte_ = static_cast<char>(c);
    held_ = true;
    return {&byte_, 1};
  }

  void consume(std::size_t n) {
    if (n == 0) return;
    if (held_) {
      held_ = false;  // a held byte is the whole of its chunk
      return;
    }
#if defined(__GLIBC__)
    f_->_IO_read_ptr += n;
#endif
  }

 private:
  std::FILE* f_;
  char byte_ = 0;
  bool held_ = false;
};

// Hands each run of bytes before the next NUL to take(data, length), then
// consumes the NUL; false when the stream ends first.
template <typename Take>
bool read_to_nul(std::FILE* f, Take take) {
  stream_chunks in(f);
  for (;;) {
    const std::span<const char> chunk = in.peek();
    if (chunk.empty()) return false;
    const void* nul = std::memchr(chunk.data(), 0, chunk.size());
    const std::size_t run =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chunk.data()) : chunk.size();
    take(chunk.data(), run);
    in.consume(nul ? run + 1 : run);
    if (nul) return true;
  }
}

// Removes every 0x1A byte from p[0, n) and zeroes the bytes freed at its end,
// so nothing is left behind the text; the new length.
std::size_t drop_eof_marks(char* p, std::size_t n) {
  char* w = static_cast<char*>(std::memchr(p, 0x1A, n));
  if (w == nullptr) return n;
  char* end = p + n;
  for (const char* r = w; r < end; ++r) {
    if (*r != 0x1A) *w++ = *r;
  }
  std::memset(w, 0, static_cast<std::size_t>(end - w));
  return static_cast<std::size_t>(w - p);
}

}  // namespace

bool read_pkt_string(std::FILE* f, char* dst, std::size_t keep) {
  std::size_t n = 0;
  const bool ended = read_to_nul(f, [&](const char* p, std::size_t len) {
    const std::size_t k = std::min(len, keep - n);
    std::memcpy(dst + n, p, k);
    n += k;
  });
  dst[n] = '\0';
  return ended;
}

pkt_text_status read_pkt_text(std::FILE* f, char* dst, std::size_t limit) {
  // n characters kept so far; past the limit the rest is only skipped. The
  // NUL counts as a character: a text of exactly `limit` characters is too long.
  std::size_t n = 0;
  bool overflow = false;
  const bool ended = read_to_nul(f, [&](const char* p, std::size_t len) {
    while (len > 0 && !overflow) {
      if (n == limit) {
        overflow = std::find_if(p, p + len, [](char c) { return c != 0x1A; }) != p + len;
        return;
      }
      const std::size_t k = std::min(len, limit - n);
      std::memcpy(dst + n, p, k);
      n += drop_eof_marks(dst + n, k);
      p += k;
      len -= k;
    }
  });
  if (!ended) {
    dst[n < limit ? n : limit - 1] = '\0';
    return pkt_text_status::eof;
  }
  if (overflow || n == limit) {
    dst[limit - 1] = '\0';
    return pkt_text_status::too_long;
  }
  dst[n] = '\0';
  return pkt_text_status::ok;
}

bool write_pkt_header(std::FILE* f, const pkt_header& h) {
  const auto b = encode_pkt_header(h);
  return std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

bool write_pkt_msg_header(std::FILE* f, const pkt_msg_header& h) {
  const auto b = encode_pkt_msg_header(h);
  return std::fwrite(b.data(), 1, b.size(), f) == b.size();
}

bool write_pkt_string(std::FILE* f, const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  return std::fwrite(s, 1, n, f) == n;
}

bool write_pkt_message(std::FILE* f, const pkt_msg_header& h, const char* date, const char* to,
                       const char* from, const char* subject, const char* text) {
  bool ok = write_pkt_msg_header(f, h);
  ok = write_pkt_string(f, date) && ok;
  ok = write_pkt_string(f, to) && ok;
  ok = write_pkt_string(f, from) && ok;
  ok = write_pkt_string(f, subject) && ok;
  ok = write_pkt_string(f, text) && ok;
  return ok;
}

bool write_pkt_end(std::FILE* f) {
  const uint8_t zero[2] = {0, 0};
  return std::fwrite(zero, 1, 2, f) == 2;
}

namespace {

// Reads a NUL-terminated string at *pos; false when the data ends first.
bool take_string(std::span<const uint8_t> data, std::size_t* pos, std::string* out) {
  const std::size_t start = *pos;
  for (std::size_t i = start; i < data.size(); ++i) {
    if (data[i] == 0) {
      out->assign(reinterpret_cast<const char*>(data.data()) + start, i - start);
      *pos = i + 1;
      return true;
    }
  }
  out->assign(reinterpret_cast<const char*>(data.data()) + start, data.size() - start);
  *pos = data.size();
  return false;
}

}  // namespace

pkt_contents parse_packet(std::span<const uint8_t> data) {
  pkt_contents c;
  if (data.size() < kPktHeaderSize) {
    c.status = pkt_parse_status::short_header;
    c.end_offset = data.size();
    return c;
  }
  std::array<uint8_t, kPktHeaderSize> hb{};
  std::memcpy(hb.data(), data.data(), hb.size());
  c.header = decode_pkt_header(hb);
  std::size_t pos = kPktHeaderSize;
  for (;;) {
    if (pos == data.size()) {
      c.status = pkt_parse_status::no_end_mark;
      break;
    }
    if (data.size() - pos < 2) {
      c.status = pkt_parse_status::cut_in_msg_header;
      break;
    }
    if (data[pos] == 0 && data[pos + 1] == 0) {
      pos += 2;
      c.status = pkt_parse_status::ok;
      break;
    }
    if (data.size() - pos < kPktMsgHeaderSize) {
      c.status = pkt_parse_status::cut_in_msg_header;
      break;
    }
    pkt_message m;
    m.offset = pos;
    std::array<uint8_t, kPktMsgHeaderSize> mb{};
    std::memcpy(mb.data(), data.data() + pos, mb.size());
    m.header = decode_pkt_msg_header(mb);
    pos += kPktMsgHeaderSize;
    std::string* fields[] = {&m.date, &m.to, &m.from, &m.subject, &m.text};
    bool complete = true;
    for (std::string* field : fields) {
      if (!take_string(data, &pos, field)) {
        complete = false;
        break;
      }
    }
    if (!complete) {
      c.status = pkt_parse_status::cut_in_string;
      c.messages.push_back(std::move(m));
      break;
    }
    c.messages.push_back(std::move(m));
  }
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
  return "unknown";
}
