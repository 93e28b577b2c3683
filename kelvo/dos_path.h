// DOS paths of the operator's old machine (FILES.RA directories such as
// "C:\FILES\GAMES\", the CD-ROM directory) onto this host's file system.
//
// A leading drive "X:" is replaced by the directory named in the environment
// variable KELVO_DRIVE_X (letter in upper case), when it is set and not empty;
// backslashes become "/"; each component is then matched case-blind on the
// disk. Without a mapping for its drive the path is used as it stands, with
// "/" separators. Used for every file test and open; texts stored in FILES.CV
// keep the DOS spelling.
#pragma once

#include <string>
#include <string_view>

// path with a final separator: unchanged when it ends in "\" or "/", else with
// "\" appended to a DOS path (one holding "\" or starting with a drive) and "/"
// to any other (an empty path gets "/").
std::string fixpath(std::string path);

// The host path for dos_path, without looking at the disk.
std::string map_dos_path(std::string_view dos_path);

// map_dos_path, then the existing path whose components match case-blind; the
// mapped path itself when nothing on disk matches.
std::string host_path(std::string_view dos_path);
