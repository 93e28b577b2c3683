// The TOSS session: unpacks the FidoNet mail archives of the inbound
// directory with the configured archivers (their output caught in the framed
// " Dos Window "), then tosses every *.PKT file of the current directory.
//
// Archives are looked for in mailcfg.mail_path; packets in the current
// directory (found case-blind), where the unpack commands are expected to
// leave them. An archive is deleted only when its unpack command succeeded
// (exit status 0). An inbound file named like a bundle that is not an archive
// of a known type, whose unpack command fails, or whose name holds characters
// other than letters, digits, '.', '_' and '-' (such a name never reaches a
// command) is set aside: renamed to "<name>.bad" (".bad2" ... when taken), with
// a log line giving its size and why, and the Errors lamp lit. The session goes
// on with the rest. An archive whose interpreter cannot be started, or whose
// type has no UNPACK command, stays as it is.
//
// Bare "*.pkt" files in the inbound are tossed as well (barepkt.h).
//
// The archivers run with umask 077, so what they create is owner-only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Runs the whole TOSS session (Part of the session driver's run). An inbound
// directory that cannot be read (missing, no permission) ends the run with
// exit code 1 after an error line (message line, log, and standard error in
// batch mode); an empty one is only logged, so an idle batch run is silent.
void unpack_mail();

// nullopt when dir ("" = current directory) can be listed, else the reason.
std::optional<std::string> unreadable_directory(const std::string& dir);

// The console hook: while installed, the output of every command run through
// run_hooked lands in the open console window (screen.h open_dos_window), and
// the archive-type detection's console text too. Install it only while such a
// window is open; release_video puts things back.
void hook_video();
void release_video();
bool video_hooked();

// Runs command through the command interpreter (COMSPEC, else /bin/sh, with
// "-c"), its standard output and error caught: into the console window while
// the hook is installed, otherwise dropped. Answers the exit status, 128 + the
// signal number for a killed child, -1 when the interpreter cannot be started.
int run_hooked(const std::string& command);

// The interpreter named in logged command lines: COMSPEC when set, else
// "/bin/sh".
std::string command_interpreter();

// The archive code (0 ZIP .. 6 LZH) of a type name by its first three
// characters, case-blind; -1 for none (an empty name, "EXE").
int16_t archive_code_of_type(const char* type_name);
