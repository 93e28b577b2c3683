// Closing the run's outbound packets: each open packet of the run's list
// (packets.h, export.h) gets its end mark and its final ".PKT" name, is packed by
// its node's archiver into the node's mail bundle of the day in outbound_path,
// and the bundle (or, for a NONE node, the packet) is announced to the mailer
// by a FrontDoor file-attach message in fdnet_path.
//
// The attach message record is fidonet/attach.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fidonet/attach.h"
#include "mervask/bundle_name.h"
#include "platform/dos/dos.h"

// The header of a new attach message from the own address (own_zone, own_net,
// own_node) to dest_net/dest_node in the own zone, dated when. nullopt when
// subject does not fit its 71 characters: a cut path would attach the wrong
// file.
std::optional<fido_msg_header> make_attach_header(const std::string& subject, int16_t dest_net,
                                                  int16_t dest_node, int16_t own_zone,
                                                  int16_t own_net, int16_t own_node,
                                                  const dos::DateTime& when);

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
// later each try. Names in taken (chosen for other packets of the same closing,
// not yet given) count as used too.
std::string final_packet_name(const std::string& dir, const std::string& working,
                              const std::vector<std::string>& taken = {});

// Exit code of a run that left a finished packet for the next run (a PACK
// command that failed, an attach message that could not be written).
inline constexpr int kExitOutboundLeft = 12;

// Hands over, first, the packets an earlier run finished but did not hand
// over (the list of handover.h), then finishes, packs and announces every
// open packet of the run's list (see the top of this file); with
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
