// SEEN-BY and PATH lines of the current echomail message.
//
// Texts are NUL-terminated; lines end in CR, possibly followed by LF. Entries
// are "net/node" or a bare "node" of the net of the entry before it (net
// elision), read as signed 16-bit numbers. Keywords are found by plain,
// case-sensitive substring search.
//
// Each works on the message it is given (mervask/msgbuf.h): its text,
// first_seen_by, the two SEEN-BY work areas, last_net, where_to_add1/2
// (the caller's current message). A SEEN-BY section never grows past
// 4,095 characters, nor text past 33,279 characters: a change that would
// is refused, logged, and leaves the text as it was.
#pragma once

#include <cstdint>
#include <vector>

struct current_message;

// 1 when net/node stands in a PATH line of text, else 0. An entry that
// reads as neither net/node nor node ends the search with 0. Lines are read
// whole, however long (an entry cut at a fixed width could match wrongly).
int checkpath(const current_message& msg, int16_t net, int16_t node);

// 1 when net/node stands in a SEEN-BY line from first_seen_by on, else 0
// (0 when first_seen_by is not set).
int checkseenby(const current_message& msg, int16_t net, int16_t node);

// The entries checkseenby looks through, in order (up to the first that does
// not read as an address), so a message checked against several links is
// read once; seen_in answers as checkseenby would.
struct seen_entry {
  int16_t net, node;
};
void seenby_entries(const current_message& msg, std::vector<seen_entry>& out);  // out cleared first
bool seen_in(const std::vector<seen_entry>& entries, int16_t net, int16_t node);

// Copies seenby1 into seenby2 and finds where net/node
// belongs in sorted order: the returned pointer (into seenby2) is the
// entry the address goes in front of, or the CR ending the last SEEN-BY line
// (or the end of the text). *line_start receives the "SEEN-BY" of that line.
// nullptr when an entry cannot be read. Updates last_net.
char* find_net(current_message& msg, int16_t net, int16_t node, char** line_start);

// Inserts net/node at its sorted place in the SEEN-BY section held in
// seenby1. 1 on success; 0 after logging "Could not find position to
// add seenby #%d" (mtotal), or when the section would outgrow 4,095 characters
// (logged too). On 0 the section is unchanged.
int add_to_seenby(current_message& msg, int16_t net, int16_t node);

// Rewraps the SEEN-BY lines in seenby1 at 70 columns when every
// SEEN-BY line ends in CR LF (or the last one ends the text); otherwise, or when
// an entry cannot be read, the section stays exactly as it was. Answers 0.
int split_seenbys(current_message& msg);

// Appends net/node to the last PATH line from first_seen_by on, or adds a new
// "\x01PATH: " line after the LF of the last SEEN-BY line. Clears
// seenby1 and 2. 1 on success, 0 (logged, text unchanged) when
// text would overflow.
int add_to_path(current_message& msg, int16_t net, int16_t node);

// Builds in seenby1 the SEEN-BY section held in seenby2
// with every SEEN-BY line behind a single 0x01 byte; the lines that follow come
// along unchanged. 1 on success; 0 when the result would outgrow 4,095
// characters (logged; seenby1 then holds the section unhidden).
int hide_seenbys(current_message& msg);

// Copies the text from `from` to its end into the work area `area`
// (kSeenbyAreaSize bytes). 1 on success; 0 when it is longer than 4,095
// characters (logged; area left empty).
int load_seenby_section(char* area, const char* from);
