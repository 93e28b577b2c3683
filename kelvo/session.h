// The converter's session: the screen, the menu, the CD-ROM prompt, the log
// window that receives all console output, and the orderly ends of the program.
//
// Exit codes: 0 Quit, menu left, Escape at a duplicate question, end of the
// conversion, background window not opened; 1 title box; 2 main box or its
// shadow; 3 message bar, data-entry failure; 4 fatal database error, FILES.RA
// not located or not opened; 6 log window; 7 console not redirected; 8 standard
// input or output is not a terminal.
#pragma once

#include <cstdint>

#include "kelvo/ending.h"
#include "platform/screen/screen.h"

inline constexpr int kExitNoTerminal = 8;

// Window handles, made by initialize.
extern screen::Handle zero;   // full-screen background
extern screen::Handle one;    // title box
extern screen::Handle two;    // main box
extern screen::Handle three;  // message bar

// The screen and cursor as the program found them.
extern screen::SavedScreen screen_buffer;
extern int cursor_x, cursor_y;

// The directory that holds the CD-ROM file lists ("" when none was given), and
// 1 when it is not empty after the prompt.
extern char cd_rom_directory[80];
extern int16_t cd_rom;

// The PC attribute for one of the program's attribute codes: 17..144 as filled
// by build_attr (16 x (background + 1) + foreground + 1), 1..16 the kit's
// defaults, 257, 258 and 271 the kit's own colours.
uint8_t attr(int code);
// Fills the attribute table for the codes 17..144.
void build_attr();

// The text the title box shows for the network: "DOS Single-User Environment"
// without a file-server connection, else "User %s On File Server %s".
const char* network_line();

// Builds the screen; ends the program with the codes above when a window
// cannot be made.
void initialize();
// The menu: 1 for the conversion, 0 for Quit or when it is left without a pick.
int get_request();
// The CD-ROM prompt in the main box: sets cd_rom_directory and cd_rom (0 when
// the operator leaves the field with Escape).
void cd_rom_prompt();
// cd_rom_prompt, then the conversion in the cleared main box (which ends the
// program).
[[noreturn]] void convert_ra();
// The at-exit routine: closes FILES.CV and FILEBASE.CV and puts the screen
// back as it was found.
void return_screen();
