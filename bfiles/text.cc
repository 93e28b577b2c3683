/*
 * Keeps MSGTXT.CV open through one position block and the shared text_info and text_keys buffers.
 * call runs every operation with text_info as the record buffer. get_text positions on a message's
 * first piece, and get_next_text walks on from there, so it needs an earlier get_text or
 * get_next_text on the same message. insert_message_text cuts a text into pieces for insert_text,
 * and read_message_text joins them back.
 */
#include "bfiles/text.h"

#include <algorithm>
#include <cstring>

#include "bfiles/btrfile.h"
#include "bfiles/console.h"
#include "bfiles/dberror.h"
#include "bfiles/host.h"
#include "bfiles/turcbtrv.h"
#include "platform/recman/recman.h"

unsigned char text_pos[128];
text_rec text_info;
char text_keys[255];
uint16_t text_sz;
bool text_open = false;

namespace {

int16_t call(int op, int key) {
  // BTRV leaves the moved length here, so it is set back to 3,575 before each call.
  text_sz = sizeof(text_rec);
  return BTRV(op, text_pos, &text_info, &text_sz, text_keys, key);
}

int16_t stored(int16_t status) {
  dmstatus = status;
  return status;
}

void key_number(uint32_t n) {
  std::memset(text_keys, 0, sizeof text_keys);
  // The number, little-endian as in the record, fills the first 4 bytes of a zeroed key buffer for
  // key 0.
  std::memcpy(text_keys, &n, sizeof n);
}

}  // namespace

int16_t open_text(const char* path) {
  if (text_open) return 0;
  int16_t st = btrfile::open(text_pos, &text_info, sizeof(text_rec), path);
  text_sz = sizeof(text_rec);
  if (st == 0) text_open = true;
  return st;
}

int16_t close_text() {
  int16_t st = btrfile::close(text_pos);
  text_open = false;
  return st;
}

int16_t create_text(const char* path) {
  using namespace recman;
  int16_t st = btrfile::create(
      text_pos, path, sizeof(text_rec), 3584, 1,
      {{1, 4, kKeyDuplicates | kKeyModifiable | kKeyExtendedType, kTypeUnsignedBinary}});
  if (st != 0) {
    validate_path(path);
  } else {
    bfiles::log("text File: %s CREATED ", path);
  }
  return st;
}

int16_t insert_text(uint32_t msg_number, text_rec& rec, std::size_t piece_length) {
  int16_t st;
  if (piece_length > MSG_TEXT_PIECE) {
    // A longer piece would leave no room for the NUL readers rely on.
    st = recman::kInvalidRecordLength;
  } else {
    rec.msg_number = msg_number;
    // Clearing text_info first makes every byte after the piece zero; with 3,571 bytes of msg_text
    // and at most 3,570 copied, a NUL always follows.
    std::memset(&text_info, 0, sizeof text_info);
    text_info.msg_number = msg_number;
    std::memcpy(text_info.msg_text, rec.msg_text, piece_length);
    st = call(recman::kInsert, 0);
  }
  if (st != 0) console_printf("Error on Insert text dmstatus: %d", st);
  return st;
}

int16_t get_text(uint32_t msg_number) {
  key_number(msg_number);
  return stored(call(recman::kGetEqual, 0));
}

int16_t get_next_text(uint32_t msg_number) {
  // The look past a message's last piece is by key alone: reading the next
  // message's first piece whole, to find it is another's, was half of a
  // scan's text reads. Only a piece of this message is then read whole.
  int16_t st = stored(call(recman::kGetNext + recman::kKeyOnlyBias, 0));
  if (st != 0) return st;
  uint32_t next = 0;
  // The key-only read leaves the next record's key in text_keys; its first 4 bytes are that
  // record's message number.
  std::memcpy(&next, text_keys, sizeof next);
  if (next != msg_number) return 4;
  // The key-only step moved the position without reading data; stepping back and reading forward
  // fetches that same record whole into text_info.
  st = stored(call(recman::kGetPrevious + recman::kKeyOnlyBias, 0));
  if (st == 0) st = stored(call(recman::kGetNext, 0));
  if (st == 0 && text_info.msg_number != msg_number) return 4;
  return st;
}

int16_t delete_text(uint32_t msg_number) {
  int16_t st = get_text(msg_number);
  if (st != 0) return st;
  for (;;) {
    // Delete removes the record the last get_text positioned on; get_text then finds the message's
    // next remaining piece, until 4 or 9 says none is left.
    st = call(recman::kDelete, 0);
    if (st != 0) return st;
    st = get_text(msg_number);
    if (st == 4 || st == 9) return 0;
    if (st != 0) return st;
  }
}

uint32_t text_record_count(std::size_t length) {
  // Example: length 5,000 gives 5,002 / 3,570 + 1 = 2 records; length 0 gives 1.
  return static_cast<uint32_t>((length + 2) / MSG_TEXT_PIECE + 1);
}

int16_t insert_message_text(uint32_t msg_number, const char* text, std::size_t length,
                            uint32_t* records) {
  uint32_t count = text_record_count(length);
  if (records) *records = count;
  // The text and its NUL, cut into pieces; the piece past the text is zeros.
  static text_rec piece;
  std::size_t total = length + 1;
  for (uint32_t i = 0; i < count; ++i) {
    std::size_t start = static_cast<std::size_t>(i) * MSG_TEXT_PIECE;
    // n counts the piece's bytes including the NUL, while from_text leaves the NUL out and the
    // memset supplies it. Example: length 5,000 (total 5,001): piece 0 takes 3,570 text bytes;
    // piece 1 has n 1,431 and from_text 1,430, and its last byte is the zero.
    std::size_t n = start < total ? std::min(MSG_TEXT_PIECE, total - start) : 0;
    std::memset(&piece, 0, sizeof piece);
    std::size_t from_text = start < length ? std::min(n, length - start) : 0;
    std::memcpy(piece.msg_text, text + start, from_text);
    int16_t st = insert_text(msg_number, piece, n);
    if (st != 0) return st;
  }
  return 0;
}

int16_t read_message_text(uint32_t msg_number, std::string& out) {
  out.clear();
  int16_t st = get_text(msg_number);
  if (st != 0) return st;
  for (;;) {
    // strnlen stops at the piece's NUL and never reads past the 3,571-byte field.
    out.append(text_info.msg_text, strnlen(text_info.msg_text, sizeof text_info.msg_text));
    st = get_next_text(msg_number);
    // 4 (a piece of another message) or 9 ends the text normally; any other status is passed on.
    if (st == 4 || st == 9) return 0;
    if (st != 0) return st;
  }
}
