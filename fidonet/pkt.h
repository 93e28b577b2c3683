// FidoNet type 2 packets: a 58-byte packet header, packed messages, and a
// 16-bit zero where the next message type would stand. Integers little-endian.
//
// Layer: fidonet/ includes base/ only.
//
// Packet header (pkt_header), 58 bytes:
//   offset size field
//    0      2   orig_node
//    2      2   dest_node
//    4      2   year
//    6      2   month (0..11 as we write it)
//    8      2   day
//   10      2   hour
//   12      2   minute
//   14      2   second
//   16      2   baud
//   18      2   pkt_type (2)
//   20      2   orig_net
//   22      2   dest_net
//   24      1   product_code   (see prodname)
//   25      1   product_rev
//   26      8   password (NUL-padded, not terminated when 8 long)
//   34      2   orig_zone
//   36      2   dest_zone
//   38     20   fill (the export writes zone copies at 46 and 48)
//
// Packed message header (pkt_msg_header), 14 bytes, followed by five
// NUL-terminated strings: date and time, to-name, from-name, subject, text.
//   offset size field
//    0      2   msg_type (0 ends the packet)
//    2      2   orig_node
//    4      2   dest_node
//    6      2   orig_net
//    8      2   dest_net
//   10      2   attribute
//   12      2   cost
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "packets are read on a little-endian host");

constexpr std::size_t kPktHeaderSize = 58;
constexpr std::size_t kPktMsgHeaderSize = 14;
// The program's own product code, written into outbound packets.
constexpr uint8_t kOwnProductCode = 0x62;

#pragma pack(push, 1)
struct pkt_header {
  uint16_t orig_node;
  uint16_t dest_node;
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t baud;
  uint16_t pkt_type;
  uint16_t orig_net;
  uint16_t dest_net;
  uint8_t product_code;
  uint8_t product_rev;
  char password[8];
  uint16_t orig_zone;
  uint16_t dest_zone;
  uint8_t fill[20];
};

struct pkt_msg_header {
  uint16_t msg_type;
  uint16_t orig_node;
  uint16_t dest_node;
  uint16_t orig_net;
  uint16_t dest_net;
  uint16_t attribute;
  uint16_t cost;
};
#pragma pack(pop)

static_assert(sizeof(pkt_header) == kPktHeaderSize);
static_assert(offsetof(pkt_header, orig_node) == 0);
static_assert(offsetof(pkt_header, dest_node) == 2);
static_assert(offsetof(pkt_header, year) == 4);
static_assert(offsetof(pkt_header, month) == 6);
static_assert(offsetof(pkt_header, day) == 8);
static_assert(offsetof(pkt_header, hour) == 10);
static_assert(offsetof(pkt_header, minute) == 12);
static_assert(offsetof(pkt_header, second) == 14);
static_assert(offsetof(pkt_header, baud) == 16);
static_assert(offsetof(pkt_header, pkt_type) == 18);
static_assert(offsetof(pkt_header, orig_net) == 20);
static_assert(offsetof(pkt_header, dest_net) == 22);
static_assert(offsetof(pkt_header, product_code) == 24);
static_assert(offsetof(pkt_header, product_rev) == 25);
static_assert(offsetof(pkt_header, password) == 26);
static_assert(offsetof(pkt_header, orig_zone) == 34);
static_assert(offsetof(pkt_header, dest_zone) == 36);
static_assert(offsetof(pkt_header, fill) == 38);

static_assert(sizeof(pkt_msg_header) == kPktMsgHeaderSize);
static_assert(offsetof(pkt_msg_header, msg_type) == 0);
static_assert(offsetof(pkt_msg_header, orig_node) == 2);
static_assert(offsetof(pkt_msg_header, dest_node) == 4);
static_assert(offsetof(pkt_msg_header, orig_net) == 6);
static_assert(offsetof(pkt_msg_header, dest_net) == 8);
static_assert(offsetof(pkt_msg_header, attribute) == 10);
static_assert(offsetof(pkt_msg_header, cost) == 12);

// Number of rows of the product-code table (codes 0 .. 138).
constexpr int kProductCount = 139;

// The product name of code in a static text that the next call overwrites;
// "Unknown" for a code the table does not hold.
const char* prodname(int code);

// ---- Byte encoding (explicit little-endian) --------------------------------

pkt_header decode_pkt_header(const std::array<uint8_t, kPktHeaderSize>& bytes);
std::array<uint8_t, kPktHeaderSize> encode_pkt_header(const pkt_header& h);
pkt_msg_header decode_pkt_msg_header(const std::array<uint8_t, kPktMsgHeaderSize>& bytes);
std::array<uint8_t, kPktMsgHeaderSize> encode_pkt_msg_header(const pkt_msg_header& h);

// The password field as text (at most 8 characters, up to its first NUL).
std::string pkt_password(const pkt_header& h);

// ---- Stream writers (false on a write error) --------------------------------

bool write_pkt_header(std::FILE* f, const pkt_header& h);
bool write_pkt_msg_header(std::FILE* f, const pkt_msg_header& h);
// The text and its terminating NUL.
bool write_pkt_string(std::FILE* f, const char* s);
// Header, then date, to-name, from-name, subject and text, each NUL-terminated.
bool write_pkt_message(std::FILE* f, const pkt_msg_header& h, const char* date, const char* to,
                       const char* from, const char* subject, const char* text);
// The 16-bit zero that ends a packet.
bool write_pkt_end(std::FILE* f);

// ---- Building a message once for several packets ---------------------------

// Where the destination node and net stand in a packed-message header.
inline constexpr std::size_t kPktMsgDestNodeAt = 4;
inline constexpr std::size_t kPktMsgDestNetAt = 8;

// Appends to out the bytes write_pkt_message writes: the packed-message header,
// then date, to-name, from-name, subject and text, each followed by a NUL.
// The texts must hold no NUL.
void append_pkt_message(std::string& out, const pkt_msg_header& h, std::string_view date,
                        std::string_view to, std::string_view from, std::string_view subject,
                        std::string_view text);

// ---- Readers over bytes (the tosser, cvtool, tests, fuzzing) ---------------
//
// Every reader takes the packet's bytes as a span and never reads out of
// bounds. The tosser walks a packet message by message with read_pkt_message;
// parse_packet is that same walk collected into one value.

// true, with h decoded from the first 58 bytes, when data holds them all.
bool read_pkt_header(std::span<const uint8_t> data, pkt_header& h);

// One packed message as it stands in the packet: the strings are views of the
// packet's bytes up to their NUL, not cut; the text keeps its 0x1A bytes.
struct pkt_message_view {
  std::size_t offset = 0;  // of its packed-message header
  pkt_msg_header header{};
  std::string_view date, to, from, subject, text;
};

enum class pkt_next {
  message,            // a whole message; pos is now just past its text's NUL
  end_mark,           // the 16-bit zero; pos is now past it
  end_of_data,        // no byte left at pos
  cut_in_msg_header,  // fewer than 2 bytes, or a non-zero type and fewer than 14
  cut_in_names,       // no NUL after the date, to-, from-name or subject
  cut_in_text,        // no NUL after the text
};

// Reads what stands at pos in data (pos at or after the packet header). A cut
// message leaves pos at the end of data and m holding what could be read of
// it (the strings past the cut empty); end_of_data and cut_in_msg_header leave
// pos where it was.
pkt_next read_pkt_message(std::span<const uint8_t> data, std::size_t& pos, pkt_message_view& m);

// Copies s, cut to its first `keep` characters, into dst, NUL-terminated.
// REQUIRES: dst holds keep + 1 bytes.
void copy_pkt_string(std::string_view s, char* dst, std::size_t keep);

enum class pkt_text_status { ok, too_long };
// Copies a message text into dst dropping every byte 0x1A. At most `limit`
// bytes (NUL included) are stored: a text of `limit` or more characters after
// the drop is too long, and dst then holds its first limit - 1 characters.
// REQUIRES: dst holds limit bytes, limit >= 1.
pkt_text_status copy_pkt_text(std::string_view text, char* dst, std::size_t limit);

// ---- Whole-packet parser over bytes -----------------------------------------

struct pkt_message {
  std::size_t offset = 0;  // of its packed-message header
  pkt_msg_header header{};
  // The strings as stored, up to their NUL, not cut; the text keeps 0x1A bytes.
  std::string date, to, from, subject, text;
};

enum class pkt_parse_status {
  ok,                 // ended by the 16-bit zero
  no_end_mark,        // ended at a message boundary without the zero
  short_header,       // fewer than 58 bytes
  cut_in_msg_header,  // the file ends inside a packed-message header
  cut_in_string,      // the file ends before a string's NUL
};

struct pkt_contents {
  pkt_header header{};
  std::vector<pkt_message> messages;
  pkt_parse_status status = pkt_parse_status::ok;
  std::size_t end_offset = 0;  // where reading stopped
};

// Reads a whole packet. Never reads out of bounds; a cut packet keeps the
// messages read before the cut and, when cut inside a string, the cut message
// with what could be read of it.
pkt_contents parse_packet(std::span<const uint8_t> data);

// A short description of status ("cut short inside a message header", ...).
const char* pkt_parse_status_text(pkt_parse_status status);
