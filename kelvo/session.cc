/*
 * Builds and runs the converter's screen. initialize saves the screen, fills the attribute table
 * and opens the background, title, main, message and hidden log windows, then sends console output
 * and stdout to the log. get_request shows the menu, and convert_ra asks for the CD-ROM directory
 * before handing over to the conversion. The window handles and the CD-ROM settings are globals
 * shared with the conversion. return_screen, which main registers at exit, undoes the setup.
 */
#include "kelvo/session.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bfiles/fbase.h"
#include "bfiles/files.h"
#include "kelvo/console_redirect.h"
#include "kelvo/convert.h"
#include "kelvo/ending.h"
#include "platform/netware/netware.h"
#include "platform/screen/keys.h"
#include "platform/screen/menu.h"

screen::Handle zero = 0;
screen::Handle one = 0;
screen::Handle two = 0;
screen::Handle three = 0;

screen::SavedScreen screen_buffer;
int cursor_x = 0, cursor_y = 0;

char cd_rom_directory[80] = {};
int16_t cd_rom = 0;

namespace {

// The kit's logical attribute table.
std::array<uint8_t, 272> attribute_table = [] {
  // Every code not set below gives 0x07, the same value that attr returns for codes outside the
  // table.
  std::array<uint8_t, 272> t{};
  t.fill(0x07);
  t[1] = 0x71;    // blue on light grey
  t[5] = 0x4F;    // white on red
  t[9] = 0x17;    // light grey on blue
  t[257] = 0x07;  // log text: light grey on black
  t[258] = 0x17;  // background shade: light grey on blue
  t[271] = 0x70;  // entry area: black on light grey
  return t;
}();

constexpr uint8_t kShadow = 0x08;
constexpr const char* kTitle = " KELVO 1.00     Ra to Corvane file Conversion ";

// The main box: 11 rows by 75 columns at row 7, column 2, framed.
screen::Handle open_main_box() {
  // The corners are given with the frame, counted from 0: rows 6..18 and columns 1..77 leave 11 by
  // 75 inside.
  screen::Handle h = screen::open_window(6, 1, 18, 77, screen::Border::kSingle, attr(47), attr(42));
  if (!h || !screen::add_shadow(h, kShadow)) my_exit(2);
  return h;
}

}  // namespace

uint8_t attr(int code) {
  if (code < 0 || code >= static_cast<int>(attribute_table.size())) return 0x07;
  return attribute_table[code];
}

void build_attr() {
  for (int b = 0; b < 8; ++b)
    for (int f = 0; f < 16; ++f)
      attribute_table[16 * (b + 1) + f + 1] = static_cast<uint8_t>(16 * b + f);
}

const char* network_line() {
  // A static buffer: each call rewrites the text that the previous call returned.
  static char line[160];
  std::strcpy(line, "DOS Single-User Environment");
  uint16_t conn = netware::GetConnectionNumber();
  if (conn == 0) return line;
  char object_name[48] = {};
  uint16_t object_type = 0;
  uint32_t object_id = 0;
  uint8_t login_time[7] = {};
  if (netware::GetConnectionInformation(conn, object_name, &object_type, &object_id, login_time) !=
      0)
    return line;
  char server[48] = {};
  netware::GetFileServerName(netware::GetDefaultConnectionID(), server);
  // Forces a terminator into both 48-byte buffers before they are printed.
  object_name[47] = server[47] = '\0';
  std::snprintf(line, sizeof line, "User %s On File Server %s", object_name, server);
  return line;
}

void initialize() {
  screen::init(true);
  screen_buffer = screen::save_screen();
  cursor_x = screen_buffer.cursor_col;
  cursor_y = screen_buffer.cursor_row;

  build_attr();
  const std::string net = network_line();
  std::time_t now = std::time(nullptr);
  char date[32] = {};
  ctime_r(&now, date);
  date[24] = '\0';  // the 24 characters without the line end

  zero = screen::open_window(0, 0, 24, 79, screen::Border::kNone, 0, attr(48));
  if (!zero) my_exit(0);
  screen::set_window_fill(zero, 0xB0, attr(258));
  screen::activate(zero);
  screen::clear_window();

  one = screen::open_window(0, 0, 3, 79, screen::Border::kSingle, attr(130), attr(130));
  if (!one) my_exit(1);
  screen::print_at(one, 0, 1, attr(130), kTitle);
  screen::print_at(one, 0, 52, attr(130), date);
  // Centres the text in the 78 inner columns: the 27-character single-user text starts at column
  // 25.
  screen::print_at(one, 1, (78 - static_cast<int>(net.size())) / 2, attr(130), net);

  two = open_main_box();

  three = screen::open_window(24, 0, 24, 79, screen::Border::kNone, 0, attr(33));
  if (!three) my_exit(3);

  // Opened hidden (the last argument); show_log brings it into view.
  log_window =
      screen::open_window(7, 4, 16, 75, screen::Border::kSingle, attr(29), attr(257), false);
  if (!log_window) my_exit(6);

  // Either redirection failing leaves console output with nowhere to go, so the error is written
  // straight into the message bar before the run ends with code 7.
  if (!screen::redirect_console(log_window) || !redirect_stdout()) {
    screen::activate(three);
    screen::clear_window();
    screen::print_at(three, 0, 1, attr(257), "Error on redirect");
    my_exit(7);
  }
}

int get_request() {
  const std::vector<std::string> items = {"Convert FILES.RA to Corvane Database Format", "Quit"};
  std::size_t longest = 0;
  for (const auto& item : items) longest = std::max(longest, item.size());
  screen::MenuStyle style;
  style.list_attr = attr(9);
  style.bar_attr = attr(5);
  style.frame_attr = attr(1);
  style.title = "Select option";
  style.max_rows = 7;
  // The menu's place is that of its first inside character; the box is
  // placed by its frame, one row up and one column left of it.
  const int row = 12, col = (80 - static_cast<int>(longest + 2)) / 2;
  int pick = screen::menu(row - 1, col - 1, items, style);
  // Index 0 is the conversion item; Quit and any other result, such as leaving without a pick,
  // give 0.
  return pick == 0 ? 1 : 0;
}

void cd_rom_prompt() {
  // Closing and reopening the main box gives the prompt a fresh box.
  if (two) screen::close_window(two);
  two = open_main_box();
  screen::activate(two);
  screen::print_at(two, 0, (75 - 14) / 2, attr(47), "CD-ROM Support");
  screen::print_at(two, 1, 0, attr(47), std::string(75, '\xCD'));
  static const char* const kHelp[] = {
      "When using CD-ROMs you have specified a drive and subdirectory where",
      "CD-ROM FILES.BBS files are kept. These files have normally been",
      "named FILES.1, FILES.2, FILES.n to relate the files.bbs with the",
      "area.  Please enter the drive and subdirectory these are kept in.",
      "If you do not have CD-ROMs in your FILES.RA, simply press ENTER to",
      "skip this prompt",
  };
  for (int i = 0; i < 6; ++i) screen::print_at(two, 2 + i, 2, attr(48), kHelp[i]);

  screen::EntryStyle style;
  style.prompt_attr = attr(47);
  style.field_attr = attr(271);
  style.width = 37;
  // Starts from the previous value; the 79-character limit lets the copy into cd_rom_directory
  // keep its terminator.
  std::string value = cd_rom_directory;
  int rc = screen::entry_field(9, 2, "Path to CD-ROM FILES.BBS files:", value,
                               sizeof cd_rom_directory - 1, style);
  // Escape clears any directory given and turns the CD-ROM lists off.
  if (rc == screen::kCancel) {
    cd_rom = 0;
    cd_rom_directory[0] = '\0';
  } else if (rc < 0) {
    screen::clear_window();
    const std::string msg = "Unexpected Error from data entry  function ... ABORTING";
    screen::print_at(two, 5, (75 - static_cast<int>(msg.size())) / 2, attr(141), msg);
    screen::get_key();
    my_exit(3);
  } else {
    std::snprintf(cd_rom_directory, sizeof cd_rom_directory, "%s", value.c_str());
    // Accepting an empty field also turns the CD-ROM lists off.
    cd_rom = cd_rom_directory[0] != '\0' ? 1 : 0;
  }
}

void convert_ra() {
  cd_rom_prompt();
  screen::activate(two);
  screen::clear_window();
  // With cd_rom 0 the conversion gets "" and reads each area's FILES.BBS.
  ra_convert_areas(cd_rom ? std::string(cd_rom_directory) : std::string());
}

void return_screen() {
  // The stdout redirection ends before the database files are closed and the screen is put back.
  end_stdout_redirect();
  close_files();
  close_fbase();
  screen::end_redirect();
  screen::close_all();
  screen::set_output_window(0, 0, screen::kRows - 1, screen::kCols - 1);
  screen::console_attr(0x0F);
  screen::restore_screen(screen_buffer);
  screen::end();
}
