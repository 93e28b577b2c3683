// Outbound export: sends the current message (msgbuf.h) on to the nodes of its
// area that do not have it yet, one outbound packet per destination and run.
//
// The packet list (packets.h): one packet_status record per destination met
// in this run, in the order first met. The list starts empty and only grows,
// but for cut_back_packets; the records live until the program ends.
//
// While open, a packet is the file outbound_path + name, named
// "%02x%02x%02x%02x.$$$" from the hour, minute, second and hundredths when it
// was opened (the next free hundredth when that name is taken, so no file is
// ever overwritten). It holds its 58-byte header and every message written so
// far, but NOT the 16-bit zero that ends a packet: the closing step
// (closepackets) walks the list, and for each record with a stream writes the
// end mark, closes the stream and gives the file its final name (storing the
// full path in name). Streams are fully buffered; a record's stream position
// is the end of its data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fidonet/pkt.h"
#include "mervask/packets.h"

struct current_message;

// Exports msg, the current message of area (the caller filled text, timedate,
// to_user, from_user, subject; mh is its packed-message header). Targets are the
// area's links not named in its SEEN-BY lines (the first 254; more are logged
// once). SEEN-BY gets the targets and the own address, PATH the own address,
// then one copy goes to each target's packet. A SCAN with no target leaves the
// text alone; a TOSS still adds the own address (for the stored copy). Answers
// the number of packets written to. An area record that cannot be read ends
// the run ("Error on get area").
int writeforwardmsg(current_message& msg, uint32_t area, const pkt_msg_header& mh);

// Appends msg, the current message, to the packet for net/node, opening it (with
// its header for zone; the password of the node's "PW" in MERVASK.FWD) on
// first use; a later message for net/node in another zone shares that packet.
// mh's destination is replaced by the packet's, unless keep_destination
// (netmail routed through another node names its final node). The text goes
// out with every CR LF turned into CR (peers end lines in CR alone; the text
// is left as it is). Failure to create the file or to write ends the run with
// exit code 1. Answers 1.
int msgtopacket(const current_message& msg, const pkt_msg_header& mh, int16_t net, int16_t node,
                int16_t zone, bool keep_destination = false);

// Remembers where every open packet stands (its mark), so that the work of one
// inbound packet can be taken back.
void mark_packets();
// Takes back everything written since mark_packets: each packet is cut back to
// its mark; a packet opened since is removed from the list and its file
// deleted. Never ends the program.
void cut_back_packets();
// Flushes every open packet. A write error ends the run: "Error writing
// outbound packet '%s'" on the screen and in the log, alert, exit code 1.
void flush_packets();

// The header of a new outbound packet to zone:net/node, made now: the table of
// the export step (own node and net, destination, date with month 0..11, type
// 2, product 0x62, own zone at 34 and 46, the destination zone at 36 and 48)
// with password (up to 8 characters).
pkt_header make_outbound_header(int16_t dest_zone, int16_t dest_net, int16_t dest_node,
                                const char* password);

// text with every CR LF pair turned into CR; nothing else changes.
std::string outbound_text(const char* text);
// The same, appended to out.
void append_outbound_text(std::string& out, std::string_view text);
