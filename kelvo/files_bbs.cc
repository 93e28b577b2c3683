/*
 * Reads a file list line by line and turns each line into the pieces of a filebase entry.
 * read_list_line feeds parse_list_line. The name it finds goes to split_dos_name and the
 * description to list_description, and the date texts come from the file's modification time.
 */
#include "kelvo/files_bbs.h"

#include <cstdio>

#include "kelvo/ra_record.h"
#include "platform/dos/dos.h"

bool read_list_line(std::FILE* f, std::string& line) {
  line.clear();
  int c = std::fgetc(f);
  if (c == EOF) return false;
  // Like a fixed 255-byte line buffer: stop after kListLineMax characters and
  // leave the rest for the next call.
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    // After a cut at kListLineMax the line end is still unread, so a 254-character line followed
    // by LF yields an extra empty line, which parse_list_line passes over.
    if (line.size() == kListLineMax) break;
    c = std::fgetc(f);
  }
  // Only the CR of a CR LF end is dropped; a CR inside the line stays.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::optional<list_entry> parse_list_line(std::string_view line) {
  if (line.empty() || line[0] == '-' || line[0] == ' ') return std::nullopt;
  std::size_t blank = line.find(' ');
  list_entry e;
  e.name = std::string(line.substr(0, blank));
  if (blank != std::string_view::npos) e.description = std::string(line.substr(blank + 1));
  // A list names files of the area's own directory; anything that could lead
  // elsewhere is not a file name.
  if (e.name.empty() || e.name == "." || e.name == ".." ||
      e.name.find_first_of("/\\") != std::string::npos)
    return std::nullopt;
  return e;
}

void split_dos_name(std::string_view file_name, std::string& name, std::string& ext) {
  std::size_t dot = file_name.find('.');
  name = std::string(file_name.substr(0, dot));
  ext.clear();
  if (dot == std::string_view::npos) return;
  std::string_view rest = file_name.substr(dot + 1);
  // Example: "GAME.TAR.GZ" gives name "GAME" and ext "TAR", and "README.TEXT" gives ext "TEX".
  rest = rest.substr(0, rest.find('.'));
  ext = std::string(rest.substr(0, 3));
}

std::string list_description(std::string_view description) {
  // The cut to 80 characters comes before leading blanks are dropped, so the result can be shorter
  // than 80 even when more text follows.
  std::string_view d = description.substr(0, 80);
  d.remove_prefix(strip_blanks(d));
  return std::string(d);
}

std::string dos_date_text(std::time_t mtime) {
  dos::DateTime t = dos::local_time(mtime);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%u", static_cast<unsigned>(t.month),
                static_cast<unsigned>(t.day), static_cast<unsigned>(t.year));
  return buf;
}

std::string dos_time_text(std::time_t mtime) {
  dos::DateTime t = dos::local_time(mtime);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", static_cast<unsigned>(t.hour),
                static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second & ~1));
  return buf;
}
