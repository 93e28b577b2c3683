// Storing a message in the Corvane message base: the text in the form the BBS
// keeps it (SEEN-BY and AREA lines hidden behind 0x01, every line ending CR LF),
// a number from MSGINFO.CV, the area's counters, the text records and then the
// header record.
//
// The record writes go through the database layer and take part in whatever
// record-manager transaction the caller holds (the tosser holds one per inbound
// packet), so a message is either stored whole or, after an abort, not at all.
// Its number is taken from MSGINFO.CV outside any transaction: after an abort
// that number is simply never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bfiles/header.h"

// A stored text has at most this many characters (its NUL makes 33,278 bytes,
// below the 33,279 that the BBS's 33,280-byte buffers allow with room to spare).
inline constexpr std::size_t STORED_TEXT_MAX = 33277;

enum class stored_text_status {
  ok,
  too_long,               // the text itself outgrew the buffer
  too_long_with_seenbys,  // the text fit, the hidden SEEN-BY block did not
};

// Builds the stored text from body (the text before its first "SEEN-BY:") and
// hidden (the SEEN-BY section already hidden by hide_seenbys, with the PATH lines
// behind it; empty when the text had none): body + hidden, with the first
// "AREA:" anywhere in it turned into a hidden control line (a 0x01 right before
// it is not doubled) and a LF inserted after every CR not already followed by
// one. out receives at most STORED_TEXT_MAX characters; on a too_long answer its
// content is of no use.
stored_text_status make_stored_text(std::string_view body, std::string_view hidden,
                                    std::string& out);

// Splits a message text at its first "SEEN-BY:": *body_len is the length of the
// text before it, without a 0x01 byte right before it; *section is the offset
// of the "SEEN-BY:" (text.size() when there is none).
void split_at_seenby(std::string_view text, std::size_t* body_len, std::size_t* section);

// Maps the attribute word of a packed message into hdr.msg_attr / msg_attr2
// (OR-ed in, so the netmail bit the tosser set stays):
//   0x0001 private -> msg_attr 0x01      0x0002 crash         -> msg_attr2 0x08
//   0x0010 file    -> msg_attr2 0x04     0x0080 kill/sent     -> msg_attr2 0x01
//   0x1000 RRQ     -> msg_attr2 0x10     0x2000 is a receipt  -> msg_attr2 0x20
// Every other bit is dropped.
void map_attributes(uint16_t attr, header_rec& hdr);

// Records message msg_number in area area: last_msg = msg_number, first_msg set
// when 0, msg_count + 1, written back with update_areas (a failure is a fatal
// dmerror "Error on update area"). Answers 1, or 0 when no area has that number.
int msgtoarea(uint32_t area, uint32_t msg_number);

struct store_result {
  uint32_t msg_number = 0;
  bool area_found = true;  // msgtoarea found the area
};

// Stores a message whose text is already in stored form (length bytes, no NUL
// needed, at most STORED_TEXT_MAX): takes the next number from MSGINFO.CV,
// updates the area record (msgtoarea), inserts the text records and then hdr
// with area_number, msg_number and text_records filled in. Everything else in
// hdr (names, date, attributes, toss_time) is the caller's. Statuses other than
// 0 and 5 from the inserts end the program through dmerror ("Error on add text",
// "error on add header"). Shared by the tosser and `cvtool post`.
store_result store_records(uint32_t area, header_rec& hdr, std::string_view text);

// Batching, for the tosser's one transaction per inbound packet. Between
// begin_store_batch and end_store_batch, store_records takes its numbers from
// blocks reserved in MSGINFO.CV (one lock per block instead of one per
// message) and gathers each area's counters, which end_store_batch writes
// once per area (before the transaction ends) while giving back the numbers
// of the last block that were not used, when nobody took a number since.
// Numbers therefore stay unique across programs; a run that ends inside a
// batch leaves at most one block's numbers unused. abandon_store_batch forgets
// the gathered counters (their writes were aborted with the transaction).
void begin_store_batch();
void end_store_batch();
void abandon_store_batch();
bool store_batch_active();
// The number of the last message stored in the batch; 0 when none was.
uint32_t last_batch_number();
