// Mervask's status screen: the framed 80 x 25 display of the run's progress,
// its message line and the framed console windows that catch the archivers'
// output. Built by front_end; every other operation only changes cells (the
// kit paints them when a terminal is attached, see pacing.h).
//
// A batch run (screen_shown() false) has nobody to show the screen to: then
// no operation formats text or changes a cell, so the screen costs the toss
// nothing. Only the error colour of wprintf still reaches its console line.
// Tests that read the cells without a terminal keep them with
// keep_status_screen.
//
// Layout (rows/columns 0-based, window positions relative to the window):
//   zero  0-24 x 0-79   0x10  frame, edge columns 0xDE / 0xDD in 0x09, title
//   (bg)  1-23 x 1-78   0x7C  light-shade background
//   one   2-7  x 5-72   0x71  Mail Status, shadow 0x08
//   two   10-22 x 60-72 0x71  Stats (lamps), shadow 0x08
//   three 10-15 x 5-55  0x71  Packet Status, shadow 0x08
//   four  18-22 x 5-55  0x71  Efficiencies, shadow 0x08
//   five  24 x 1-78     0x10  message line, messages from column 25
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen/screen.h"

namespace mervask {

// Window handles of the status screen (0 before front_end).
extern screen::Handle zero, one, two, three, four, five;

// Builds the status screen. Paints it only when screen_shown() (pacing.h).
// A window that cannot be opened ends the program with exit code 1, silently.
void front_end();

// Puts one message on the message line: colour is the foreground (15
// progress, 12 error) on blue. Formats into 259 characters at most; a format
// that cannot be formatted ends the program with exit code 225. The line is
// cleared from column 25; a message longer than the rest of the line wraps at a
// blank and the one-line window scrolls, so the end of the message shows.
// Returns 0. (The program's own routine, not the wide-character one.)
int wprintf(int colour, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Value fields, written at their screen positions without changing the
// active window.
void _totalfile(uint16_t count);   // "%04d"  at 3,25 in 0x71
void _totalbyte(uint32_t count);   // "%-9ld" at 4,25 in 0x71
void _showfile(const char* name);  // "%-12s" at 3,56 in 0x74
// Cuts area, in the caller's buffer, to at most 16 characters, then shows it
// "%-15s" at 4,56 in 0x71, blanking the rest of the 16-column field. area
// must be a writable NUL-terminated text.
void _showarea(char* area);
void _showttlmsgs(uint16_t number);  // "%05d" at 5,56 in 0x71
// The name as given at 11,16 in 0x74; the rest of the 18-column field is
// blanked so a shorter name leaves no tail of a longer one.
void _product(const char* name);
void _showpktmsgs(uint16_t number);  // "%05d" at 12,16 in 0x71
void _showpkttoss(uint16_t count);   // "%05d" at 13,16 in 0x71
void _showpktfwd(uint16_t count);    // "%05d" at 11,47 in 0x71
void _showpktbad(uint16_t count);    // "%05d" at 12,47 in 0x71
void _showpktdupe(uint16_t count);   // "%05d" at 13,47 in 0x71

// Efficiencies, through window four (which becomes active), in 0x71.
void _pktmps(uint32_t rate);  // rate, "%05ld", at 2,15
void _pktmpm(uint32_t rate);  // rate x 60, "%05ld", at 2,41
// Rate graph: rate x 2 cells (at most 40, none for 0) of 0xB2 in 0x7E at 3,5.
void _pktmpsgraph(uint32_t rate);
// Puts the rate graph out: 40 x 0xB0 in 0x71 at 3,5.
void _resetpktgraph();

// Progress bars, repainted only when their length changes. _batchstatus gets
// the bytes of finished packets plus the offset in the current one against the
// total of all packets (40 cells at 6,27); _pktstatus the offset in the
// current packet against its size (37 cells at 14,17). Both in 0xB2 / 0x7E.
// A total of 0 draws nothing.
void _batchstatus(uint32_t done, uint32_t total);
void _pktstatus(uint32_t done, uint32_t total);
// Empties the packet bar and forgets its length, so the next packet's bar is
// painted from its first call on.
void _resetpktstat();

// Lamps of the Stats panel: non-zero lights the lamp (0xFE in 0x7C), 0 puts
// it out (0x70). Through window two, which becomes active.
void _toss(int flag);      // row 2, Tossing
void _scan(int flag);      // row 3, Scanning
void _dupe(int flag);      // row 4, Dupe(s)
void _badecho(int flag);   // row 5, BadEcho
void _passthru(int flag);  // row 6, PassThru
void _forward(int flag);   // row 7, Forward
void _error(int flag);     // row 11, Errors

// The framed console window at the bottom of the screen (" Dos Window " while
// unpacking, " Archive Forward Packets " while packing): saves the whole
// screen and the cursor, draws a double-line frame over rows 14-23 in 0xF1
// with title on its top row in 0xF4 at column (80 - 1 - length) / 2 counted
// from 1 (32 for " Dos Window ", 26 for " Archive Forward Packets " counted from
// 0), and makes rows 15-22, columns 1-78 the output window in 0xF4. Opening
// while one is open closes that one first. The callers' pauses (before the
// window closes, after the screen is back) are theirs: pause_for_operator.
void open_dos_window(std::string_view title);
// Writes a child program's output (UTF-8 or plain bytes) into the output
// window: it scrolls there and never reaches the status screen.
void dos_window_output(std::string_view bytes);
// Makes the whole screen the output window again in 0x0F and puts back the
// saved screen and cursor. Does nothing when no console window is open.
void close_dos_window();
bool dos_window_open();

// End of the session: closes every window and puts the terminal back.
void end_screen();

// Tests: forgets the remembered bar lengths and the window handles.
void reset_status_screen();
// Tests: keeps the status screen's cells in batch mode as well (nothing is
// painted without a terminal), so they can be read.
void keep_status_screen(bool keep);

}  // namespace mervask
