// FidoNet mail archives: the name test, archive-type detection and the
// archiver command templates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// 1 when name (a path may lead it; only what follows the last '/' or '\'
// counts) is a mail-archive name: "%4x%4x" base, extension of a day code
// ("SU" .. "SA", any case) plus one character. With today, *today tells
// whether the day code is today's, even when the hex test then fails. With
// show 1 and a positive answer writes "Found Mail: '%s' " in colour 15
// (wprintf).
int mailfile(const char* name, int show, bool* today = nullptr);

// True when name is a mail-archive name (mailfile, shown nowhere) of today's
// day code.
bool todays_mailfile(const char* name);

// True when name is not empty and holds only letters, digits, '.', '_' and
// '-'. Only such inbound names are handed to a command: a template that puts
// $ARCNAME inside double quotes would let "$(...)" in a name run, whatever
// mkcmd's quoting.
bool is_plain_file_name(std::string_view name);

// Type of the archive at path from its first bytes: type receives "ZIP",
// "ZOO", "PAK", "ARC", "LZH", "ARJ", "EXE" or "" (unknown; then "Archive type
// Unknown %X %c" is logged). Answers 0 when the file could be read, 1 when it
// could not be opened or has fewer than 10 bytes (type ""). Progress and open
// or read errors go to the console (arc_console).
int ark(const char* path, std::string& type);

// 1 when the file at path holds an ARJ header near its start, else 0.
int test_arj(const char* path);

// The ARJ header scan over an open file, from its current position:
// 0x60 0xEA before offset 25,000 followed by a basic-header size of 1..2600.
int read_header(std::FILE* file);

// Maximum length of an expanded command.
constexpr int kCommandMax = 255;

// Expands the first "$ARCNAME" of command_template with arcname and the first
// "$FILENAME" with filename, each shell-quoted (dos::shell_quote) so that it
// reaches the archiver as one argument; an empty value leaves nothing behind.
// Returns a static buffer, valid until the next call. When the expansion
// would exceed kCommandMax characters the result is "" and the refusal is
// logged: an empty command must not be run.
const char* mkcmd(const char* command_template, const char* arcname, const char* filename);

// Where ark and test_arj write their console text. Without a sink set (or
// after set_arc_console(nullptr)) it goes into the open DOS window of the
// status screen, else to the console (bfiles/console.h).
void set_arc_console(std::function<void(std::string_view)> sink);
