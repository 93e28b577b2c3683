// RemoteAccess file lists (FILES.BBS, and FILES.n for CD-ROM areas) and the
// filebase fields the converter makes from one listed file.
//
// A list is a text file of lines of at most 254 characters (a longer line is
// read as several lines), ended by LF or CR LF. A line that starts with "-" or
// a blank carries no file. Any other line starts with the file's DOS name,
// which ends at the first blank or the line end; what follows that blank is
// the description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kListLineMax = 254;

// Reads the next line of a list into line (without its line end), at most
// kListLineMax characters; the rest of a longer line is the next line. The last
// line counts even without a line end. False at the end of the file.
bool read_list_line(std::FILE* f, std::string& line);

struct list_entry {
  std::string name;         // the DOS file name as written in the list
  std::string description;  // the text after the blank that ends the name
};

// The file a list line names, or nullopt for a line that carries none: empty,
// starting with "-" or a blank, or naming something that is not a plain file
// name (holding "/" or "\", or "." / "..").
std::optional<list_entry> parse_list_line(std::string_view line);

// Splits a DOS file name into the base name and the extension of the filebase.
void split_dos_name(std::string_view file_name, std::string& name, std::string& ext);

// The one-line description stored for a list description.
std::string list_description(std::string_view description);

// Date and time texts of a file's modification time in local time, with the
// seconds made even as a DOS directory entry keeps them.
std::string dos_date_text(std::time_t mtime);
std::string dos_time_text(std::time_t mtime);
