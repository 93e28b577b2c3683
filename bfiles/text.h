// MSGTXT.CV: the texts of all stored messages, cut into pieces.
//
// text_rec, 3575 bytes:
//   offset  size  field
//        0     4  msg_number   unsigned 32-bit little-endian; key 0 (duplicates)
//        4  3571  msg_text     one piece of at most MSG_TEXT_PIECE bytes, zeros after
//
// A text of L bytes and its terminating NUL are cut in order into pieces of
// MSG_TEXT_PIECE bytes: (L + 2) / 3570 + 1 records, the last holding what
// remains (possibly nothing). Every msg_text is therefore a NUL-terminated
// string; the message is the concatenation of them in record order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t MSG_TEXT_PIECE = 3570;

#pragma pack(push, 1)
struct text_rec {
  uint32_t msg_number;
  char msg_text[3571];
};
#pragma pack(pop)

static_assert(sizeof(text_rec) == 3575);
static_assert(offsetof(text_rec, msg_number) == 0);
static_assert(offsetof(text_rec, msg_text) == 4);

extern unsigned char text_pos[128];
extern text_rec text_info;
extern char text_keys[255];
extern uint16_t text_sz;  // 3575 while open
extern bool text_open;

// All return the record-manager status; those marked * also store it in dmstatus.
int16_t open_text(const char* path);  // 0 at once when already open
int16_t close_text();
int16_t create_text(const char* path);  // replaces; leaves the file closed
// Sets rec.msg_number = msg_number and inserts a full record of it with the
// first piece_length bytes of rec.msg_text and zeros after. A piece_length above
// MSG_TEXT_PIECE is refused with status 28. Prints
// "Error on Insert text dmstatus: %d" on failure.
int16_t insert_text(uint32_t msg_number, text_rec& rec, std::size_t piece_length);
int16_t get_text(uint32_t msg_number);  // * first record of the message
// * Next record; 4 (dmstatus 0) when it belongs to another message, which is
// then not read (text_info keeps this message's last piece).
int16_t get_next_text(uint32_t msg_number);
// Deletes every record of the message: 0, or 4 when it has none.
int16_t delete_text(uint32_t msg_number);

// Number of records a text of length bytes takes: (length + 2) / 3570 + 1.
uint32_t text_record_count(std::size_t length);
// Inserts text (length bytes, no NUL needed) as its pieces with insert_text;
// *records = text_record_count(length). Returns the first non-zero status or 0.
int16_t insert_message_text(uint32_t msg_number, const char* text, std::size_t length,
                            uint32_t* records);
// Reads the whole text of a message (get_text, then get_next_text until 4 or 9)
// into out. Returns 0, or the status of get_text (4 when there is no text).
int16_t read_message_text(uint32_t msg_number, std::string& out);
