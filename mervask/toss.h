// The tosser: reads one FidoNet packet and deals with every message in it
// (area lookup or creation, bad echoes, duplicates, forwarding, storing).
//
// One inbound packet is one record-manager transaction: it begins when the
// packet's messages start and ends just before the packet file is deleted. A
// fatal end of the run in between (any exit while a packet is open) aborts
// it, cuts every outbound packet and the bad packet back to where they stood
// when the packet began, and leaves the packet file for the next run. A run
// killed outright leaves the message base as it was before the packet too
// (the record manager never committed it), so the next run stores each of the
// packet's messages exactly once. Message numbers drawn from MSGINFO.CV for an
// aborted packet are not used again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bfiles/areas.h"
#include "fidonet/pkt.h"
#include "mervask/toss_area.h"

// Longest area word kept from an "AREA:" line; the status display then cuts
// the area text to kAreaTextShown characters and everything after uses that.
inline constexpr std::size_t kAreaWordMax = 39;
inline constexpr std::size_t kAreaTextShown = 16;

// A message date as stored in the header.
struct msg_date {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};

// Reads a packed message's date text with the four patterns, in order:
//   "%s %d %s %d %d:%d"     weekday, day, month, year, hour, minute
//   "%d %s %d  %d:%d:%d"    day, month, year, hour, minute, second
//   "%d %s %d %d:%d:%d"     the same
//   "%d %s %d %d:%d"        day, month, year, hour, minute
// (a blank matches any amount of white space, ':' only itself). The month word
// is one of Jan..Dec in any case, exactly three letters. The year: more than
// two digits are taken as written; two digits (or one) below 80 are 20yy,
// 80..99 are 19yy; a year before 1992 or above 65535 is invalid. Day, hour,
// minute and second keep the low 8 bits of the number read; a pattern without
// seconds gives second 0. Answers true with out filled for a valid date.
bool parse_msg_date(std::string_view text, msg_date& out);

// 1..12 for "Jan".."Dec" (case-blind, exactly three letters), else 0.
int month_number(std::string_view word);

// When text begins with "AREA:" or 0x01 "AREA:" and a word follows on that
// line (after blanks or tabs), copies the word, cut to kAreaWordMax characters,
// into tag (kAreaWordMax + 1 bytes) and answers true; otherwise the message is
// netmail and false is answered.
bool read_area_tag(const char* text, char* tag);

// The packet password check: password is the header's 8-byte field, expected
// the "PW" of the origin node in MERVASK.FWD. Equal when their first 8
// characters match without regard to case.
bool packet_password_matches(const char (&password)[8], std::string_view expected);

// Tosses the packet file name (in the current directory) and deletes it.
// Failures to open it or fatal database errors end the program as the tosser
// always did; the transaction rules above apply. A packet whose origin has a
// "PW" in MERVASK.FWD and whose header password differs is renamed in place to
// end in ".sec" and logged ("password mismatch"); nothing of it is tossed.
// A bad-echo packet being retossed (retoss.h) is our own file: its header
// carries no password, and none is asked of it.
enum class packet_source { inbound, bad_echo };
void process_packet(const char* name, packet_source source = packet_source::inbound);

// True while an inbound packet's transaction is open (tests, the exit path).
bool packet_in_progress();
