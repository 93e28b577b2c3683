// MSGINFO.CV: the plain 12-byte file that hands out message numbers. Whoever
// takes a number holds it open with deny-read-write sharing (an exclusive lock)
// from open_info to close_info, so programs sharing a message base never give
// two messages one number.
//
// info_rec, 12 bytes, unsigned 32-bit little-endian each, no header:
//   offset  size  field
//        0     4  high_msg_number  last number handed out (0 = none)
//        4     4  low_msg_number   first number handed out (0 until then)
//        8     4  msg_total        messages numbered
// A new or empty file counts as all zero when first opened after setup_info.
//
// Taking a number: open_info; ++high_msg_number is the number; low_msg_number
// set to it when 0; ++msg_total; update_info; close_info. take_msg_number does
// exactly that.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct info_rec {
  uint32_t high_msg_number;
  uint32_t low_msg_number;
  uint32_t msg_total;
};
#pragma pack(pop)

static_assert(sizeof(info_rec) == 12);
static_assert(offsetof(info_rec, high_msg_number) == 0);
static_assert(offsetof(info_rec, low_msg_number) == 4);
static_assert(offsetof(info_rec, msg_total) == 8);

// Room for a 79-character directory followed by "MSGINFO.CV".
extern char info_name[90];
extern int info_handle;  // -1 when closed
extern int info_sz;      // 12
extern info_rec info_info;

// info_name = dir + "MSGINFO.CV" (dir ends in "/"); info_sz = 12; info_info all
// zero. Returns 0, or 1 (info_name left empty) when the name does not fit.
int setup_info(const char* dir);
// Opens info_name read-write, created when missing, exclusively (retrying as
// opens does) and reads up to 12 bytes over info_info: the bytes not read keep
// the values info_info held before the read. Returns 0. On failure: dmstatus = 3, error_message =
// "Open Info failed(%d): %s", printed, logged and reported through dmerror as fatal.
int open_info();
int update_info();  // writes info_info at the start of the file; returns 0
int close_info();   // returns 0
// Writes a zero info_rec at the start of path (created when missing, not
// truncated, no lock). Returns 0; 1 when it cannot be opened; 2 on a short write.
int create_info(const char* path);

// open_info, the increments above, update_info, close_info; returns the number.
uint32_t take_msg_number();

// What the message base holds: its headers and their lowest and highest number.
struct base_numbers {
  uint32_t count = 0, low = 0, high = 0;
};

// The file set against the base. Damaged: the file is neither empty nor 12
// bytes, or its fields contradict each other (low above high, a number
// without a first or a first without a number, more messages than numbers),
// or it would hand out a number the base already has. fixed: msg_total is the
// base's count; high_msg_number stays unless damaged (then the base's
// highest); low_msg_number stays unless it is 0, above the base's lowest or
// above high (then the base's lowest). changed when fixed differs.
struct info_check {
  bool damaged = false;
  bool changed = false;
  info_rec fixed{};
};
info_check check_info(const info_rec& file, long file_bytes, const base_numbers& base);

// Sets MSGINFO.CV right by the message base (header_numbers), holding it
// exclusively throughout so nobody takes a number meanwhile; was receives
// what the file held. Answers the check; a file that cannot be opened (never
// fatal here) or a base that cannot be read leaves the file alone and answers
// nothing changed. REQUIRES: MSGHDR.CV open.
info_check reconcile_info(info_rec* was);
