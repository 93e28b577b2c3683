// Closing the run's outbound packets: each packet of the list headed by
// pktused (export.h) gets its end mark and its final ".PKT" name, is packed by
// its node's archiver into the node's mail bundle of the day in outbound_path,
// and the bundle (or, for a NONE node, the packet) is announced to the mailer
// by a FrontDoor file-attach message in fdnet_path.
//
// An attach message is a stored FidoNet message "<n>.MSG": the 190-byte header
// below, then the text, here two zero bytes. 16-bit fields little-endian;
// texts NUL-terminated, the rest of each field zero.
//
//   offset size field        value written
//    0     36   from_name    "Mervask"
//   36     36   to_name      "Sysop"
//   72     72   subject      full path of the bundle (of the packet for NONE)
//  144     20   date         make_fido_date of now
//  164      2   times_read   0
//  166      2   dest_node    the packet's node
//  168      2   orig_node    own node
//  170      2   cost         0
//  172      2   orig_net     own net
//  174      2   dest_net     the packet's net
//  176      2   dest_zone    own zone
//  178      2   orig_zone    own zone
//  180      2   dest_point   0
//  182      2   orig_point   0
//  184      2   reply_to     0
//  186      2   attribute    0x0091: private, file attached, kill when sent
//  188      2   next_reply   0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/dos.h"

#pragma pack(push, 1)
struct fido_msg_header {
  char from_name[36];
  char to_name[36];
  char subject[72];
  char date[20];
  uint16_t times_read;
  uint16_t dest_node;
  uint16_t orig_node;
  uint16_t cost;
  uint16_t orig_net;
  uint16_t dest_net;
  uint16_t dest_zone;
  uint16_t orig_zone;
  uint16_t dest_point;
  uint16_t orig_point;
  uint16_t reply_to;
  uint16_t attribute;
  uint16_t next_reply;
};
#pragma pack(pop)

inline constexpr std::size_t kFidoMsgHeaderSize = 190;
static_assert(sizeof(fido_msg_header) == kFidoMsgHeaderSize);
static_assert(offsetof(fido_msg_header, from_name) == 0);
static_assert(offsetof(fido_msg_header, to_name) == 36);
static_assert(offsetof(fido_msg_header, subject) == 72);
static_assert(offsetof(fido_msg_header, date) == 144);
static_assert(offsetof(fido_msg_header, times_read) == 164);
static_assert(offsetof(fido_msg_header, dest_node) == 166);
static_assert(offsetof(fido_msg_header, orig_node) == 168);
static_assert(offsetof(fido_msg_header, cost) == 170);
static_assert(offsetof(fido_msg_header, orig_net) == 172);
static_assert(offsetof(fido_msg_header, dest_net) == 174);
static_assert(offsetof(fido_msg_header, dest_zone) == 176);
static_assert(offsetof(fido_msg_header, orig_zone) == 178);
static_assert(offsetof(fido_msg_header, dest_point) == 180);
static_assert(offsetof(fido_msg_header, orig_point) == 182);
static_assert(offsetof(fido_msg_header, reply_to) == 184);
static_assert(offsetof(fido_msg_header, attribute) == 186);
static_assert(offsetof(fido_msg_header, next_reply) == 188);

inline constexpr uint16_t kMsgPrivate = 0x0001;
inline constexpr uint16_t kMsgFileAttached = 0x0010;
inline constexpr uint16_t kMsgKillSent = 0x0080;
inline constexpr uint16_t kAttachAttributes = kMsgPrivate | kMsgFileAttached | kMsgKillSent;

// Bundle counters per node and weekday: 1..9, then a..f.
inline constexpr int kBundleCounterMax = 15;

// The 190 header bytes, and back (explicit little-endian).
std::array<uint8_t, kFidoMsgHeaderSize> encode_fido_msg_header(const fido_msg_header& h);
fido_msg_header decode_fido_msg_header(const std::array<uint8_t, kFidoMsgHeaderSize>& bytes);

// The header of a new attach message from the own address (own_zone, own_net,
// own_node) to dest_net/dest_node in the own zone, dated when. nullopt when
// subject does not fit its 71 characters: a cut path would attach the wrong
// file.
std::optional<fido_msg_header> make_attach_header(const std::string& subject, int16_t dest_net,
                                                  int16_t dest_node, int16_t own_zone,
                                                  int16_t own_net, int16_t own_node,
                                                  const dos::DateTime& when);

// The bundle name of the try counter (1..15): "%04x%04x.%s%d" for 1, then
// "%04x%04x.%s%x", of the net and node differences as unsigned 16-bit numbers
// and days[weekday].
std::string bundle_name(int16_t dest_net, int16_t dest_node, int16_t own_net, int16_t own_node,
                        int weekday, int counter);

// The first bundle name for the node and weekday that no file in dir has
// (names compared case-blind). When all 15 are taken the last one is answered
// and *all_taken is set (when given), so the packet joins that bundle.
std::string free_bundle_name(const std::string& dir, int16_t dest_net, int16_t dest_node,
                             int16_t own_net, int16_t own_node, int weekday,
                             bool* all_taken = nullptr);

// The bundle name for dest_net/dest_node today, from mailcfg's own address and
// outbound_path; when all 15 are taken it logs so and answers the last. A
// static buffer that the next call overwrites.
const char* mkarcname(int16_t net, int16_t node);

// The highest number among the "*.msg" files of dir (case-blind; the decimal
// value of the name up to its point) plus 1; 1 when there are none. Every
// such name counts, readable or not, so no message is ever overwritten.
int next_msg_number(const std::string& dir);

// Writes a new attach message into dir, numbered next_msg_number or, should
// that name appear meanwhile, the next free one above; the file is created
// exclusively, never over another. Answers the path written, or nullopt with
// *tried set to the path that could not be created.
std::optional<std::string> write_attach_message(const std::string& dir, const fido_msg_header& h,
                                                std::string* tried = nullptr);

// Today's bundle for net/node announced in dir: the first "*.msg" (case-blind,
// in name order) that can be opened for reading and writing, holds a whole
// header with the file-attached bit and that destination net and node, and
// whose subject has a word that mailfile (w_arc.h) takes for a mail-bundle name
// of today's day code. Answers that word (the bundle path as written).
std::optional<std::string> find_todays_bundle(const std::string& dir, int16_t net, int16_t node);

// The final name of a packet whose working name is working (e.g.
// "0e05211b.$$$"): the same name ending in "PKT". When a file of that name is
// already in dir (case-blind), the next free name of the same time-of-day
// scheme ("%02x%02x%02x%02x" of hour, minute, second, hundredths), a hundredth
// later each try.
std::string final_packet_name(const std::string& dir, const std::string& working);

// Exit code of a run that left a finished packet for the next run (a PACK
// command that failed, an attach message that could not be written).
inline constexpr int kExitOutboundLeft = 12;

// Hands over, first, the packets an earlier run finished but did not hand
// over (the list of handover.h), then finishes, packs and announces every
// packet of the list headed by pktused (see the top of this file); with
// neither it shows and writes nothing. Stale temporary files of a killed
// archiver in outbound_path are removed first. Runs from endmervask, after the
// message base is closed. A node without forward record and without the 0:0/0
// default, or whose archiver has no PACK command, ends the program with exit
// code 10; packets not yet handed over stay as ".PKT" files, listed for the
// next run. A PACK command that fails, or an attach message that cannot be
// written, is logged and lights the Errors lamp; the packet stays as ".PKT",
// listed, and is not packed into an unannounced bundle. Returns 0 when every
// packet was handed over, else kExitOutboundLeft.
int closepackets();
